// The real X server services under Xvfb: key grabs, synthetic keystrokes,
// the keyboard layout and the clipboard as another program changes it.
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
// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xlib.h>

namespace {

constexpr unsigned kKeycodeC = 54;  // evdev KEY_C + 8 on the default Xvfb keymap

std::unique_ptr<platform::X11Connection> openConnection() {
    std::string why;
    auto connection = platform::X11Connection::open(&why);
    EXPECT_TRUE(connection) << why;
    return connection;
}

bool run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) == 0;
}

TEST(X11KeyboardLayout, FindsTheCharactersOfTheUsLayout) {
    auto connection = openConnection();
    auto layout = platform::makeX11KeyboardLayout(*connection);
    EXPECT_EQ(layout->characterForKeycode(kKeycodeC), "c");
    EXPECT_EQ(layout->characterForKeycode(38), "a");
    EXPECT_EQ(layout->characterForKeycode(37), "");  // Control_L types nothing
    EXPECT_EQ(layout->characterForKeycode(0), "");   // below the server's range
}

TEST(X11GlobalHotKeys, PressOfTheCombinationRunsTheHandlerAlsoWithNumLockOn) {
    auto connection = openConnection();
    auto hotKeys = platform::makeX11GlobalHotKeys(*connection);
    int presses = 0;
    std::string error;
    auto hotKey = hotKeys->registerHotKey({kKeycodeC, ControlMask | ShiftMask}, [&] { ++presses; }, &error);
    ASSERT_TRUE(hotKey) << error;
    EXPECT_EQ(hotKey->keyCombo(), (platform::HotKeyCombo{kKeycodeC, ControlMask | ShiftMask}));

    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+c"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000));

    // Other modifiers are another combination.
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+c"}));
    QTest::qWait(200);
    EXPECT_EQ(presses, 1);

    ASSERT_TRUE(run("xdotool", {"key", "Num_Lock"}));
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+c"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, 3000));
    ASSERT_TRUE(run("xdotool", {"key", "Num_Lock"}));

    // Released: presses no longer arrive.
    hotKey.reset();
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+c"}));
    QTest::qWait(200);
    EXPECT_EQ(presses, 2);
}

TEST(X11GlobalHotKeys, CombinationHeldByAnotherClientFailsWithAMessageAndTheProcessLivesOn) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, kKeycodeC, Mod1Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);

    auto connection = openConnection();
    auto hotKeys = platform::makeX11GlobalHotKeys(*connection);
    std::string error;
    auto hotKey = hotKeys->registerHotKey({kKeycodeC, Mod1Mask | ShiftMask}, [] {}, &error);
    EXPECT_FALSE(hotKey);
    EXPECT_EQ(error, "the combination is already taken by another program");

    // Our connection still works after the error.
    auto free = hotKeys->registerHotKey({kKeycodeC, Mod1Mask | ControlMask}, [] {}, &error);
    EXPECT_TRUE(free);
    XCloseDisplay(other);
}

TEST(X11Pasteboard, SeesCopiesOfOtherProgramsOnTheClipboardOnly) {
    platform::QtGeneralPasteboard pasteboard;
    long before = pasteboard.changeCount();

    ASSERT_TRUE(run("sh", {"-c", "printf 'from xclip' | xclip -selection clipboard"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, 3000));
    EXPECT_EQ(pasteboard.plainText().value_or("<none>"), "from xclip");

    long afterClipboard = pasteboard.changeCount();
    ASSERT_TRUE(run("sh", {"-c", "printf 'mouse selection' | xclip -selection primary"}));
    QTest::qWait(300);
    EXPECT_EQ(pasteboard.changeCount(), afterClipboard);
    EXPECT_EQ(pasteboard.plainText().value_or("<none>"), "from xclip");

    ASSERT_TRUE(run("sh", {"-c", "printf '\\x89PNG' | xclip -selection clipboard -t image/png"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > afterClipboard; }, 3000));
    EXPECT_FALSE(pasteboard.plainText().has_value());
}

TEST(X11SyntheticKeys, ControlCCopiesTheSelectionOfTheFocusedWindow) {
    QLineEdit edit;
    edit.setText("selected words");
    edit.selectAll();
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    QGuiApplication::clipboard()->clear();

    auto connection = openConnection();
    auto keys = platform::makeX11SyntheticKeys(*connection);
    ASSERT_TRUE(keys->postControlKeystroke(kKeycodeC));
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == "selected words"; }, 3000));
}

}  // namespace
