// Start-up: the published version, single instance, and the settings that
// reach the helper through the file or the notification.
#include "settings/shared_settings.h"
#include "tests/clipboard/helper_fixture.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QTest>

namespace {

using testsupport::HelperFixture;

// Parent folders are made first because QFile::open does not create them. A failed ASSERT here
// returns only from this helper, so the calling test goes on.
void writeInfoPlist(const std::string& bundle, const char* version, const char* shortVersion) {
    QDir().mkpath(QString::fromStdString(bundle + "/Contents"));
    QFile file(QString::fromStdString(bundle + "/Contents/Info.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The arguments go in swapped against the parameter list: %1 takes shortVersion and %2 takes
    // version, so "2.4.1", "2.4" gives CFBundleVersion 2.4.1 and a short version of 2.4.
    file.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                       "\t<key>CFBundleShortVersionString</key>\n\t<string>%1</string>\n"
                       "\t<key>CFBundleVersion</key>\n\t<string>%2</string>\n</dict>\n</plist>\n")
                   .arg(shortVersion, version)
                   .toUtf8());
}

class StartUp : public HelperFixture {};

// The published version always names the helper that runs: one that exits
// because another runs leaves it alone, whichever started first.
TEST_F(StartUp, PublishesTheBundleVersionOnlyOnceTheBusNameIsItsOwn) {
    testsupport::TempDir dir;
    const std::string bundle = dir.file("QuillariumClipboard.app");
    writeInfoPlist(bundle, "2.4.1", "2.4");
    bundlePath = QString::fromStdString(bundle);
    // Differs from both versions in the bundle, so an overwrite by the launch that gives up would
    // show.
    platform::openSharedSuite()->setString("clipboardAppVersion", "0.9.0");
    workspace.running.insert("com.marlowfen.QuillariumClipboard");
    delegate = std::make_unique<clipboard::AppDelegate>(services());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(delegate->applicationDidFinishLaunching());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(SharedSettings::clipboardAppVersion(), QString("0.9.0")) << "the running helper's";

    // With no other helper listed, the same bundle now gets published: 2.4.1, from
    // CFBundleVersion, not the short 2.4.
    workspace.running.clear();
    start();
    EXPECT_EQ(SharedSettings::clipboardAppVersion(), QString("2.4.1"));
    // The set was emptied just above, so the identifier can only be there because this start put
    // it back.
    EXPECT_TRUE(workspace.running.contains("com.marlowfen.QuillariumClipboard"));
}

TEST_F(StartUp, BundleWithoutAVersionLeavesThePublishedOneAlone) {
    platform::openSharedSuite()->setString("clipboardAppVersion", "1.0.0");
    start();  // the fixture's bundle path does not exist
    EXPECT_EQ(SharedSettings::clipboardAppVersion(), QString("1.0.0"));
}

TEST_F(StartUp, SecondHelperExitsAtOnceWithoutWatchingOrGrabbing) {
    // With the shortcut on, zero registrations below come from the early exit and not from a
    // setting that is off.
    setBool("customShortcutEnabled", true);
    workspace.running.insert("com.marlowfen.QuillariumClipboard");
    delegate = std::make_unique<clipboard::AppDelegate>(services());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(delegate->applicationDidFinishLaunching());
    // The whole captured text is compared, so one more line on stderr during the launch fails this
    // too.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[QuillariumClipboard] INFO: Clipboard helper already running\n");
    EXPECT_EQ(hotKeys.registrations, 0);
    EXPECT_EQ(timers.pendingCount(), 0);
    EXPECT_FALSE(delegate->overlay);
}

TEST_F(StartUp, StoredFalseTurnsDoubleCopyCaptureOffAbsentKeyMeansOn) {
    for (std::optional<bool> stored : {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
        SCOPED_TRACE(stored ? (*stored ? "true" : "false") : "absent");
        // Without this, the value stored in one round would still be there in the next, and the
        // absent case needs no key at all.
        QFile::remove(platform::sharedSuitePath());
        if (stored) setBool("systemClipboardEnabled", *stored);
        restart();
        pasteboard.copy("twice");
        advance(0.3);
        pasteboard.copy("twice");
        advance(0.3);
        // The rounds expect 1, 1 and 0 notes, so restart() must leave none from the round before:
        // a leftover would make the second round count 2.
        EXPECT_EQ(fakeStore.notes.size(), stored.value_or(true) ? 1u : 0u);
    }
}

TEST_F(StartUp, SettingsFileChangeReachesTheHotKeyWithoutANotification) {
    start();
    EXPECT_TRUE(hotKeys.live.empty());
    setBool("customShortcutEnabled", true);
    // qWaitFor keeps the event loop running while it waits, which a file watcher needs to deliver
    // its change; 3000 ms is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hotKeys.live.size() == 1; }, 3000));
    setBool("customShortcutEnabled", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hotKeys.live.empty(); }, 3000));
}

}  // namespace
