#pragma once
#include <QRegularExpression>
#include <QString>

// string with every match of the case-insensitive pattern replaced by
// templ, where $n inserts group n and a backslash takes the next character
// literally. A pattern that does not compile is reported on standard output
// and the string comes back unchanged.
QString replacingRegex(const QString& string, const QString& pattern, const QString& templ);

// True when expression matches somewhere in string.
bool regexHasMatch(const QRegularExpression& expression, const QString& string);
