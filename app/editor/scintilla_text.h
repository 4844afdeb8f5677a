#pragma once
#include <QString>

class QsciScintillaBase;

// Whole-text access to a Scintilla view in UTF-8 with explicit lengths, so
// that text holding U+0000 passes unchanged in both directions.
QString scintillaText(const QsciScintillaBase& view);
void setScintillaText(QsciScintillaBase& view, const QString& text);

// True when the text has fewer user-perceived characters (extended grapheme
// clusters) than limit; counts only as far as the limit.
bool hasFewerGraphemesThan(const QString& text, qsizetype limit);
