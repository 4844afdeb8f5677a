// The custom shortcut in every terminal emulator installed here, each under
// its own window class and under one no list knows, through the real helper:
// the program running in it never gets SIGINT, and the note holds exactly
// the terminal's selection. Emulators that are not installed are skipped. A
// stand-in terminal covers what no installed one may show: a selection
// offered only as STRING, one of Latin-1 bytes said to be UTF-8, one too
// large for a single X transfer, and a window of another host.
#include "platform/x_client_process.h"
#include "tests/clipboard/stand_in_terminal.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <set>
// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include "tests/clipboard/shortcut_fixture.h"
#include <X11/Xutil.h>
#include <unistd.h>

namespace {

using namespace testsupport;

// How each emulator is told to run a command: terminal_program.sh beside
// this file, after `before`, as separate arguments or as one string.
struct Emulator {
    const char* program;
    QStringList before;  // options before the command
    bool asOneString;    // the command as a single argument
    QStringList environment = {};
};

const std::map<QString, Emulator>& emulators() {
    static const std::map<QString, Emulator> table{
        {"xterm", {"xterm", {"-e"}, false}},
        {"urxvt", {"urxvt", {"-e"}, false}},
        {"stterm", {"stterm", {"-e"}, false}},
        {"kitty", {"kitty", {}, false}},
        {"alacritty", {"alacritty", {"-e"}, false}},
        {"terminator", {"terminator", {"-x"}, false}},
        {"xfce4-terminal", {"xfce4-terminal", {"--disable-server", "-x"}, false}},
        {"lxterminal", {"lxterminal", {"-e"}, true}},
        {"sakura", {"sakura", {"-e"}, true}},
        {"tilix", {"tilix", {"-e"}, true}},
        {"mate-terminal", {"mate-terminal", {"--disable-factory", "-x"}, false}},
        {"qterminal", {"qterminal", {"-e"}, true}},
        // GTK 4 draws through OpenGL by default, which Xvfb's software
        // renderer does too slowly for the window to come up.
        {"kgx", {"kgx", {"-e"}, false, {"GSK_RENDERER=cairo"}}},
        {"konsole", {"konsole", {"-e"}, false}},
        {"gnome-terminal", {"gnome-terminal", {"--"}, false}},
        {"termit", {"termit", {"-e"}, true}},
        {"mlterm", {"mlterm", {"-e"}, false}},
        {"terminology", {"terminology", {"-e"}, true}},
        {"cool-retro-term", {"cool-retro-term", {"-e"}, false}},
        {"zutty", {"zutty", {"-e"}, false}},
        {"putty", {"putty", {}, false}},
    };
    return table;
}

struct TerminalCase {
    std::string emulator;  // a key of emulators(), or "stand-in " and a mode of stand_in_terminal
    bool customClass;
    bool forwarded = false;  // its X connection goes through another process, as with ssh -X
};

// A forwarding process between X clients and the test's server
// (x_forwarder.py); ends with this.
class XForwarder {
public:
    XForwarder() {
        process_.start("python3", {qEnvironmentVariable("QUILLARIUM_SOURCE_DIR") + "/tests/clipboard/x_forwarder.py"});
        if (process_.waitForReadyRead(20000)) display_ = QString(process_.readLine()).trimmed();
    }
    ~XForwarder() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    QString display() const { return display_; }
    qint64 processId() const { return process_.processId(); }

private:
    QProcess process_;
    QString display_;
};

// The top-level windows on the screen.
std::set<Window> topLevelWindows(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    std::set<Window> windows(children, children + count);
    if (children) XFree(children);
    return windows;
}

class TerminalShortcut : public ShortcutEndToEnd, public ::testing::WithParamInterface<TerminalCase> {
protected:
    void SetUp() override { before_ = topLevelWindows(display_); }

    void TearDown() override {
        for (QProcess* process : {&terminal_, &shell_}) {
            process->kill();
            process->waitForFinished();
        }
        // Some emulators outlive the process that was started (a server
        // started over the bus): their windows' connections are closed,
        // which ends them, so that the next row sees only its own.
        for (Window window : topLevelWindows(display_)) {
            const long pid = processOf(window);
            if (!before_.count(window) && pid != getpid() && pid != helper_.processId()) {
                XKillClient(display_, window);
            }
        }
        XSync(display_, False);
        XCloseDisplay(display_);
        ShortcutEndToEnd::TearDown();
    }

    // The process that made a window, as the server knows it.
    long processOf(Window window) const { return platform::xClientProcess(display_, window).value_or(0); }

    QString interruptFile() const { return QString::fromStdString(dir_.file("interrupted")); }

    // Starts the emulator; false when it is not installed.
    bool startEmulator(const QString& name) {
        const Emulator& emulator = emulators().at(name);
        if (QStandardPaths::findExecutable(emulator.program).isEmpty()) return false;
        const QString here = qEnvironmentVariable("QUILLARIUM_SOURCE_DIR") + "/tests/clipboard/";
        const QString script = here + "terminal_program.sh";
        QStringList args = emulator.before;
        if (name == "putty") {
            // PuTTY is a client of a remote shell: a raw TCP server stands in
            // for it, and a Control+C would reach it as the byte 0x03.
            shell_.start("python3", {here + "raw_shell.py", interruptFile()});
            EXPECT_TRUE(shell_.waitForReadyRead(kCaptureCeilingMs));
            args << "-raw" << "-P" << QString(shell_.readLine()).trimmed() << "127.0.0.1";
        } else if (emulator.asOneString) {
            args << QString("sh %1 %2").arg(script, interruptFile());
        } else {
            args << "sh" << script << interruptFile();
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (GetParam().forwarded) {
            forwarder_ = std::make_unique<XForwarder>();
            EXPECT_FALSE(forwarder_->display().isEmpty());
            environment.insert("DISPLAY", forwarder_->display());
        }
        for (const QString& setting : emulator.environment) {
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        }
        terminal_.setProcessEnvironment(environment);
        terminal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        terminal_.start(emulator.program, args);
        return terminal_.waitForStarted();
    }

    // The emulator's top-level window, once it is on the screen: the
    // largest new one shown that has a class (GTK keeps a hidden 1x1
    // leader).
    QString waitForWindow() {
        Window found = 0;
        (void)QTest::qWaitFor(
            [&] {
                unsigned largest = 0;
                for (Window window : topLevelWindows(display_)) {
                    XWindowAttributes attributes{};
                    XClassHint hint{};
                    if (before_.count(window) || !XGetWindowAttributes(display_, window, &attributes) ||
                        attributes.map_state != IsViewable || !XGetClassHint(display_, window, &hint)) {
                        continue;
                    }
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                    const unsigned area = unsigned(attributes.width) * unsigned(attributes.height);
                    if (area > largest && area > 100) {
                        largest = area;
                        found = window;
                    }
                }
                return found != 0;
            },
            60000);
        return found ? QString::number(found) : QString();
    }

    // A double click in the middle of the window selects one row of the
    // program's screen once it is drawn; the terminal then owns PRIMARY.
    QString selectARow(const QString& window) {
        QString selection;
        const bool selected = QTest::qWaitFor(
            [&] {
                QProcess geometry;
                geometry.start("xdotool", {"getwindowgeometry", "--shell", window});
                geometry.waitForFinished(5000);
                QMap<QString, int> values;
                for (const QString& line : QString(geometry.readAllStandardOutput()).split('\n')) {
                    values[line.section('=', 0, 0)] = line.section('=', 1).toInt();
                }
                const int x = values["X"] + values["WIDTH"] / 2, y = values["Y"] + values["HEIGHT"] * 3 / 5;
                run("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "--repeat", "2",
                                "--delay", "60", "1"});
                return QTest::qWaitFor(
                    [&] {
                        selection = QGuiApplication::clipboard()->text(QClipboard::Selection);
                        return QRegularExpression("^q+$").match(selection).hasMatch();
                    },
                    1000);
            },
            60000);
        return selected ? selection : QString();
    }

    Display* display_ = XOpenDisplay(nullptr);
    std::set<Window> before_;
    TempDir dir_;
    QProcess terminal_;
    QProcess shell_;
    std::unique_ptr<XForwarder> forwarder_;
};

TEST_P(TerminalShortcut, SendsNoInterruptAndCapturesItsSelection) {
    const QString name = QString::fromStdString(GetParam().emulator);
    QString expected;
    QString window;
    if (name.startsWith("stand-in ")) {
        const std::string mode = name.section(' ', 1).toStdString();
        terminal_.start(qEnvironmentVariable("QUILLARIUM_BUILD_DIR") + "/tests/clipboard/stand_in_terminal",
                        {QString::fromStdString(mode), interruptFile()});
        ASSERT_TRUE(terminal_.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminal_.readAllStandardOutput().contains("ready"); },
                                    kCaptureCeilingMs));
        window = waitForWindow();
        const std::string text = selectionText(mode);
        expected = mode == "string" ? QString::fromLatin1(text.data(), qsizetype(text.size()))
                                    : QString::fromStdString(text);  // each byte not UTF-8 as U+FFFD
    } else {
        if (!startEmulator(name)) GTEST_SKIP() << name.toStdString() << " is not installed";
        window = waitForWindow();
        // An emulator that cannot be driven under this X server (it does
        // not come up, crashes, or takes no selection) says nothing about
        // capture: its row is skipped, saying why.
        if (window.isEmpty()) GTEST_SKIP() << "no window came up";
    }
    ASSERT_FALSE(window.isEmpty());
    if (GetParam().customClass) {
        ASSERT_TRUE(run("xdotool", {"set_window", "--classname", "scratch", "--class", "Scratchpad", window}));
    }
    startHelper();
    run("xdotool", {"windowfocus", "--sync", window});
    if (expected.isEmpty()) {
        if (!QTest::qWaitFor([&] { return QFile::exists(interruptFile() + ".drawn"); }, 60000)) {
            GTEST_SKIP() << "the program in it did not draw its screen";
        }
        expected = selectARow(window);
        if (expected.isEmpty()) GTEST_SKIP() << "a double click selected nothing in it";
    }

    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1 || err_.contains("Nothing was copied"); },
                                kCaptureCeilingMs));
    EXPECT_EQ(noteAdded.count, 1) << err_.constData();
    const QStringList notes = newNotes();
    EXPECT_TRUE(notes == QStringList{expected})
        << "note: " << notes.value(0).left(60).toStdString() << "\nselection: " << expected.left(60).toStdString();
    EXPECT_FALSE(out_.contains("Sent cmd C"));
    // The bytes that were not UTF-8 are said once, as for a copy.
    const bool notUtf8 = name == "stand-in latin1";
    EXPECT_EQ(err_.count("not all UTF-8"), notUtf8 ? 1 : 0) << err_.constData();
    EXPECT_EQ(err_.contains("2 bytes were replaced by U+FFFD"), notUtf8) << err_.constData();
    QTest::qWait(500);  // an interrupt would have been written by now
    EXPECT_FALSE(QFile::exists(interruptFile())) << "the terminal's program got SIGINT";
}

std::vector<TerminalCase> cases() {
    std::vector<TerminalCase> rows;
    for (const auto& [name, emulator] : emulators()) {
        rows.push_back({name.toStdString(), false});
        rows.push_back({name.toStdString(), true});
    }
    rows.push_back({"stand-in string", true});
    rows.push_back({"stand-in latin1", true});
    rows.push_back({"stand-in incr", true});
    // No terminal, by class or by process: only its host name, another
    // machine's, says that a Control+C may reach a program it cannot see.
    rows.push_back({"stand-in elsewhere", false});
    // The server names the forwarder, not the terminal, for its connection,
    // and its class is one no list knows.
    rows.push_back({"xterm", true, true});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Emulators, TerminalShortcut, ::testing::ValuesIn(cases()), [](const auto& info) {
    QString name = QString::fromStdString(info.param.emulator) + (info.param.customClass ? "_CustomClass" : "_OwnClass") +
                   (info.param.forwarded ? "_Forwarded" : "");
    return name.replace(QRegularExpression("[^A-Za-z0-9_]"), "_").toStdString();
});

// A GUI editor whose connection comes through a forwarder cannot be looked
// at from here any more than a terminal can: it gets no keystroke, and its
// selection is what it holds in PRIMARY.
TEST_F(ShortcutEndToEnd, ForwardedEditorGivesItsSelectionWithoutAKeystroke) {
    XForwarder forwarder;
    ASSERT_FALSE(forwarder.display().isEmpty());
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", forwarder.display());
    window.setProcessEnvironment(environment);
    window.start("/usr/bin/python3", {qEnvironmentVariable("QUILLARIUM_SOURCE_DIR") +
                                          "/tests/clipboard/toolkit_windows/gtk_entry.py",
                                      "selected far away"});
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.readAllStandardOutput().contains("ready"); }, kCaptureCeilingMs))
        << window.readAllStandardError().constData();
    startHelper();
    ASSERT_TRUE(run("xdotool", {"search", "--sync", "--name", "quillarium-gtk-entry", "windowfocus", "--sync"}));
    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs)) << err_.constData();
    EXPECT_EQ(newNotes(), QStringList{"selected far away"});
    EXPECT_FALSE(out_.contains("Sent cmd C"));
    window.kill();
    window.waitForFinished();
}

}  // namespace
