/*
 * Builds the CSV text of an export in memory: every field is quoted, numbers included, and each
 * row follows the header's column order.
 */
#include "store/notes_csv.h"

#include <QStringList>

#include <charconv>
#include <cmath>

// The order must match the fields in csvRow.
QString csvHeader() { return QStringLiteral("id,createdAt,modifiedAt,language,title,body"); }

// Commas and line breaks need no escape inside the quotes; a"b becomes "a""b".
QString csvQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvNumber(double value) {
    char buffer[64];
    // Plain decimals in the range where a double still holds every whole
    // number (2^53); beyond that, and for tiny values, exponent form.
    const double magnitude = std::fabs(value);
    // 1500 gives "1500.0", while 0.00001 gives "1e-05" and 2^53 itself already takes exponent
    // form.
    const bool plain = value == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
    // Without a precision, to_chars writes the shortest digits that read back exactly, whatever
    // the locale. It adds no terminator, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (plain && !text.contains(QLatin1Char('.'))) text += QLatin1String(".0");
    return text;
}

QString csvRow(const CodableNote& note) {
    // A missing title is written as "", like an empty one.
    const QStringList fields{csvQuote(note.id),
                             csvQuote(csvNumber(note.createdAt)),
                             csvQuote(csvNumber(note.modifiedAt)),
                             csvQuote(note.language),
                             csvQuote(note.title.value_or(QString())),
                             csvQuote(note.body)};
    return fields.join(QLatin1Char(','));
}

QByteArray encodeNotesCsv(const std::vector<CodableNote>& notes) {
    QStringList lines{csvHeader()};
    for (const CodableNote& note : notes) lines.append(csvRow(note));
    return lines.join(QLatin1Char('\n')).toUtf8();
}
