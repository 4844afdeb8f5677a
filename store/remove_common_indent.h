#pragma once
#include <QStringList>
#include <QStringView>

// Drops the run of leading spaces (U+0020 only) that all lines share, so the
// least indented line starts at the left edge. Lines come without breaks.
QStringList removeCommonIndent(const QStringList& lines);
// How many leading characters of `line` are a lone space: a space followed
// by a combining mark forms another character and ends the run.
qsizetype leadingSpaces(QStringView line);
