// The toast's real window, offscreen: a round pill that never takes focus.
#include "clipboard/overlay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include "tests/support/event_ceiling.h"

namespace {

using clipboard::NotificationView;
using clipboard::Overlay;

// Flags, size and opacity are read before the window is first shown, so construction alone must
// set them; the mask and the label are read once it is exposed.
TEST(OverlayWindow, IsABorderlessPillAboveOthersThatNeverTakesFocus) {
    auto* view = new NotificationView();
    Overlay overlay(view);
    const Qt::WindowFlags flags = overlay.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(overlay.size(), QSize(200, 40));
    EXPECT_EQ(overlay.windowOpacity(), 0.0);

    overlay.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    // Cut round by the window's shape, with or without a compositor.
    const QRegion shape = overlay.mask();
    // With corners of radius 20, half the height, the top left arc is centred near (20, 20). Point
    // (3, 3) lies about 24 pixels from there, so it is cut off, while (2, 20) is 18 away and
    // stays.
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(199, 39)));
    EXPECT_FALSE(shape.contains(QPoint(3, 3)));
    EXPECT_TRUE(shape.contains(QPoint(100, 20)));
    EXPECT_TRUE(shape.contains(QPoint(2, 20)));
    EXPECT_TRUE(shape.contains(QPoint(100, 1)));

    EXPECT_EQ(view->textField->text(), "Copied to Quillarium");
    EXPECT_EQ(view->textField->font().pixelSize(), 16);
    EXPECT_EQ(view->textField->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST(OverlayWindow, SitsCentredOneHundredPixelsAboveTheBottomOfThePrimaryScreen) {
    Overlay overlay(new NotificationView());
    overlay.placeOnScreen();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::bottom() is y + height - 1, hence the + 1. On an 800x600 screen at the origin this
    // gives (300, 460).
    EXPECT_EQ(overlay.pos(), QPoint(screen.x() + (screen.width() - 200) / 2, screen.bottom() + 1 - 100 - 40));
}

TEST(OverlayWindow, ClickAnywhereRunsOnClick) {
    auto* view = new NotificationView();
    int clicks = 0;
    view->onClick = [&] { ++clicks; };
    Overlay overlay(view);
    overlay.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 20));
    // The label is a child widget of its own, so a click on it must still reach the view's
    // onClick.
    QTest::mouseClick(view->textField, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

TEST(OverlayWindow, NewFadeTakesOverAndOnlyItsCompletionRuns) {
    Overlay overlay(new NotificationView());
    overlay.orderFront();
    bool firstDone = false, secondDone = false;
    overlay.animateAlpha(0.0, 0.2, [&] { firstDone = true; });
    // No events are processed between the two calls, so the first fade is still pending when this
    // one replaces it.
    overlay.animateAlpha(1.0, 0.05, [&] { secondDone = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondDone; }, testsupport::kEventCeilingMs));
    // Outlasts the first fade's 200 ms, so a completion or opacity change left over from it would
    // show below.
    QTest::qWait(300);
    EXPECT_FALSE(firstDone);
    EXPECT_DOUBLE_EQ(overlay.windowOpacity(), 1.0);
}

}  // namespace
