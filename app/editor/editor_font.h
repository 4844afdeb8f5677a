#pragma once
#include <QString>

// "Monaco" or "Menlo" when installed, else the system's fixed-width family.
QString editorFontFamily();

// Scintilla sizes fonts in points (in hundredths for fractional sizes);
// our sizes are pixels.
int scintillaSizeHundredths(int pixelSize, int logicalDpi);
