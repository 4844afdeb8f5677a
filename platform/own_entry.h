#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// Whether `path` is itself a symbolic link (it is not followed).
bool isLink(const QString& path);

// The bytes of an entry in a folder the program keeps for itself, read only
// when it is what the program could have written there: a regular file,
// opened without following a link and without waiting on a pipe, of at most
// `largest` bytes (never more is read, should it grow meanwhile). Absent
// otherwise, with *why in words: "a link", "not a regular file", "<n> bytes,
// more than it can hold" or the system's words.
std::optional<QByteArray> readOwnEntry(const QString& path, qint64 largest, QString* why);

}  // namespace platform
