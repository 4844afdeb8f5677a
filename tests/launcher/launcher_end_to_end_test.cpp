// The built launcher from the bundle in the build tree starts the built
// clipboard helper once; a second run finds it running.
#include "tests/clipboard/helper_process.h"

#include <QCoreApplication>

namespace {

using namespace testsupport;

struct LauncherRun {
    // Stays -1 when the launcher fails to start, times out or crashes, so none of these can pass
    // for status 0.
    int exitCode = -1;
    std::string log;
};

LauncherRun runLauncher() {
    QProcess launcher;
    launcher.start(launcherExecutable(), {});
    if (!launcher.waitForFinished(20000)) return {};
    return {launcher.exitStatus() == QProcess::NormalExit ? launcher.exitCode() : -1,
            launcher.readAllStandardError().toStdString()};
}

TEST(LauncherEndToEnd, StartsTheHelperOnceAndQuitsWithStatusZero) {
    auto& workspace = platform::DBusWorkspace::instance();
    // A helper already up would send the first run down the already-running branch.
    ASSERT_FALSE(workspace.isRunning(kHelperId));
    const std::string helperPath = (bundleDir() + "/Contents/Applications/QuillariumClipboard.app").toStdString();

    LauncherRun first = runLauncher();
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.log, "QuillariumHelper path: " + helperPath + "\nQuillariumHelper: Successfully launched " +
                             helperPath + "\n");
    // The launcher can end before the helper shows as running, so this polls; without a running
    // helper there would be no process id to compare below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.isRunning(kHelperId); }, 60000));
    const auto helperPid = workspace.processIdentifier(kHelperId);

    LauncherRun second = runLauncher();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.log,
              "QuillariumHelper path: " + helperPath + "\nQuillariumHelper: Clipboard helper already running\n");
    // Leaves time for a wrongly started second helper to come up; the unchanged process id then
    // shows that the first still holds the identifier.
    QTest::qWait(500);
    EXPECT_EQ(workspace.processIdentifier(kHelperId), helperPid);

    stopRunningHelper();
    EXPECT_FALSE(workspace.isRunning(kHelperId));
}

}  // namespace
