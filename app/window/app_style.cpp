#include "app/window/app_style.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

const QColor kWindow(30, 28, 36);
const QColor kBase(20, 18, 26);
const QColor kText(230, 230, 232);
const QColor kDisabledText(120, 120, 128);
// Box edges on the dark window: light enough to show an unchecked box.
const QColor kEdge(140, 138, 150);

// Fusion, with two changes for a dark palette: disabled texts are drawn
// plainly in the dim colour (not embossed with a light shadow), and check
// boxes get a visible edge.
class DarkFusionStyle final : public QProxyStyle {
public:
    DarkFusionStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_EtchDisabledText) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox) return;
        painter->save();
        const bool enabled = option->state & State_Enabled;
        painter->setPen(enabled ? kEdge : kDisabledText);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -1.5, -1.5));
        painter->restore();
    }
};

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, kWindow);
    palette.setColor(QPalette::WindowText, kText);
    palette.setColor(QPalette::Base, kBase);
    palette.setColor(QPalette::AlternateBase, kWindow);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Button, QColor(45, 42, 54));
    palette.setColor(QPalette::ButtonText, kText);
    palette.setColor(QPalette::ToolTipBase, kBase);
    palette.setColor(QPalette::ToolTipText, kText);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 150));
    palette.setColor(QPalette::Highlight, QColor(40, 30, 60).lighter(180));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The bevel shades follow the dark window instead of a light theme's.
    palette.setColor(QPalette::Light, kWindow.lighter(150));
    palette.setColor(QPalette::Midlight, kWindow.lighter(125));
    palette.setColor(QPalette::Mid, kWindow.darker(125));
    palette.setColor(QPalette::Dark, kWindow.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, kDisabledText);
    }
    return palette;
}

}  // namespace

void applyAppStyle(QApplication& application) {
    application.setStyle(new DarkFusionStyle);
    application.setPalette(darkPalette());
}
