/*
 * Turns a note's fields into the texts a list row shows. Each function stands alone and answers
 * absent input with a blank or no value.
 */
#include "app/list/row_text.h"

#include "store/codable_note.h"
#include "store/note.h"

#include <QLocale>

RowLines rowLines(const Note& note) {
    // Known without reading a body that is still in the store.
    const BodyLines lines = note.body.lines();
    const QString& first = lines.first;
    // A note without a title and with one body line gets a space as its second line.
    const QString second = lines.second.value_or(QStringLiteral(" "));
    if (note.title && !note.title->isEmpty()) {
        return {*note.title, first};
    }
    return {first, second};
}

std::optional<QString> languageLabel(const std::optional<QString>& language) {
    // The match is exact: "text" gives no badge, "TEXT" does.
    if (!language || language->isEmpty() || *language == QLatin1String("Plain Text") ||
        *language == QLatin1String("Text") || *language == QLatin1String("text")) {
        return std::nullopt;
    }
    return language->toUpper();
}

QString rowDateText(const std::optional<double>& createdAtMilliseconds) {
    // Checked before the cast below, as converting a double beyond qint64's range is undefined.
    if (!createdAtMilliseconds || !isShowableDate(*createdAtMilliseconds)) {
        return QString();
    }
    // One formatter for every row: the locale's short date, no time.
    static const QLocale locale = QLocale::system();
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*createdAtMilliseconds));
    return locale.toString(date.date(), QLocale::ShortFormat);
}
