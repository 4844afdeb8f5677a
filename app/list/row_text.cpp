#include "app/list/row_text.h"

#include "store/note.h"
#include "store/remove_common_indent.h"

#include <QLocale>
#include <QRegularExpression>

RowLines rowLines(const Note& note) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QString body = note.body.value_or(QStringLiteral("\n"));
    const QStringList lines = removeCommonIndent(body.split(lineBreak));
    const QString first = lines.value(0);
    const QString second = lines.size() > 1 ? lines[1] : QStringLiteral(" ");
    if (note.title && !note.title->isEmpty()) {
        return {*note.title, first};
    }
    return {first, second};
}

std::optional<QString> languageLabel(const std::optional<QString>& language) {
    if (!language || language->isEmpty() || *language == QLatin1String("Plain Text") ||
        *language == QLatin1String("Text") || *language == QLatin1String("text")) {
        return std::nullopt;
    }
    return language->toUpper();
}

QString rowDateText(const std::optional<double>& createdAtMilliseconds) {
    if (!createdAtMilliseconds) {
        return QString();
    }
    // One formatter for every row: the locale's short date, no time.
    static const QLocale locale = QLocale::system();
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*createdAtMilliseconds));
    return locale.toString(date.date(), QLocale::ShortFormat);
}
