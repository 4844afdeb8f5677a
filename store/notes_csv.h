#pragma once
#include "store/codable_note.h"

#include <QByteArray>
#include <QString>
#include <vector>

QString csvHeader();
// Doubles every double quote and encloses the text in double quotes.
QString csvQuote(const QString& text);
QString csvRow(const CodableNote& note);
// Header and rows joined by "\n", no line feed at the end, UTF-8.
QByteArray encodeNotesCsv(const std::vector<CodableNote>& notes);

// Shortest text that reads back as the same double, whole numbers with ".0".
QString csvNumber(double value);
