#pragma once
#include <QByteArray>
#include <QString>

struct sqlite3;

// The form in which titles, bodies and search texts are compared: canonical
// decomposition, non-spacing marks dropped, case folded. A plain substring
// test on folded texts is a case- and diacritic-insensitive search.
QByteArray foldForSearch(const QString& text);

// Registers quill_contains(haystack, needle): 1 when the folded needle occurs
// in the folded haystack, byte for byte (no wildcards), NULL for NULL.
bool registerSearchFunctions(sqlite3* db);
