#pragma once
#include "store/codable_note.h"

#include <QByteArray>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

// Compact JSON array, "/" written as "\/", dates as numbers.
QByteArray encodeNotesJson(const std::vector<CodableNote>& notes);
// One element of that array.
QByteArray encodeNoteJson(const CodableNote& note);

// The largest notes file the reader takes: Qt's JSON reader counts a
// document's bytes in an int.
inline constexpr qint64 kLargestNotesJsonBytes = std::numeric_limits<int>::max();
// What a file larger than that is told.
QString notesJsonTooLarge();

// Decodes the whole array or nothing: on failure `error` says what is wrong
// and where (record index and key).
std::optional<std::vector<CodableNote>> decodeNotesJson(const QByteArray& bytes, QString* error);
