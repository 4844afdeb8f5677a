// Under a real X server: a combination another client grabs is refused with
// the collision alert; a free one is reported.
#include "app/preferences/shortcut_input.h"
#include "platform/alerts.h"
#include "tests/platform/fake_desktop_services.h"
#include "platform/keymap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include "tests/app/foreign_key_grab.h"

#include <gtest/gtest.h>

namespace {

constexpr int kVirtualKeyJ = 0x26;
constexpr int kVirtualKeyL = 0x25;

using testsupport::RecordingAlerts;

// Sends the press with the key's X keycode as the native scan code, or 0 when the virtual key has
// no mapping. sendEvent runs the handlers before it returns, so the expectations can follow at
// once.
void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, int virtualKeyCode) {
    const unsigned xKeycode = platform::xKeycodeForVirtualKeyCode(virtualKeyCode).value_or(0);
    QKeyEvent event(QEvent::KeyPress, key, modifiers, xKeycode, 0, 0, QString());
    QCoreApplication::sendEvent(target, &event);
}

TEST(ShortcutCollisionX11Test, AnotherClientsGrabIsACollision) {
    const unsigned keycodeJ = *platform::xKeycodeForVirtualKeyCode(kVirtualKeyJ);
    // Command and Option are the stored flags for Ctrl and Alt, so this asks for the very
    // combination pressed first below. The object lives to the end of the test, past both presses.
    const ForeignKeyGrab other(keycodeJ, platform::xModifiersForModifierFlags(platform::kModifierFlagCommand |
                                                                             platform::kModifierFlagOption));
    ASSERT_TRUE(other.held());

    // setSystemShortcutCheck is not called here: the collision has to come from the input's own
    // check, not from an answer the test supplies.
    ShortcutInput input;
    RecordingAlerts alerts;
    input.setAlerts(&alerts);
    std::vector<SRShortcutKey> reported;
    input.setOnChangeShortcutKey([&](const SRShortcutKey& key) { reported.push_back(key); });
    input.show();

    QTest::mouseClick(input.recorder, Qt::LeftButton);
    press(input.recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, kVirtualKeyJ);
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "Shortcut collision");
    EXPECT_TRUE(reported.empty());

    QTest::mouseClick(input.recorder, Qt::LeftButton);
    press(input.recorder, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier, kVirtualKeyL);
    // The list is not cleared between the presses, so a count still at one means L raised no
    // alert.
    EXPECT_EQ(alerts.requests.size(), 1u);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].keyCode, kVirtualKeyL);

}

}  // namespace
