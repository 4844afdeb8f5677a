/*
 * Drives a ShortcutInput through its recorder with synthetic clicks and key presses, and checks
 * what it reports, refuses and displays. The fixture connects the input to recorded alerts, a
 * scripted system-wide check and a list of reported keys, so no other client has to grab anything.
 * A test usually sets the held shortcut, clicks to start recording, sends one press and then
 * compares those records with the recorder's state. The parameterised cases settle which modifiers
 * are enough; the single tests cover acceptance, collision, clearing, cancelling and disabling.
 */
#include "app/preferences/shortcut_input.h"
#include "platform/alerts.h"
#include "tests/platform/fake_desktop_services.h"
#include "platform/keymap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kVirtualKeyK = 0x28;

using testsupport::RecordingAlerts;

// A key press as the X server reports it: the physical key's X keycode
// travels as the native scan code.
void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, int virtualKeyCode, const QString& text) {
    // A virtual key without a mapping is sent with scan code 0 instead of stopping the test.
    const unsigned xKeycode = platform::xKeycodeForVirtualKeyCode(virtualKeyCode).value_or(0);
    QKeyEvent event(QEvent::KeyPress, key, modifiers, xKeycode, 0, 0, text);
    QCoreApplication::sendEvent(target, &event);
}

// GoogleTest builds a new fixture for each test and each parameter row, so the lists start empty
// and `taken` starts false.
class ShortcutInputTest : public ::testing::Test {
protected:
    ShortcutInputTest() {
        input.setAlerts(&alerts);
        // Notes the query before answering, so a test can tell a combination that was never
        // checked from one found free. `taken` is read at the time of the call, so a test may set
        // it after construction.
        input.setSystemShortcutCheck([this](std::uint16_t code, std::uint64_t flags) {
            checked.push_back({code, flags});
            return taken;
        });
        input.setOnChangeShortcutKey([this](const SRShortcutKey& key) { reported.push_back(key); });
        input.show();
    }
    void startRecording() {
        QTest::mouseClick(input.recorder, Qt::LeftButton);
        // A failed ASSERT leaves only this helper; the calling test would still run on.
        ASSERT_TRUE(input.recorder->isRecording());
    }

    ShortcutInput input;
    RecordingAlerts alerts;
    bool taken = false;
    std::vector<std::pair<std::uint16_t, std::uint64_t>> checked;
    std::vector<SRShortcutKey> reported;
};

struct ModifierCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<std::uint64_t> recorded;  // the flags taken; none: refused
    const char* shown;                      // what the control says afterwards
};

class RecorderModifiers : public ShortcutInputTest, public ::testing::WithParamInterface<ModifierCase> {};

// A shortcut must hold Ctrl, Alt or Super. Shift alone is how capitals are
// typed, so it counts as no modifier; a refused key says what is missing,
// while a modifier alone may still become a combination.
TEST_P(RecorderModifiers, TakeOnlyCombinationsWithCtrlAltOrSuper) {
    const ModifierCase& c = GetParam();
    startRecording();
    // Shift pressed by itself needs its own key code; the other rows all press K and differ only
    // in modifiers.
    press(input.recorder, c.key, c.modifiers, c.key == Qt::Key_Shift ? 0x38 : kVirtualKeyK, "k");
    EXPECT_EQ(input.recorder->displayText(), c.shown);
    if (c.recorded) {
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].modifierFlags, *c.recorded);
        return;
    }
    EXPECT_TRUE(reported.empty());
    // An unusable combination is turned away before the system-wide check is asked.
    EXPECT_TRUE(checked.empty());
    EXPECT_TRUE(input.recorder->isRecording()) << "still waiting for a usable combination";
}

using namespace platform;
// Ctrl is recorded as Command, Alt as Option and Super, Qt's Meta, as Control. In the ShiftAlt
// row, Shift and Alt give Option | Shift and read "Alt+Shift+K", with Alt first.
INSTANTIATE_TEST_SUITE_P(
    Keys, RecorderModifiers,
    ::testing::Values(
        ModifierCase{"Plain", Qt::Key_K, Qt::NoModifier, std::nullopt, "Hold Ctrl, Alt or Super"},
        ModifierCase{"Keypad", Qt::Key_K, Qt::KeypadModifier, std::nullopt, "Hold Ctrl, Alt or Super"},
        ModifierCase{"ShiftAlone", Qt::Key_K, Qt::ShiftModifier, std::nullopt, "Hold Ctrl, Alt or Super"},
        ModifierCase{"ShiftKeyItself", Qt::Key_Shift, Qt::ShiftModifier, std::nullopt, "Type shortcut"},
        ModifierCase{"Ctrl", Qt::Key_K, Qt::ControlModifier, kModifierFlagCommand, "Ctrl+K"},
        ModifierCase{"ShiftAlt", Qt::Key_K, Qt::ShiftModifier | Qt::AltModifier,
                     kModifierFlagOption | kModifierFlagShift, "Alt+Shift+K"},
        ModifierCase{"Super", Qt::Key_K, Qt::MetaModifier, kModifierFlagControl, "Super+K"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShortcutInputTest, FreeCombinationIsReportedOnceAndNotAdopted) {
    startRecording();
    press(input.recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, kVirtualKeyK, "K");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].keyCode, kVirtualKeyK);
    // Ctrl is stored as the Command flag, Shift as Shift.
    EXPECT_EQ(reported[0].modifierFlags, platform::kModifierFlagCommand | platform::kModifierFlagShift);
    // The press carried the text "K": `characters` holds it in lower case, while
    // `charactersIgnoringModifiers` keeps the capital.
    EXPECT_EQ(reported[0].characters, "k");
    EXPECT_EQ(reported[0].charactersIgnoringModifiers, "K");
    EXPECT_FALSE(input.shortcutKey()) << "only the owner's write-back changes the shortcut";
    EXPECT_FALSE(input.recorder->isRecording());
    EXPECT_TRUE(alerts.requests.empty());
}

TEST_F(ShortcutInputTest, CollisionShowsOneAlertAndReportsNothing) {
    input.setShortcutKey(SRShortcutKey::defaultShortcut());
    taken = true;
    startRecording();
    press(input.recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, kVirtualKeyK, "");
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "Shortcut collision");
    EXPECT_EQ(alerts.requests[0].informativeText,
              "This shortcut can't be used by Quillarium because it's already used system-wide.");
    EXPECT_EQ(alerts.requests[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(alerts.requests[0].warning);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(input.shortcutKey(), SRShortcutKey::defaultShortcut());
    // One press asks the check exactly once, with Ctrl+Alt already turned into Command | Option.
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].second, platform::kModifierFlagCommand | platform::kModifierFlagOption);
    // The refused one stays on show until the input is next applied.
    EXPECT_EQ(input.recorder->displayText(), "Ctrl+Alt+K");
    input.update();
    EXPECT_EQ(input.recorder->displayText(), "Ctrl+Shift+C");
}

TEST_F(ShortcutInputTest, ClearingShowsTheHeldShortcutAgain) {
    input.setShortcutKey(SRShortcutKey::defaultShortcut());
    // Each round must start recording anew, so the second also shows that clearing leaves the
    // recorder usable. Both keys are sent with the same key code, so only the Qt key tells them
    // apart.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        startRecording();
        press(input.recorder, key, Qt::NoModifier, 0x33, "");
        // Must hold before the next line dereferences the value; clearing does not leave the
        // recorder empty while the input holds a shortcut.
        ASSERT_TRUE(input.recorder->objectValue());
        EXPECT_EQ(SRShortcutKey::fromShortcut(*input.recorder->objectValue()), SRShortcutKey::defaultShortcut());
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(ShortcutInputTest, EscapeCancelsWithoutReporting) {
    input.setShortcutKey(SRShortcutKey::defaultShortcut());
    startRecording();
    // Escape needs no modifier: it ends the recording, where a plain K would bring up the hint and
    // keep waiting.
    press(input.recorder, Qt::Key_Escape, Qt::NoModifier, 0x35, "");
    EXPECT_FALSE(input.recorder->isRecording());
    EXPECT_EQ(input.recorder->displayText(), "Ctrl+Shift+C");
    EXPECT_TRUE(reported.empty());
}

TEST_F(ShortcutInputTest, DisabledInputIgnoresClicksAndNoKeyKeepsTheDisplay) {
    input.setShortcutKey(SRShortcutKey::defaultShortcut());
    input.setDisabled(true);
    EXPECT_FALSE(input.recorder->isEnabled());
    // Clicks directly because startRecording() would fail here: it asserts that recording began.
    QTest::mouseClick(input.recorder, Qt::LeftButton);
    EXPECT_FALSE(input.recorder->isRecording());
    input.setDisabled(false);
    EXPECT_TRUE(input.recorder->isEnabled());
    // Passing no shortcut does not blank the recorder; the text of the last one stays.
    input.setShortcutKey(std::nullopt);
    EXPECT_EQ(input.recorder->displayText(), "Ctrl+Shift+C");
}

}  // namespace
