/*
 * Checks contrast on what is actually painted rather than on palette values: the app style is
 * applied once for the suite, then each test grabs a widget into an image without showing it. The
 * background comes from the widget's palette, `mostDistinct` picks the strongest pixel inside one
 * element's rectangle, and the ratio of the two is held against a limit.
 */
#include "app/window/app_style.h"
#include "tests/support/contrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class AppStyle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { applyAppStyle(*qApp); }

    // The pixel of `area` that stands out most from `background`.
    static QColor mostDistinct(const QImage& image, const QRect& area, const QColor& background) {
        // An area in which no pixel beats ratio 1 yields the background itself, so an element that
        // was not drawn cannot pass as visible.
        QColor best = background;
        double bestRatio = 1;
        // QRect's bottom() and right() lie inside the rectangle, hence `<=`; an empty rectangle
        // skips the loops.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const double ratio = testsupport::contrastRatio(pixel, background);
                if (ratio > bestRatio) {
                    bestRatio = ratio;
                    best = pixel;
                }
            }
        }
        return best;
    }
};

TEST_F(AppStyle, DisabledMenuEntriesArePlainlyDim) {
    EXPECT_EQ(qApp->style()->styleHint(QStyle::SH_EtchDisabledText), 0) << "no embossed shadow";
    QMenu menu;
    QAction* enabled = menu.addAction(QStringLiteral("Find in Note"));
    QAction* disabled = menu.addAction(QStringLiteral("Find Next"));
    disabled->setEnabled(false);
    const QImage image = menu.grab().toImage();
    const QColor background = menu.palette().color(QPalette::Window);
    const double enabledContrast =
        testsupport::contrastRatio(mostDistinct(image, menu.actionGeometry(enabled), background), background);
    const double disabledContrast =
        testsupport::contrastRatio(mostDistinct(image, menu.actionGeometry(disabled), background), background);
    // The two limits work together: with an enabled contrast of 12, the disabled one must lie from
    // 3 up to just below 6.
    EXPECT_LT(disabledContrast, enabledContrast / 2) << "dim beside an enabled entry";
    EXPECT_GE(disabledContrast, 3.0) << "still readable";
}

TEST_F(AppStyle, UncheckedBoxesShowOnTheDarkWindow) {
    for (bool enabled : {true, false}) {
        QWidget window;
        auto* box = new QCheckBox(QStringLiteral("Word wrap"), &window);
        box->setEnabled(enabled);
        (new QVBoxLayout(&window))->addWidget(box);
        window.setAutoFillBackground(true);
        const QImage image = window.grab().toImage();
        QStyleOptionButton option;
        option.initFrom(box);
        // The style answers in the box's own coordinates, while the image shows the window, so the
        // rectangle is moved by the box's position. That position is read after grab(), which lays
        // out the hidden window.
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
        const QColor background = window.palette().color(QPalette::Window);
        EXPECT_GE(testsupport::contrastRatio(mostDistinct(image, indicator, background), background), 3.0)
            << (enabled ? "enabled" : "disabled");
    }
}

}  // namespace
