/*
 * Picks the editor's font family by preference and turns pixel sizes into Scintilla's point
 * hundredths.
 */
#include "app/editor/editor_font.h"

#include <QFontDatabase>
#include <QStringList>

QString editorFontFamily() {
    const QStringList installed = QFontDatabase::families();
    // Order is preference: Monaco wins when both are installed.
    for (const char* wanted : {"Monaco", "Menlo"}) {
        if (installed.contains(QString::fromLatin1(wanted), Qt::CaseInsensitive)) {
            return QString::fromLatin1(wanted);
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

int scintillaSizeHundredths(int pixelSize, int logicalDpi) {
    const int dpi = logicalDpi > 0 ? logicalDpi : 96;
    // Adding 0.5 rounds to nearest: 13 pixels at 110 dpi is 850.9, giving 851.
    return static_cast<int>(pixelSize * 72.0 * 100.0 / dpi + 0.5);
}
