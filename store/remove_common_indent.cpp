#include "store/remove_common_indent.h"

#include <QTextBoundaryFinder>

#include <algorithm>

qsizetype leadingSpaces(QStringView line) {
    qsizetype spaces = 0;
    while (spaces < line.size() && line.at(spaces) == QLatin1Char(' ')) ++spaces;
    if (spaces > 0 && spaces < line.size()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.data(), line.size());
        finder.setPosition(spaces);
        if (!finder.isAtBoundary()) --spaces;
    }
    return spaces;
}

QStringList removeCommonIndent(const QStringList& lines) {
    // The common prefix of space runs is the shortest run: every line's
    // leading spaces are a prefix of every longer run.
    qsizetype common = -1;
    for (const QString& line : lines) {
        const qsizetype spaces = leadingSpaces(line);
        common = common < 0 ? spaces : std::min(common, spaces);
        if (common == 0) return lines;
    }
    if (common <= 0) return lines;
    QStringList result;
    result.reserve(lines.size());
    for (const QString& line : lines) result.append(line.mid(common));
    return result;
}
