/*
 * Sets up a wrapped, selectable label in fixed colours that shows itself only while it has text.
 */
#include "app/window/store_status_banner.h"

StoreStatusBanner::StoreStatusBanner(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    // Markup characters in a message show as written instead of being rendered.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContentsMargins(12, 6, 12, 6);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(92, 68, 24));
    colors.setColor(QPalette::WindowText, QColor(246, 238, 222));
    setPalette(colors);
    hide();
}

void StoreStatusBanner::tell(const QString& text) {
    setText(text);
    setVisible(!text.isEmpty());
}
