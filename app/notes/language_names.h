#pragma once
#include <QStringList>
#include <optional>

// The languages a note can be set to: "Plain Text", then the others in
// case-insensitive order.
const QStringList& languageNames();

// The position of a language in languageNames(); 0 when absent or unknown.
qint64 languageIndex(const std::optional<QString>& language);
