// The custom shortcut: registration from the shared settings, single and
// double presses, the synthetic copy and the two pasteboard checks after it.
#include "settings/shared_settings.h"
#include "tests/clipboard/helper_fixture.h"

#include <X11/X.h>

namespace {

using testsupport::HelperFixture;

class CustomShortcut : public HelperFixture {
protected:
    void enable(bool doublePress = false) {
        setBool("customShortcutEnabled", true);
        setBool("customShortcutDouble", doublePress);
    }
    // Presses the shortcut at the present virtual time, at the X server's
    // time `serverTimeMs` (0: unknown).
    void press(unsigned long serverTimeMs = 0) { hotKeys.press(serverTimeMs); }
};

TEST_F(CustomShortcut, RegistersTheStoredCombinationInTheServersTerms) {
    enable();
    start();
    ASSERT_EQ(hotKeys.live.size(), 1u);
    // Command-Shift-C: Command is Control on this desktop.
    EXPECT_EQ(hotKeys.live.front().combo, (platform::HotKeyCombo{keycodeOf(8), ControlMask | ShiftMask}));
}

TEST_F(CustomShortcut, SettingsChangesRegisterReplaceOrRemoveTheHotKey) {
    start();
    EXPECT_TRUE(hotKeys.live.empty()) << "off by default";

    enable();
    notifications.deliver(platform::kPreferencesChangedNotification);
    ASSERT_EQ(hotKeys.live.size(), 1u);
    EXPECT_EQ(hotKeys.registrations, 1);

    // Same key and modifiers, other characters: the registration stays.
    SharedSettings::setCustomShortcutKey({8, 0x120000, "C", "c"});
    notifications.deliver(platform::kPreferencesChangedNotification);
    delegate->updateHotKey();
    EXPECT_EQ(hotKeys.registrations, 1);

    // Option instead of Shift: a new registration replaces the old one.
    SharedSettings::setCustomShortcutKey({8, 0x180000, "c", "c"});
    notifications.deliver(platform::kPreferencesChangedNotification);
    EXPECT_EQ(hotKeys.registrations, 2);
    ASSERT_EQ(hotKeys.live.size(), 1u);
    EXPECT_EQ(hotKeys.live.front().combo, (platform::HotKeyCombo{keycodeOf(8), ControlMask | Mod1Mask}));

    // A key code without a key on this desktop: no hot key at all.
    SharedSettings::setCustomShortcutKey({4000, 0x120000, "", ""});
    notifications.deliver(platform::kPreferencesChangedNotification);
    EXPECT_TRUE(hotKeys.live.empty());

    SharedSettings::setCustomShortcutKey({8, 0x120000, "c", "C"});
    notifications.deliver(platform::kPreferencesChangedNotification);
    EXPECT_EQ(hotKeys.live.size(), 1u);
    setBool("customShortcutEnabled", false);
    notifications.deliver(platform::kPreferencesChangedNotification);
    EXPECT_TRUE(hotKeys.live.empty());
}

// Only a hand-edited suite holds a key without Control, Option or Command;
// grabbing it would turn every press of that key anywhere into a capture.
TEST_F(CustomShortcut, ShortcutWithoutModifiersIsNotRegisteredAndSaidOnce) {
    enable();
    SharedSettings::setCustomShortcutKey({0, 0, "a", "a"});
    ::testing::internal::CaptureStderr();
    start();
    notifications.deliver(platform::kPreferencesChangedNotification);
    // Caps Lock is no modifier of a shortcut either.
    SharedSettings::setCustomShortcutKey({0, 0x10000, "a", "A"});
    notifications.deliver(platform::kPreferencesChangedNotification);
    // Shift alone is how capitals are typed: it would take every typed "A".
    SharedSettings::setCustomShortcutKey({0, 0x20000, "a", "A"});
    notifications.deliver(platform::kPreferencesChangedNotification);
    notifications.deliver(platform::kPreferencesChangedNotification);
    const std::string refused =
        "[QuillariumClipboard] INFO: The custom shortcut holds none of Ctrl, Alt or Super; it is not registered\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), refused + refused + refused);
    EXPECT_EQ(hotKeys.registrations, 0);
    EXPECT_FALSE(delegate->hotKey);

    SharedSettings::setCustomShortcutKey({0, 0x100000, "a", "a"});
    notifications.deliver(platform::kPreferencesChangedNotification);
    ASSERT_EQ(hotKeys.live.size(), 1u);
    EXPECT_EQ(hotKeys.live.front().combo, (platform::HotKeyCombo{keycodeOf(0), ControlMask}));
}

TEST_F(CustomShortcut, CombinationTakenByAnotherProgramIsLoggedAndTheHelperRunsOn) {
    enable();
    hotKeys.taken = true;
    ::testing::internal::CaptureStderr();
    start();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[QuillariumClipboard] INFO: Cannot register the custom shortcut: the combination is already "
              "taken by another program\n");
    EXPECT_FALSE(delegate->hotKey);
    // Freed later: the next settings change takes it.
    hotKeys.taken = false;
    notifications.deliver(platform::kPreferencesChangedNotification);
    EXPECT_TRUE(delegate->hotKey);
}

struct PressCase {
    const char* name;
    bool doublePress;
    std::vector<double> presses;  // seconds after start
    int copies;
};

class ShortcutPresses : public CustomShortcut, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ShortcutPresses, CopyOnTheExpectedPresses) {
    enable(GetParam().doublePress);
    start();
    double now = 0;
    for (double at : GetParam().presses) {
        advance(at - now);
        now = at;
        press();
    }
    EXPECT_EQ(static_cast<int>(syntheticKeys.keystrokes.size()), GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ShortcutPresses,
    ::testing::Values(PressCase{"SinglePressEveryPressCopies", false, {0.1, 0.7, 3.0}, 3},
                      PressCase{"DoublePressPointSixApartCopiesOnce", true, {0.1, 0.7}, 1},
                      PressCase{"DoublePressThirdPressCopiesAgain", true, {0.1, 0.7, 1.3}, 2},
                      PressCase{"DoublePressExactlyOneSecondApartNeverCopies", true, {0.1, 1.1, 2.1}, 0},
                      PressCase{"DoublePressFarApartNeverCopies", true, {0.1, 1.6, 3.1}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct CopyCase {
    const char* name;
    std::optional<QString> before;       // on the pasteboard before the press
    std::optional<QString> copied;       // what the focused program copies
    double copiedAfter;                  // seconds after the keystroke
    QStringList captured;
    std::optional<double> answeredAfter = std::nullopt;  // the owner answers this long after its copy
    // A copy made this long after the press by the X server's clock (<= 0:
    // before it, or in its millisecond) that the helper hears of only once
    // its keystroke has gone out.
    std::optional<double> heardLateMadeAt = std::nullopt;
};

class ShortcutCopies : public CustomShortcut, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(ShortcutCopies, CaptureOnceWhatThePasteboardHolds) {
    const CopyCase& c = GetParam();
    // The X server's time of the press, in seconds.
    constexpr double kPressedAt = 1000.0;
    enable();
    pasteboard.time = kPressedAt - 5;
    if (c.before) pasteboard.copy(*c.before);
    start();
    advance(0.05);
    pasteboard.mute = c.answeredAfter.has_value();
    syntheticKeys.onKeystroke = [&] {
        if (c.heardLateMadeAt) {
            pasteboard.time = kPressedAt + *c.heardLateMadeAt;
            pasteboard.copy("copied before");
        }
        if (!c.copied) return;
        later(c.copiedAfter, [&] {
            pasteboard.time = kPressedAt + c.copiedAfter;
            pasteboard.copy(*c.copied);
        });
        if (c.answeredAfter) later(c.copiedAfter + *c.answeredAfter, [&] { pasteboard.answer(*c.copied); });
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    press(static_cast<unsigned long>(kPressedAt * 1000));
    advance(2.0);
    std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fakeStore.bodies(), c.captured);
    EXPECT_NE(out.find("Press SRShortcutKey(keyCode: 8, modifierFlags: 1179648, characters: \"c\", "
                       "charactersIgnoringModifiers: \"C\")\nSent cmd C\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(syntheticKeys.keystrokes, std::vector<unsigned>{keycodeOf(8)});
    // It waits for the shortcut's own key to be let go.
    EXPECT_EQ(syntheticKeys.heldKeycodes, std::vector<unsigned>{keycodeOf(8)});
    EXPECT_EQ(err.find("Nothing was copied; no note is made") == std::string::npos, !c.captured.isEmpty()) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, ShortcutCopies,
    ::testing::Values(
        CopyCase{"NewSelectionIsCapturedByTheFirstCheck", "old", "selected", 0.02, {"selected"}},
        CopyCase{"SlowProgramIsCapturedByTheSecondCheck", "old", "selected", 0.15, {"selected"}},
        CopyCase{"NothingSelectedCapturesNothing", "old", std::nullopt, 0, {}},
        CopyCase{"ProgramSlowedByLoadIsWaitedFor", "old", "selected", 0.6, {"selected"}},
        CopyCase{"ACopyAfterTheChecksIsNotTheSelection", "old", "late", 1.1, {}},
        CopyCase{"SelectionEqualToThePasteboardIsCapturedOnce", "same", "same", 0.02, {"same"}},
        // An owner that takes the clipboard at once and answers late.
        CopyCase{"OwnerAnsweringPointThreeLateIsWaitedFor", "old", "selected", 0.02, {"selected"}, 0.3},
        CopyCase{"OwnerAnsweringWithinASecondOfItsLateCopy", "old", "selected", 0.6, {"selected"}, 0.9},
        CopyCase{"OwnerAnsweringAfterTheWatchIsNotTheSelection", "old", "selected", 0.02, {}, 1.3},
        CopyCase{"EmptyPasteboardAndNothingSelectedCapturesNothing", std::nullopt, std::nullopt, 0, {}},
        // Under load the helper may read the change count before it has
        // heard of a copy made before the press: that copy is not the
        // selection, whenever it is heard of.
        CopyCase{"CopyBeforeThePressHeardOfLateIsNotTheSelection", "old", "selected", 0.15, {"selected"},
                 std::nullopt, -0.1},
        CopyCase{"CopyBeforeThePressHeardOfWithTheSelection", "old", "selected", 0.01, {"selected"},
                 std::nullopt, -0.1},
        CopyCase{"CopyBeforeThePressHeardOfLateAndNothingSelected", "old", std::nullopt, 0, {}, std::nullopt, -0.1},
        CopyCase{"CopyInThePresssMillisecondIsNotTheSelection", "old", std::nullopt, 0, {}, std::nullopt, 0.0},
        CopyCase{"CopyBeforeThePressHeardOfLateFromAnOwnerAnsweringLate", "old", "selected", 0.02, {"selected"},
                 0.3, -0.1}),
    [](const auto& info) { return std::string(info.param.name); });

struct TerminalCase {
    const char* name;
    std::optional<QString> selection;  // the terminal's own selection
    QStringList captured;
    bool remote = false;  // a window whose program is not on this machine, whatever its class
};

class ShortcutInATerminal : public CustomShortcut, public ::testing::WithParamInterface<TerminalCase> {};

// Control+C would interrupt the terminal's program: no key is sent, and the
// terminal's selection is captured; without one, nothing (the clipboard's
// older text is not the selection).
TEST_P(ShortcutInATerminal, SendsNoKeystrokeAndCapturesItsSelection) {
    enable();
    pasteboard.copy("on the clipboard");
    focusedWindow.terminal = !GetParam().remote;
    if (GetParam().remote) focusedWindow.remote = "it runs on elsewhere";
    focusedWindow.selection = GetParam().selection;
    start();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    press();
    advance(1.0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("no note is made") != std::string::npos, GetParam().captured.isEmpty()) << err;
    if (GetParam().remote && !GetParam().selection) {
        EXPECT_NE(err.find("it runs on elsewhere"), std::string::npos);
    }
    EXPECT_TRUE(syntheticKeys.keystrokes.empty());
    EXPECT_EQ(out.find("Sent cmd C"), std::string::npos) << out;
    EXPECT_EQ(fakeStore.bodies(), GetParam().captured);
    EXPECT_EQ(pasteboard.plainText(), "on the clipboard") << "the clipboard is left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ShortcutInATerminal,
    ::testing::Values(TerminalCase{"ItsSelectionIsCaptured", "ls -l\ntotal 0", {"ls -l\ntotal 0"}},
                      TerminalCase{"NothingSelectedCapturesNothing", std::nullopt, {}},
                      TerminalCase{"NotLocalItsSelectionIsCaptured", "far away", {"far away"}, true},
                      TerminalCase{"NotLocalNothingSelectedCapturesNothing", std::nullopt, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// No keystroke could copy (no key for "c", no XTEST, a key stuck down): the
// clipboard's older text is not passed off as the selection.
TEST_F(CustomShortcut, NoKeystrokeNoNote) {
    for (bool layoutWithoutC : {false, true}) {
        SCOPED_TRACE(layoutWithoutC);
        enable();
        restart();
        if (layoutWithoutC) layout.characters.clear();
        syntheticKeys.sends = layoutWithoutC;
        pasteboard.copy("already there");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        press();
        advance(1.0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(syntheticKeys.keystrokes.empty());
        EXPECT_EQ(out.find("Sent cmd C"), std::string::npos);
        EXPECT_TRUE(fakeStore.bodies().isEmpty());
        EXPECT_NE(err.find("Nothing was copied; no note is made"), std::string::npos) << err;
    }
}

// The watcher's double copies around a press: the shortcut's own copy is
// never captured a second time, also when its keystroke could not be sent.
TEST_F(CustomShortcut, DoubleCopyUpToOneSecondAfterAPressIsIgnored) {
    for (auto [secondCopyAt, captured] : {std::pair{1.05, QStringList{}}, std::pair{1.15, QStringList{"abc"}}}) {
        SCOPED_TRACE(secondCopyAt);
        enable();
        restart();
        syntheticKeys.sends = false;
        advance(0.1);
        press();  // empty pasteboard, nothing selected: no capture
        advance(0.35);
        pasteboard.copy("abc");  // seen at press + 0.4
        advance(secondCopyAt - 0.45);
        pasteboard.copy("abc");  // seen at press + 1.0, or + 1.1
        advance(0.5);
        EXPECT_EQ(fakeStore.bodies(), captured);
    }
}

TEST_F(CustomShortcut, RepeatedManualCopyAfterTheShortcutsCopyIsNotCapturedTwice) {
    for (double copiedAfter : {0.02, 0.12}) {  // seen by the watcher before or after the check
        SCOPED_TRACE(copiedAfter);
        enable();
        restart();
        advance(0.1);
        syntheticKeys.onKeystroke = [&] {
            later(copiedAfter, [&] { pasteboard.copy("selected"); });
        };
        press();
        advance(1.05);
        pasteboard.copy("selected");  // the user copies the same text again
        advance(1.0);
        EXPECT_EQ(fakeStore.bodies(), QStringList{"selected"});
        syntheticKeys.onKeystroke = nullptr;
    }
}

TEST_F(CustomShortcut, ACopyRepeatingTextJustCopiedIsCapturedOnlyByTheShortcut) {
    enable();
    start();
    pasteboard.copy("T");
    advance(0.5);
    syntheticKeys.onKeystroke = [&] { pasteboard.copy("T"); };
    press();
    advance(2.0);
    EXPECT_EQ(fakeStore.bodies(), QStringList{"T"});
}

// Ctrl+I recorded on a US layout; on Dvorak that key types "c", so the grab
// would be the copy keystroke. It is let go while that layout is active and
// taken again after it; a press that comes before the change is seen is
// sent on to the focused window as the copy it is, not captured.
TEST_F(CustomShortcut, TheGrabFollowsTheLayoutAndNeverStealsACopy) {
    constexpr int kKeyI = 34;
    const auto dvorak = [&] {
        layout.characters[keycodeOf(kKeyI)] = "c";
        layout.characters[keycodeOf(8)] = "j";
    };
    const auto us = [&] {
        layout.characters[keycodeOf(kKeyI)] = "i";
        layout.characters[keycodeOf(8)] = "c";
    };
    SharedSettings::setCustomShortcutKey({kKeyI, platform::kModifierFlagCommand, "i", "I"});
    enable();
    start();
    ASSERT_EQ(hotKeys.live.size(), 1u);
    ASSERT_TRUE(layout.changed);

    dvorak();
    ::testing::internal::CaptureStderr();
    press();  // before the helper hears of the new layout
    advance(2.0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(syntheticKeys.keystrokes, std::vector<unsigned>{keycodeOf(kKeyI)}) << "the copy goes on";
    EXPECT_TRUE(hotKeys.live.empty());
    EXPECT_TRUE(fakeStore.bodies().isEmpty());
    EXPECT_NE(err.find("is Ctrl+C, the keystroke the helper sends to copy"), std::string::npos) << err;
    layout.changed();
    EXPECT_TRUE(hotKeys.live.empty()) << "not grabbed while it is the copy keystroke";

    us();
    layout.changed();
    ASSERT_EQ(hotKeys.live.size(), 1u) << "grabbed again back in the US layout";
    syntheticKeys.onKeystroke = [&] { pasteboard.copy("selected"); };
    press();
    advance(2.0);
    EXPECT_EQ(fakeStore.bodies(), QStringList{"selected"});

    // The change is seen first and the grab let go, with the press already
    // taken by it and waiting to be read.
    const platform::HotKeyCombo grabbed = hotKeys.live.front().combo;
    syntheticKeys.onKeystroke = nullptr;
    syntheticKeys.keystrokes.clear();
    dvorak();
    layout.changed();
    ASSERT_TRUE(hotKeys.live.empty());
    ASSERT_TRUE(hotKeys.orphaned);
    hotKeys.orphaned(grabbed);
    advance(2.0);
    EXPECT_EQ(syntheticKeys.keystrokes, std::vector<unsigned>{keycodeOf(kKeyI)}) << "the copy goes on";
    EXPECT_EQ(fakeStore.bodies(), QStringList{"selected"});

    // Started on Dvorak: grabbed once the layout that makes it usable comes.
    dvorak();
    restart();
    EXPECT_TRUE(hotKeys.live.empty());
    us();
    layout.changed();
    EXPECT_EQ(hotKeys.live.size(), 1u);
}

}  // namespace
