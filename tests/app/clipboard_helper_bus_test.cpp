// The supervision against a real session bus: a stand-in program owns the
// clipboard helper's bus name with an old published version, and is
// replaced by the one in the bundle.
#include "app/shell/clipboard_helper_supervision.h"
#include "platform/shared_suite.h"
#include "platform/workspace.h"
#include "tests/support/temp_dir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired()) QThread::msleep(20);
    return condition();
}

// Quillarium.app with the stand-in as its clipboard helper, version 1.0.0.
QString makeMainBundle(const std::string& dir) {
    const QString main = QString::fromStdString(dir) + "/Quillarium.app";
    const QString helper = clipboardHelperPath(main);
    QDir().mkpath(helper + "/Contents/MacOS");
    QFile plist(helper + "/Contents/Info.plist");
    EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleIdentifier</key><string>%1</string>"
                        "<key>CFBundleVersion</key><string>1.0.0</string></dict></plist>\n")
                    .arg(kClipboardHelperBundleIdentifier)
                    .toUtf8());
    plist.close();
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUILL_BUS_NAME_HOLDER), helper + "/Contents/MacOS/QuillariumClipboard"));
    return main;
}

TEST(ClipboardHelperBusTest, OutdatedHelperIsKilledAndTheBundledOneStarted) {
    testsupport::TempDir dir;
    const QString main = makeMainBundle(dir.path());
    auto& workspace = platform::DBusWorkspace::instance();
    ClipboardHelperSupervision supervision = defaultClipboardHelperSupervision();
    supervision.mainBundlePath = main;

    // Nothing runs: the bundled helper is started.
    launchClipboardHelper(supervision);
    ASSERT_TRUE(waitFor([&] { return workspace.isRunning(kClipboardHelperBundleIdentifier); }));
    const auto first = workspace.processIdentifier(kClipboardHelperBundleIdentifier);
    ASSERT_TRUE(first);

    // It published an older version than the bundle's: replaced.
    platform::openSharedSuite()->setString("clipboardAppVersion", "0.9.0");
    launchClipboardHelper(supervision);
    ASSERT_TRUE(waitFor([&] {
        const auto now = workspace.processIdentifier(kClipboardHelperBundleIdentifier);
        return now && *now != *first;
    }));

    // Now the same version: kept.
    platform::openSharedSuite()->setString("clipboardAppVersion", "1.0.0");
    const auto second = workspace.processIdentifier(kClipboardHelperBundleIdentifier);
    launchClipboardHelper(supervision);
    QThread::msleep(200);
    EXPECT_EQ(workspace.processIdentifier(kClipboardHelperBundleIdentifier), second);

    workspace.forceTerminate(kClipboardHelperBundleIdentifier);
}

}  // namespace
