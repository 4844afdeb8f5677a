// The custom shortcut through the real helper under Xvfb: keys held down,
// non-Latin layouts, other toolkits, hand-edited shortcuts.
#include "app/preferences/shortcut_recorder.h"
#include "platform/key_grab_probe.h"
#include "platform/keymap.h"
#include "settings/shared_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTimer>
// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include "tests/clipboard/shortcut_fixture.h"
#include "tests/support/late_clipboard_owner.h"

namespace {

using namespace testsupport;

struct HoldCase {
    const char* name;
    int holdMs;
    bool doublePress;
    int notes;
};

class HeldShortcut : public ShortcutEndToEnd, public ::testing::WithParamInterface<HoldCase> {};

// However long the keys are held (they autorepeat all the while) it is one
// press. The copy keystroke waits until the user has let go: sent earlier it
// would go into the helper's own grab and release the user's Control. With
// double press on, the one press only arms.
TEST_P(HeldShortcut, IsOnePressThatCopiesOnceTheKeysAreUp) {
    const HoldCase& c = GetParam();
    startHelper(c.doublePress);
    QGuiApplication::clipboard()->setText("copied before");
    QLineEdit edit;
    showSelectedText(edit, "held for a while");
    NoteAddedCounter noteAdded;
    keyboard_.controlShift(true);
    keyboard_.key(kKeycodeC, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return out_.contains("Press "); }, kCaptureCeilingMs));
    QTest::qWait(c.holdMs);
    EXPECT_FALSE(out_.contains("Sent cmd C")) << "sent while the shortcut was held";
    keyboard_.key(kKeycodeC, false);
    QTest::qWait(300);
    EXPECT_FALSE(out_.contains("Sent cmd C")) << "sent while Control and Shift were held";
    keyboard_.controlShift(false);
    if (c.notes == 1) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
        EXPECT_EQ(newNotes(), QStringList{"held for a while"});
    }
    QTest::qWait(1500);  // and nothing more comes
    EXPECT_EQ(noteAdded.count, c.notes);
    EXPECT_EQ(out_.count("Press "), 1) << out_.constData();
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldShortcut,
                         ::testing::Values(HoldCase{"OnePointFiveSeconds", 1500, false, 1},
                                           HoldCase{"ThreeSeconds", 3000, false, 1},
                                           HoldCase{"SixSeconds", 6000, false, 1},
                                           HoldCase{"DoublePressOnlyArms", 1500, true, 0}),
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
    if (GetParam().copies) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
        EXPECT_EQ(newNotes(), QStringList{"выбор and choice"});
    } else {
        // Nothing can copy the selection; the older clipboard text is not it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return err_.contains("Nothing was copied"); }, kCaptureCeilingMs));
        EXPECT_EQ(noteAdded.count, 0);
    }
    EXPECT_EQ(out_.contains("Sent cmd C\n"), GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShortcutInLayout,
                         ::testing::Values(LayoutCase{"RussianActiveUsSecond", "ru,us", 0, true},
                                           LayoutCase{"UsFirstRussianActive", "us,ru", 1, true},
                                           LayoutCase{"OnlyRussianCapturesNothing", "ru", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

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

struct RefusedCase {
    const char* name;
    SRShortcutKey stored;  // as a hand-edited suite holds it
    unsigned keycode;
    bool shift;
    const char* typed;
};

class RefusedShortcut : public ShortcutEndToEnd, public ::testing::WithParamInterface<RefusedCase> {};

// Only a hand-edited suite holds a shortcut without Control, Option or
// Command: grabbing it would take the key, or the capital letter, from
// every application. It is not grabbed, said once, and typing it types.
TEST_P(RefusedShortcut, IsNotGrabbedAndTypesAsBefore) {
    const RefusedCase& c = GetParam();
    SharedSettings::setCustomShortcutKey(c.stored);
    startHelper();
    EXPECT_TRUE(QTest::qWaitFor([&] { return err_.contains("it is not registered"); }, kCaptureCeilingMs))
        << err_.constData();
    QLineEdit edit;
    showSelectedText(edit, "");
    if (c.shift) keyboard_.key(50, true);
    keyboard_.key(c.keycode, true);
    keyboard_.key(c.keycode, false);
    if (c.shift) keyboard_.key(50, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.text() == c.typed; }, kCaptureCeilingMs)) << edit.text().toStdString();
    EXPECT_EQ(out_.count("Press "), 0);
    // A settings change does not say it again.
    platform::DBusNotificationCenter::instance().post(platform::kPreferencesChangedNotification, "test");
    QTest::qWait(500);
    EXPECT_EQ(err_.count("it is not registered"), 1);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, RefusedShortcut,
                         ::testing::Values(RefusedCase{"NoModifier", {0, 0, "a", "a"}, kKeycodeA, false, "a"},
                                           RefusedCase{"ShiftAlone", {8, 0x20000, "c", "C"}, kKeycodeC, true, "C"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An application slowed by load takes the clipboard 0.6 s after the
// keystroke: it is waited for, and its copy captured.
class SlowCopyEdit : public QLineEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QTimer::singleShot(600, this, [this] { QGuiApplication::clipboard()->setText(selectedText()); });
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

TEST_F(ShortcutEndToEnd, ASlowApplicationIsWaitedFor) {
    startHelper();
    QGuiApplication::clipboard()->setText("copied before");
    SlowCopyEdit edit;
    showSelectedText(edit, "copied slowly");
    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1 || err_.contains("Nothing was copied"); },
                                kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"copied slowly"});
    EXPECT_FALSE(err_.contains("Nothing was copied"));
}

struct RecordCase {
    const char* name;
    const char* layout;
    std::vector<unsigned> keys;  // pressed in this order, released the other way
    std::optional<SRShortcutKey> recorded;
    const char* shown;  // what the recorder says afterwards
};

// Shows the recorder and clicks it, as the user starts recording.
void listenIn(Recorder& recorder) {
    recorder.show();
    recorder.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&recorder));
    QTest::mouseClick(&recorder, Qt::LeftButton);
}

class RecordedShortcut : public ShortcutEndToEnd, public ::testing::WithParamInterface<RecordCase> {};

constexpr unsigned kKeycodeControl = 37, kKeycodeAltGr = 108, kKeycodeSuper = 133;

// Real keys into the preferences' recorder, as the X server translates
// them. AltGr is not dropped: a combination typed with it would be stored,
// and grabbed, as plain Ctrl+C. Ctrl+C itself is the keystroke the helper
// sends to copy. What is taken works through the helper.
TEST_P(RecordedShortcut, RefusesTheCopyKeystrokeAndWhatCannotBeStored) {
    const RecordCase& c = GetParam();
    ScopedLayouts layouts(c.layout);
    ASSERT_TRUE(layouts.ok());
    Recorder recorder;
    listenIn(recorder);
    ASSERT_TRUE(recorder.isRecording());
    for (unsigned key : c.keys) keyboard_.key(key, true);
    for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key) keyboard_.key(*key, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.displayText() == c.shown; }, kCaptureCeilingMs))
        << recorder.displayText().toStdString();
    if (!c.recorded) {
        EXPECT_TRUE(recorder.isRecording()) << "still waiting for a usable combination";
        EXPECT_FALSE(recorder.objectValue());
        return;
    }
    ASSERT_TRUE(recorder.objectValue());
    const SRShortcutKey key = SRShortcutKey::fromShortcut(*recorder.objectValue());
    EXPECT_EQ(key.keyCode, c.recorded->keyCode);
    EXPECT_EQ(key.modifierFlags, c.recorded->modifierFlags);
    SharedSettings::setCustomShortcutKey(key);
    recorder.hide();
    startHelper();
    QLineEdit edit;
    showSelectedText(edit, "recorded and pressed");
    NoteAddedCounter noteAdded;
    for (unsigned k : c.keys) keyboard_.key(k, true);
    for (auto k = c.keys.rbegin(); k != c.keys.rend(); ++k) keyboard_.key(*k, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"recorded and pressed"});
    EXPECT_EQ(out_.count("Press "), 1) << "its own keystroke is no press";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RecordedShortcut,
    ::testing::Values(
        RecordCase{"AltGrC", "de", {kKeycodeAltGr, kKeycodeC}, std::nullopt, "AltGr cannot be used"},
        RecordCase{"CtrlAltGrCOnGerman", "de", {kKeycodeControl, kKeycodeAltGr, kKeycodeC}, std::nullopt,
                   "AltGr cannot be used"},
        RecordCase{"PlainCtrlC", "us", {kKeycodeControl, kKeycodeC}, std::nullopt, "Ctrl+C is the copy key"},
        RecordCase{"PlainCtrlCOnGerman", "de", {kKeycodeControl, kKeycodeC}, std::nullopt, "Ctrl+C is the copy key"},
        // The key of "j" on Dvorak is the US layout's "c".
        RecordCase{"CtrlJOnDvorak", "us(dvorak)", {kKeycodeControl, kKeycodeC}, std::nullopt,
                   "Ctrl+C is the copy key"},
        RecordCase{"SuperC", "us", {kKeycodeSuper, kKeycodeC}, SRShortcutKey{8, platform::kModifierFlagControl, "c", "C"},
                   "Super+C"}),
    [](const auto& info) { return std::string(info.param.name); });

// A record of Ctrl+C from before it was refused: grabbing it would swallow
// every Ctrl+C of the desktop, and the helper's own keystroke would come
// back to it as a press, again and again. It is not grabbed, said once, and
// Ctrl+C copies as before.
TEST_F(ShortcutEndToEnd, StoredCopyKeystrokeIsNotGrabbed) {
    SharedSettings::setCustomShortcutKey({8, platform::kModifierFlagCommand, "c", "C"});
    startHelper();
    EXPECT_TRUE(QTest::qWaitFor([&] { return err_.contains("it is not registered"); }, kCaptureCeilingMs));
    QLineEdit edit;
    showSelectedText(edit, "copied by the editor");
    keyboard_.key(kKeycodeControl, true);
    keyboard_.key(kKeycodeC, true);
    keyboard_.key(kKeycodeC, false);
    keyboard_.key(kKeycodeControl, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == "copied by the editor"; },
                                kCaptureCeilingMs));
    platform::DBusNotificationCenter::instance().post(platform::kPreferencesChangedNotification, "test");
    QTest::qWait(500);
    EXPECT_EQ(out_.count("Press "), 0);
    EXPECT_EQ(err_.count("it is not registered"), 1) << err_.constData();
}

// The recorder takes the keys the user types, also the combination the
// helper holds now: its grab must not turn them into a capture whose Ctrl+C
// lands in the recorder.
TEST_F(ShortcutEndToEnd, RecordingWhileTheShortcutIsActiveGetsTheKeys) {
    startHelper();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return platform::probeKeyGrab(kKeycodeC, ControlMask | ShiftMask) == platform::KeyGrabProbe::Taken; },
        kCaptureCeilingMs));
    Recorder recorder;
    listenIn(recorder);
    ASSERT_TRUE(recorder.isRecording());
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.objectValue().has_value(); }, kCaptureCeilingMs))
        << recorder.displayText().toStdString();
    EXPECT_EQ(recorder.displayText(), "Ctrl+Shift+C");
    EXPECT_FALSE(recorder.isRecording());
    QTest::qWait(500);
    EXPECT_EQ(out_.count("Press "), 0) << out_.constData();
    // Done recording, the shortcut is the helper's again.
    recorder.hide();
    QLineEdit edit;
    showSelectedText(edit, "after recording");
    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
}

// Ctrl+I recorded on a US layout. On Dvorak that key types "c": the grab is
// let go, so the user's Ctrl+C copies in the focused window; back on the US
// layout it is taken again and captures, with no restart.
TEST_F(ShortcutEndToEnd, ALayoutMakingTheShortcutTheCopyKeystrokeLetsTheCopyThrough) {
    constexpr unsigned kKeycodeI = 31;
    const auto held = [] { return platform::probeKeyGrab(kKeycodeI, ControlMask) == platform::KeyGrabProbe::Taken; };
    SharedSettings::setCustomShortcutKey({34, platform::kModifierFlagCommand, "i", "I"});
    startHelper();
    ASSERT_TRUE(QTest::qWaitFor(held, kCaptureCeilingMs));
    QGuiApplication::clipboard()->setText("copied before");
    {
        ScopedLayouts dvorak("us(dvorak)");
        ASSERT_TRUE(dvorak.ok());
        QLineEdit edit;
        showSelectedText(edit, "copied on dvorak");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !held(); }, kCaptureCeilingMs)) << "still grabbed";
        keyboard_.key(kKeycodeControl, true);
        keyboard_.key(kKeycodeI, true);
        keyboard_.key(kKeycodeI, false);
        keyboard_.key(kKeycodeControl, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == "copied on dvorak"; },
                                    kCaptureCeilingMs))
            << "the window did not copy";
    }
    ASSERT_TRUE(QTest::qWaitFor(held, kCaptureCeilingMs)) << "not grabbed again";
    QLineEdit edit;
    showSelectedText(edit, "captured back on us");
    NoteAddedCounter noteAdded;
    keyboard_.key(kKeycodeControl, true);
    keyboard_.key(kKeycodeI, true);
    keyboard_.key(kKeycodeI, false);
    keyboard_.key(kKeycodeControl, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"captured back on us"});
}

// The focused application takes the clipboard as the copy keystroke comes
// and answers 0.3 s late, every time: it is waited for, not asked again
// and given up on.
TEST_F(ShortcutEndToEnd, AnOwnerAnsweringLateIsWaitedFor) {
    startHelper();
    QLineEdit edit;
    showSelectedText(edit, "");  // nothing selected: the line edit copies nothing itself
    LateClipboardOwner owner(300);
    NoteAddedCounter noteAdded;
    keyboard_.pressShortcut();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (!owner.taken() && out_.contains("Sent cmd C")) owner.take("answered late");
            owner.serve();
            return noteAdded.count == 1;
        },
        kCaptureCeilingMs))
        << "answered " << owner.answered << " requests";
    EXPECT_EQ(newNotes(), QStringList{"answered late"});
}

}  // namespace
