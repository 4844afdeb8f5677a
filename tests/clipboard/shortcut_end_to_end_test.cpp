// The custom shortcut through the real helper under Xvfb: keys held down,
// non-Latin layouts, a terminal running a program, a hand-edited shortcut.
#include "platform/key_grab_probe.h"
#include "platform/shared_suite.h"
#include "settings/shared_settings.h"
#include "tests/clipboard/helper_process.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include "tests/support/test_keyboard.h"

namespace {

using namespace testsupport;

bool run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) == 0;
}

// How long a capture may take from the key press to its note on a loaded
// machine running the sanitizer build: an outer bound, not a speed.
constexpr int kCaptureCeilingMs = 20000;

class ShortcutEndToEnd : public ::testing::Test {
protected:
    void startHelper(bool doublePress = false) {
        auto suite = platform::openSharedSuite();
        suite->setBool("customShortcutEnabled", true);
        suite->setBool("customShortcutDouble", doublePress);
        QObject::connect(&helper_, &QProcess::readyReadStandardOutput,
                         [this] { out_ += helper_.readAllStandardOutput(); });
        QObject::connect(&helper_, &QProcess::readyReadStandardError,
                         [this] { err_ += helper_.readAllStandardError(); });
        helper_.start(helperExecutable(), {});
        ASSERT_TRUE(helper_.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::DBusWorkspace::instance().isRunning(kHelperId); },
                                    kCaptureCeilingMs));
        before_ = noteBodies().size();
    }

    void TearDown() override {
        helper_.terminate();
        helper_.waitForFinished(5000);
        QFile::remove(platform::sharedSuitePath());
        if (HasFailure()) {
            std::printf("helper's output:\n%s\nhelper's errors:\n%s\n", out_.constData(), err_.constData());
        }
    }

    QStringList newNotes() const {
        const QStringList all = noteBodies();
        return all.mid(0, all.size() - before_);
    }

    // A focused line edit whose whole text is selected.
    void showSelectedText(QLineEdit& edit, const QString& text) {
        edit.setText(text);
        edit.selectAll();
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    }

    QProcess helper_;
    QByteArray out_;
    QByteArray err_;
    qsizetype before_ = 0;
    TestKeyboard keyboard_;
};

struct HoldCase {
    const char* name;
    bool doublePress;
    int notes;
};

class HeldShortcut : public ShortcutEndToEnd, public ::testing::WithParamInterface<HoldCase> {};

// Held for 1.5 s the keys autorepeat some twenty times: still one press, so
// one capture, or with double press on only the arming press.
TEST_P(HeldShortcut, IsOnePress) {
    startHelper(GetParam().doublePress);
    QLineEdit edit;
    showSelectedText(edit, "held for a while");
    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut(1500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return out_.contains("Press ") && noteAdded.count == GetParam().notes; },
                                kCaptureCeilingMs));
    QTest::qWait(1500);  // and nothing more comes
    EXPECT_EQ(noteAdded.count, GetParam().notes);
    EXPECT_EQ(out_.count("Press "), 1) << out_.constData();
    if (GetParam().notes == 1) {
        EXPECT_EQ(newNotes(), QStringList{"held for a while"});
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldShortcut,
                         ::testing::Values(HoldCase{"SinglePressCapturesOnce", false, 1},
                                           HoldCase{"DoublePressOnlyArms", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
    const char* name;
    const char* layouts;
    int activeGroup;
    bool copies;  // a keyboard without a Latin layout has no key for "c"
};

class ShortcutInLayout : public ShortcutEndToEnd, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ShortcutInLayout, CapturesTheSelection) {
    ScopedLayouts layouts(GetParam().layouts, GetParam().activeGroup);
    ASSERT_TRUE(layouts.ok());
    startHelper();
    QGuiApplication::clipboard()->setText("copied before");
    QLineEdit edit;
    showSelectedText(edit, "выбор and choice");
    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{GetParam().copies ? "выбор and choice" : "copied before"});
    EXPECT_EQ(out_.contains("Sent cmd C\n"), GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShortcutInLayout,
                         ::testing::Values(LayoutCase{"RussianActiveUsSecond", "ru,us", 0, true},
                                           LayoutCase{"UsFirstRussianActive", "us,ru", 1, true},
                                           LayoutCase{"OnlyRussianCapturesTheClipboard", "ru", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Control+C in a terminal is SIGINT for the program running there.
TEST_F(ShortcutEndToEnd, TerminalKeepsItsProgramAndItsSelectionIsCaptured) {
    TempDir dir;
    const QString interrupted = QString::fromStdString(dir.file("interrupted"));
    QProcess xterm;
    xterm.start("xterm",
                {"-geometry", "60x8+0+0", "-e", "sh", "-c",
                 "trap 'echo yes >> \"$0\"' INT; echo 'ls -l /tmp'; while :; do sleep 1; done", interrupted});
    ASSERT_TRUE(xterm.waitForStarted());
    QString window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess search;
            search.start("xdotool", {"search", "--sync", "--class", "XTerm"});
            search.waitForFinished(2000);
            window = QString(search.readAllStandardOutput()).section('\n', 0, 0).trimmed();
            return !window.isEmpty();
        },
        kCaptureCeilingMs));
    startHelper();
    // A triple click selects the first line once the terminal shows it;
    // keys then go to the window under the pointer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            run("xdotool",
                {"mousemove", "--window", window, "20", "8", "click", "--repeat", "3", "--delay", "80", "1"});
            return QTest::qWaitFor(
                [] { return QGuiApplication::clipboard()->text(QClipboard::Selection).startsWith("ls -l /tmp"); },
                1000);
        },
        kCaptureCeilingMs))
        << "the terminal did not show its line";
    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"ls -l /tmp\n"});
    QTest::qWait(500);
    EXPECT_FALSE(QFile::exists(interrupted)) << "the terminal's program got SIGINT";
    EXPECT_EQ(xterm.state(), QProcess::Running);
    EXPECT_FALSE(out_.contains("Sent cmd C"));
    xterm.kill();
    xterm.waitForFinished();
}

enum class Toolkit { Qt, Gtk, Tk };

struct ToolkitCase {
    const char* name;
    Toolkit toolkit;
    bool doubleCopy;  // Control+C twice, else the custom shortcut once
};

class ToolkitCopies : public ShortcutEndToEnd, public ::testing::WithParamInterface<ToolkitCase> {
protected:
    void TearDown() override {
        window_.kill();
        window_.waitForFinished();
        ShortcutEndToEnd::TearDown();
    }

    // A window of another toolkit with its text selected and the focus.
    void showToolkitWindow(const QString& script, const QString& title, const QString& text) {
        window_.start(
            "/usr/bin/python3",
            {qEnvironmentVariable("QUILLARIUM_SOURCE_DIR") + "/tests/clipboard/toolkit_windows/" + script, text});
        ASSERT_TRUE(window_.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_.readAllStandardOutput().contains("ready"); },
                                    3 * kCaptureCeilingMs))
            << window_.readAllStandardError().constData();
        ASSERT_TRUE(run("xdotool", {"search", "--sync", "--name", title, "windowfocus", "--sync"}));
    }

    QProcess window_;
};

// The toolkits' own copies: a second copy of the same text must be seen
// (Qt and GTK take the clipboard anew at each copy); Tk does not announce
// it, so there the custom shortcut captures.
TEST_P(ToolkitCopies, MakeOneNote) {
    const QString text = QString("copied in %1").arg(GetParam().name);
    startHelper();
    QLineEdit edit;
    switch (GetParam().toolkit) {
    case Toolkit::Qt: showSelectedText(edit, text); break;
    case Toolkit::Gtk: showToolkitWindow("gtk_entry.py", "quillarium-gtk-entry", text); break;
    case Toolkit::Tk: showToolkitWindow("tk_entry.py", "quillarium-tk-entry", text); break;
    }
    NoteAddedCounter noteAdded;
    if (GetParam().doubleCopy) {
        for (int copy = 0; copy < 2; ++copy) {
            keyboard_.key(37, true);
            keyboard_.key(kKeycodeC, true);
            keyboard_.key(kKeycodeC, false);
            keyboard_.key(37, false);
            QTest::qWait(300);
        }
    } else {
        keyboard_.pressShortcut();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{text});
}

INSTANTIATE_TEST_SUITE_P(Toolkits, ToolkitCopies,
                         ::testing::Values(ToolkitCase{"QtDoubleCopy", Toolkit::Qt, true},
                                           ToolkitCase{"GtkDoubleCopy", Toolkit::Gtk, true},
                                           ToolkitCase{"GtkShortcut", Toolkit::Gtk, false},
                                           ToolkitCase{"TkShortcut", Toolkit::Tk, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a hand-edited suite holds a shortcut without modifiers: grabbing the
// plain key would turn every typed "a" into a capture.
TEST_F(ShortcutEndToEnd, ShortcutWithoutModifiersGrabsNothing) {
    SharedSettings::setCustomShortcutKey({0, 0, "a", "a"});
    startHelper();
    EXPECT_TRUE(QTest::qWaitFor([&] { return err_.contains("it is not registered"); }, kCaptureCeilingMs))
        << err_.constData();
    EXPECT_EQ(platform::probeKeyGrab(kKeycodeA, 0), platform::KeyGrabProbe::Free);
}

}  // namespace
