#include "app/window/app_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void applyAppStyle(QApplication& application) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(fusion);
    }
    QPalette palette;
    const QColor window(30, 28, 36);
    const QColor base(20, 18, 26);
    const QColor text(230, 230, 232);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(45, 42, 54));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 150));
    palette.setColor(QPalette::Highlight, QColor(40, 30, 60).lighter(180));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 128));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 128));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 128));
    application.setPalette(palette);
}
