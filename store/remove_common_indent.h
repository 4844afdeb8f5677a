#pragma once
#include <QStringList>

// Drops the run of leading spaces (U+0020 only) that all lines share, so the
// least indented line starts at the left edge. Lines come without breaks.
QStringList removeCommonIndent(const QStringList& lines);
