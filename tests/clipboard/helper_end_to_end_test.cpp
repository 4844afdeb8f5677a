// The real helper under Xvfb on a private session bus: copies made by
// another program (xclip) and the custom shortcut pressed with xdotool.
#include "platform/shared_suite.h"
#include "clipboard/capture_spool.h"
#include "tests/clipboard/helper_process.h"

#include <QApplication>
#include <QLineEdit>
#include <sqlite3.h>
#include "tests/support/mute_clipboard_owner.h"

namespace {

using namespace testsupport;

// How long a capture may take to reach the store on a loaded machine running
// the sanitizer build: an outer bound, not a speed.
constexpr int kCaptureCeilingMs = 20000;

class HelperEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        helper_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keepOutput(helper_, out_, true);
        helper_.start(helperExecutable(), {});
        ASSERT_TRUE(helper_.waitForStarted());
        ASSERT_TRUE(helperStarted(helper_, out_, kCaptureCeilingMs));
        before_ = noteBodies();
    }
    // Runs before the helper starts.
    virtual void prepare() {}

    void TearDown() override {
        copier_.reset();
        helper_.terminate();
        helper_.waitForFinished(5000);
    }

    void copy(const QString& text) { copier_->copy(text); }

    QStringList newNotes() const { return noteBodies().mid(0, noteBodies().size() - before_.size()); }

    QProcess helper_;
    QByteArray out_;
    QStringList before_;
    std::unique_ptr<ClipboardCopier> copier_ = std::make_unique<ClipboardCopier>();
};

TEST_F(HelperEndToEnd, CopyingTheSameTextTwiceQuicklyMakesOneNote) {
    NoteAddedCounter noteAdded;
    copy("    first line\n      second line");
    QTest::qWait(300);
    copy("    first line\n      second line");
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"first line\n  second line"});
    EXPECT_EQ(noteAdded.lastObject, "test");
    QTest::qWait(1000);
    EXPECT_EQ(noteAdded.count, 1) << "captured once";
}

TEST_F(HelperEndToEnd, OneCopyOrTwoCopiesFarApartMakeNoNote) {
    NoteAddedCounter noteAdded;
    copy("only once");
    QTest::qWait(1500);
    copy("far apart");
    QTest::qWait(1500);
    copy("far apart");
    QTest::qWait(1500);
    EXPECT_EQ(noteAdded.count, 0);
    EXPECT_TRUE(newNotes().isEmpty());
}

TEST_F(HelperEndToEnd, AMuteClipboardOwnerDoesNotDelayTheNextDoubleCopy) {
    NoteAddedCounter noteAdded;
    {
        MuteClipboardOwner mute;
        QTest::qWait(500);  // the helper's reads of it go unanswered
        copy("after the mute owner");
    }
    QTest::qWait(300);
    copy("after the mute owner");
    // Held up behind the mute owner's read, the watcher would see both copies
    // as one change once that read gives up, and no note would come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"after the mute owner"});
}

// Another process holds the store's write lock for 8 s across a double
// copy: the capture waits on disk meanwhile and lands once the lock is free.
TEST_F(HelperEndToEnd, ACaptureOutlastsAWriterHoldingTheStoreLock) {
    NoteAddedCounter noteAdded;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(noteStorePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    copy("saved after the lock");
    QTest::qWait(300);
    copy("saved after the lock");
    const clipboard::CaptureSpool spool(clipboard::CaptureSpool::defaultFolder());
    EXPECT_TRUE(QTest::qWaitFor([&] { return spool.pending().size() == 1; }, kCaptureCeilingMs))
        << "detected while locked";
    QTest::qWait(7500);
    EXPECT_EQ(noteAdded.count, 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"saved after the lock"});
    EXPECT_TRUE(spool.pending().empty());
}

class HelperWithShortcut : public HelperEndToEnd {
protected:
    void prepare() override { platform::openSharedSuite()->setBool("customShortcutEnabled", true); }
    void TearDown() override {
        HelperEndToEnd::TearDown();
        platform::openSharedSuite()->setBool("customShortcutEnabled", false);
    }
};

TEST_F(HelperWithShortcut, CustomShortcutCopiesTheSelectionOfTheFocusedWindow) {
    QLineEdit edit;
    edit.setText("selected by the shortcut");
    edit.selectAll();
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));

    NoteAddedCounter noteAdded;
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+shift+c"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"selected by the shortcut"});
    // The toast came and went without taking the focus.
    EXPECT_TRUE(edit.isActiveWindow());
    QTest::qWait(1200);
    EXPECT_EQ(noteAdded.count, 1);
}

TEST_F(HelperEndToEnd, SecondHelperExitsAtOnce) {
    QProcess second;
    second.start(helperExecutable(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString(second.readAllStandardError()).contains("Clipboard helper already running"));
    EXPECT_EQ(platform::DBusWorkspace::instance().processIdentifier(kHelperId), helper_.processId());
}

}  // namespace
