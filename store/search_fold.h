#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

struct sqlite3;

// How much a fold did: every code point it looked at, every decomposition
// step and every move of the mark reordering counts one.
struct FoldWork {
    std::int64_t steps = 0;
};

// The form in which titles, bodies and search texts are compared: canonical
// decomposition, non-spacing marks dropped, full case folding (ß and "ss"
// alike). A plain substring
// test on folded texts is a case- and diacritic-insensitive search. Costs
// time in proportion to the text in every script.
QByteArray foldForSearch(const QString& text, FoldWork* work = nullptr);

// Registers quill_contains(haystack, needle): 1 when the folded needle occurs
// in the folded haystack, byte for byte (no wildcards), NULL for NULL.
bool registerSearchFunctions(sqlite3* db);
