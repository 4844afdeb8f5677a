// The real X server services under Xvfb: key grabs, synthetic keystrokes,
// the keyboard layout and the clipboard as another program changes it.
#include "platform/focused_window.h"
#include "platform/hotkey.h"
#include "platform/keyboard_layout.h"
#include "platform/pasteboard.h"
#include "platform/synthetic_keys.h"
#include "platform/x11_connection.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include "tests/support/event_ceiling.h"
// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include "tests/support/test_keyboard.h"

namespace {

using testsupport::kKeycodeC;
using testsupport::ScopedLayouts;
using testsupport::TestKeyboard;

std::unique_ptr<platform::X11Connection> openConnection() {
    std::string why;
    auto connection = platform::X11Connection::open(&why);
    EXPECT_TRUE(connection) << why;
    return connection;
}

bool run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) == 0;
}

int activeGroup(Display* display) {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return state.group;
}

TEST(X11KeyboardLayout, FindsTheCharactersOfTheUsLayout) {
    auto connection = openConnection();
    auto layout = platform::makeX11KeyboardLayout(*connection);
    EXPECT_EQ(layout->characterForKeycode(kKeycodeC), "c");
    EXPECT_EQ(layout->characterForKeycode(38), "a");
    EXPECT_EQ(layout->characterForKeycode(37), "");  // Control_L types nothing
    EXPECT_EQ(layout->characterForKeycode(0), "");   // below the server's range
}

struct LayoutCase {
    const char* name;
    const char* layouts;
    int activeGroup;
    const char* typedByC;  // what the C key types for shortcuts
};

class X11KeyboardLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Keys are read in the active group when it is Latin, else in the first
// Latin group; a keyboard without one has no letters to offer.
TEST_P(X11KeyboardLayouts, ReadKeysInTheLatinGroup) {
    ScopedLayouts layouts(GetParam().layouts, GetParam().activeGroup);
    ASSERT_TRUE(layouts.ok());
    auto connection = openConnection();
    auto layout = platform::makeX11KeyboardLayout(*connection);
    EXPECT_EQ(layout->characterForKeycode(kKeycodeC), GetParam().typedByC);
}

INSTANTIATE_TEST_SUITE_P(Layouts, X11KeyboardLayouts,
                         ::testing::Values(LayoutCase{"RussianFirstUsSecond", "ru,us", 0, "c"},
                                           LayoutCase{"UsFirstRussianActive", "us,ru", 1, "c"},
                                           LayoutCase{"FrenchActiveBeforeUs", "fr,us", 0, "c"},
                                           LayoutCase{"GreekActiveBeforeGerman", "gr,de", 0, "c"},
                                           LayoutCase{"OnlyRussian", "ru", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(X11GlobalHotKeys, PressOfTheCombinationRunsTheHandlerAlsoWithNumLockOn) {
    auto connection = openConnection();
    auto hotKeys = platform::makeX11GlobalHotKeys(*connection);
    int presses = 0;
    std::string error;
    auto hotKey =
        hotKeys->registerHotKey({kKeycodeC, ControlMask | ShiftMask}, [&](unsigned long) { ++presses; }, &error);
    ASSERT_TRUE(hotKey) << error;
    EXPECT_EQ(hotKey->keyCombo(), (platform::HotKeyCombo{kKeycodeC, ControlMask | ShiftMask}));

    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+c"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, testsupport::kEventCeilingMs));

    // Other modifiers are another combination.
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+c"}));
    QTest::qWait(200);
    EXPECT_EQ(presses, 1);

    ASSERT_TRUE(run("xdotool", {"key", "Num_Lock"}));
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+c"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, testsupport::kEventCeilingMs));
    ASSERT_TRUE(run("xdotool", {"key", "Num_Lock"}));

    // Released: presses no longer arrive.
    hotKey.reset();
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+c"}));
    QTest::qWait(200);
    EXPECT_EQ(presses, 2);
}

// The shortcut's copy is told from older ones by comparing a press's time
// with the clipboard changes' times: both must be on the server's clock.
TEST(X11GlobalHotKeys, APressIsTimedOnTheClockOfTheClipboardsChanges) {
    platform::QtGeneralPasteboard pasteboard;
    auto connection = openConnection();
    auto hotKeys = platform::makeX11GlobalHotKeys(*connection);
    std::optional<unsigned long> pressedAt;
    std::string error;
    auto hotKey = hotKeys->registerHotKey({kKeycodeC, ControlMask | ShiftMask},
                                          [&](unsigned long time) { pressedAt = time; }, &error);
    ASSERT_TRUE(hotKey) << error;

    long count = pasteboard.changeCount();
    ASSERT_TRUE(run("sh", {"-c", "printf before | xclip -selection clipboard"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > count; }, testsupport::kEventCeilingMs));
    const std::optional<double> before = pasteboard.changeTime();
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+c"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressedAt.has_value(); }, testsupport::kEventCeilingMs));
    ASSERT_NE(*pressedAt, 0ul);
    count = pasteboard.changeCount();
    ASSERT_TRUE(run("sh", {"-c", "printf after | xclip -selection clipboard"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > count; }, testsupport::kEventCeilingMs));
    EXPECT_FALSE(platform::changedAfter(before, *pressedAt));
    EXPECT_TRUE(platform::changedAfter(pasteboard.changeTime(), *pressedAt));
}

class X11HeldHotKey : public ::testing::TestWithParam<bool> {};

// Held for 1.5 s, the key autorepeats about twenty times under Xvfb: as
// presses alone (detectable autorepeat), or as release and press pairs on
// a server that cannot tell repeats apart.
TEST_P(X11HeldHotKey, KeyHeldDownIsOnePress) {
    auto connection = openConnection();
    auto hotKeys = platform::makeX11GlobalHotKeys(*connection);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(connection->display(), GetParam() ? True : False, &supported);
    int presses = 0;
    std::string error;
    auto hotKey =
        hotKeys->registerHotKey({kKeycodeC, ControlMask | ShiftMask}, [&](unsigned long) { ++presses; }, &error);
    ASSERT_TRUE(hotKey) << error;

    TestKeyboard keyboard;
    ASSERT_TRUE(keyboard.serverAutorepeats());
    for (int round = 1; round <= 2; ++round) {
        keyboard.pressShortcut(1500);
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses == round; }, testsupport::kEventCeilingMs));
        QTest::qWait(200);
        EXPECT_EQ(presses, round) << "a press after the release is a press of its own";
    }
}

INSTANTIATE_TEST_SUITE_P(Autorepeat, X11HeldHotKey, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Detectable" : "ReleasePressPairs"); });

TEST(X11GlobalHotKeys, CombinationHeldByAnotherClientFailsWithAMessageAndTheProcessLivesOn) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, kKeycodeC, Mod1Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);

    auto connection = openConnection();
    auto hotKeys = platform::makeX11GlobalHotKeys(*connection);
    std::string error;
    auto hotKey = hotKeys->registerHotKey({kKeycodeC, Mod1Mask | ShiftMask}, [](unsigned long) {}, &error);
    EXPECT_FALSE(hotKey);
    EXPECT_EQ(error, "the combination is already taken by another program");

    // Our connection still works after the error.
    auto free = hotKeys->registerHotKey({kKeycodeC, Mod1Mask | ControlMask}, [](unsigned long) {}, &error);
    EXPECT_TRUE(free);
    XCloseDisplay(other);
}

TEST(X11Pasteboard, SeesCopiesOfOtherProgramsOnTheClipboardOnly) {
    platform::QtGeneralPasteboard pasteboard;
    long before = pasteboard.changeCount();

    ASSERT_TRUE(run("sh", {"-c", "printf 'from xclip' | xclip -selection clipboard"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
    // A read Qt gave up on (xclip, forked on a loaded machine, answering
    // after its time limit) is asked again: the copy is what is tested here.
    QString read;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (read = pasteboard.plainText().value_or("<none>")) == "from xclip"; },
        testsupport::kEventCeilingMs));
    EXPECT_EQ(read, "from xclip");
    // Each change carries the server's time of it.
    const std::optional<double> firstTime = pasteboard.changeTime();
    ASSERT_TRUE(firstTime.has_value());

    long afterClipboard = pasteboard.changeCount();
    ASSERT_TRUE(run("sh", {"-c", "printf 'mouse selection' | xclip -selection primary"}));
    QTest::qWait(300);
    EXPECT_EQ(pasteboard.changeCount(), afterClipboard);
    EXPECT_EQ(pasteboard.plainText().value_or("<none>"), "from xclip");

    ASSERT_TRUE(run("sh", {"-c", "printf '\\x89PNG' | xclip -selection clipboard -t image/png"}));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pasteboard.changeCount() > afterClipboard; }, testsupport::kEventCeilingMs));
    EXPECT_FALSE(pasteboard.plainText().has_value());
    EXPECT_GE(pasteboard.changeTime().value_or(0), *firstTime + 0.3) << "the copies were 300 ms apart or more";
}

struct CopyKeystrokeCase {
    const char* name;
    const char* layouts;
};

class X11CopyKeystroke : public ::testing::TestWithParam<CopyKeystrokeCase> {};

// In a Cyrillic group the C key types no Latin letter: the keystroke goes
// out in the Latin group, and the user's group stays what it was.
TEST_P(X11CopyKeystroke, ControlCCopiesTheSelectionOfTheFocusedWindow) {
    ScopedLayouts layouts(GetParam().layouts);
    ASSERT_TRUE(layouts.ok());
    QLineEdit edit;
    edit.setText("выделено selected");
    edit.selectAll();
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    QGuiApplication::clipboard()->clear();

    auto connection = openConnection();
    auto keys = platform::makeX11SyntheticKeys(*connection);
    bool posted = false;
    keys->postControlKeystroke(kKeycodeC, 0, [&](bool sent) { posted = sent; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted; }, testsupport::kEventCeilingMs));
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == "выделено selected"; },
                                testsupport::kEventCeilingMs));
    EXPECT_EQ(activeGroup(connection->display()), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, X11CopyKeystroke,
                         ::testing::Values(CopyKeystrokeCase{"UsLayout", "us"},
                                           CopyKeystrokeCase{"RussianLayoutActive", "ru,us"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The keystroke waits, however long, for the shortcut's key and the
// modifiers: sent while Shift is down it would be Control+Shift+C, while the
// shortcut's key is down its grab would take it, and its Control release
// would let go of the user's Control. Other keys held do not hold it up.
TEST(X11SyntheticKeys, WaitsUntilTheUserLetsGoOfTheShortcut) {
    auto connection = openConnection();
    auto keys = platform::makeX11SyntheticKeys(*connection);
    TestKeyboard keyboard;
    const unsigned shift = 50, control = 37, z = 52;
    keyboard.key(z, true);
    keyboard.key(control, true);
    keyboard.key(shift, true);
    keyboard.key(testsupport::kKeycodeA, true);
    std::optional<bool> posted;
    keys->postControlKeystroke(kKeycodeC, testsupport::kKeycodeA, [&](bool sent) { posted = sent; });
    for (unsigned released : {shift, control, testsupport::kKeycodeA}) {
        QTest::qWait(2500);  // longer than any cap the wait once had
        EXPECT_FALSE(posted.has_value()) << "sent before key " << released << " was let go";
        keyboard.key(released, false);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted.has_value(); }, testsupport::kEventCeilingMs));
    EXPECT_EQ(posted, true);
    keyboard.key(z, false);
}

}  // namespace
