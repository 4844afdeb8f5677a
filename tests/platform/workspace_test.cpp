#include "platform/workspace.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using platform::DBusWorkspace;

pid_t getppid_of(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    // "pid (name) state ppid ...": the name may hold spaces, so read after ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields[1].toLongLong()) : -1;
}

bool waitFor(const std::function<bool()>& pred) {
    QDeadlineTimer deadline(5000);
    while (!pred() && !deadline.hasExpired()) QThread::msleep(20);
    return pred();
}

// A bundle X.app whose executable is the bus-name holder, running as the
// given bundle identifier.
QString makeHolderBundle(const std::string& dir, const QString& name, const QString& identifier) {
    const QString bundle = QString::fromStdString(dir) + "/" + name + ".app";
    QDir().mkpath(bundle + "/Contents/MacOS");
    QFile plist(bundle + "/Contents/Info.plist");
    EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleIdentifier</key><string>%1</string></dict></plist>\n")
                    .arg(identifier)
                    .toUtf8());
    plist.close();
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUILL_BUS_NAME_HOLDER), bundle + "/Contents/MacOS/" + name));
    return bundle;
}

TEST(WorkspaceTest, ExecutableOfABundle) {
    EXPECT_EQ(platform::bundleExecutablePath("/a/b/QuillariumClipboard.app"),
              "/a/b/QuillariumClipboard.app/Contents/MacOS/QuillariumClipboard");
    EXPECT_EQ(platform::bundleExecutablePath("/a/My Helper.app/"), "/a/My Helper.app/Contents/MacOS/My Helper");
}

// Launch a bundle, find it running with its process id, keep a second copy
// out, kill it, and see the name free again for a replacement.
TEST(WorkspaceTest, LaunchFindKillAndRelaunch) {
    testsupport::TempDir dir;
    const QString identifier = "com.marlowfen.QuillariumTestHolder";
    const QString bundle = makeHolderBundle(dir.path(), "Holder", identifier);
    auto& workspace = DBusWorkspace::instance();

    EXPECT_FALSE(workspace.isRunning(identifier));
    EXPECT_EQ(workspace.processIdentifier(identifier), std::nullopt);
    EXPECT_FALSE(workspace.forceTerminate(identifier));

    ASSERT_TRUE(workspace.launchApplication(bundle));
    ASSERT_TRUE(waitFor([&] { return workspace.isRunning(identifier); }));
    const auto pid = workspace.processIdentifier(identifier);
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(QFile::symLinkTarget(QString("/proc/%1/exe").arg(*pid)), bundle + "/Contents/MacOS/Holder");
    // Detached: not our child, in a session of its own, started in the
    // bundle's folder.
    EXPECT_NE(getppid_of(*pid), getpid());
    EXPECT_NE(getsid(static_cast<pid_t>(*pid)), getsid(0));
    EXPECT_EQ(QFile::symLinkTarget(QString("/proc/%1/cwd").arg(*pid)), QString::fromStdString(dir.path()));

    // Single instance: the name is taken, for this process and for a copy.
    EXPECT_FALSE(workspace.claimBundleIdentifier(identifier));
    EXPECT_EQ(QProcess::execute(bundle + "/Contents/MacOS/Holder", {}), 3);

    EXPECT_TRUE(workspace.forceTerminate(identifier));
    EXPECT_FALSE(workspace.isRunning(identifier));
    // Gone, or a zombie waiting for its parent: either way no program any more.
    EXPECT_TRUE(QFile::symLinkTarget(QString("/proc/%1/exe").arg(*pid)).isEmpty());

    ASSERT_TRUE(workspace.launchApplication(bundle));
    ASSERT_TRUE(waitFor([&] { return workspace.isRunning(identifier); }));
    EXPECT_NE(workspace.processIdentifier(identifier), pid);
    EXPECT_TRUE(workspace.forceTerminate(identifier));
}

TEST(WorkspaceTest, ClaimingAFreeNameMakesThisProcessTheRunningOne) {
    auto& workspace = DBusWorkspace::instance();
    const QString identifier = "com.marlowfen.QuillariumTestSelf";
    ASSERT_TRUE(workspace.claimBundleIdentifier(identifier));
    EXPECT_TRUE(workspace.isRunning(identifier));
    EXPECT_EQ(workspace.processIdentifier(identifier), QCoreApplication::applicationPid());
}

TEST(WorkspaceTest, LaunchOfAMissingBundleFails) {
    EXPECT_FALSE(DBusWorkspace::instance().launchApplication("/nonexistent/Nothing.app"));
}

}  // namespace
