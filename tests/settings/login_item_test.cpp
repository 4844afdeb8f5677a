/*
 * Checks setLoginItemEnabled and isLoginItemEnabled against two backends. XdgAutostartLoginItems
 * works on real .desktop files in the autostart folder under XDG_CONFIG_HOME, which the tests
 * point at a temporary folder or a small mounted disk. FakeLoginItems hands out prepared job lists
 * and records the calls it gets. Results are judged by the next look-up, by the file left behind
 * and by the exact text on stderr, so a capture has to start before the call it is meant to
 * observe.
 */
#include "settings/login_item.h"
#include "platform/whole_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// One label serves as the bundle identifier in Info.plist, the stem of the .desktop file name and
// the Label of a job; the three must agree, case included.
const QString kHelper = "com.marlowfen.QuillariumHelper";

// Missing parent folders are made first and existing content is replaced. It returns void because
// ASSERT_TRUE can only be used in such a function.
void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A missing file reads as empty here, so tests that care about absence ask QFile::exists instead.
QByteArray readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A main bundle carrying the login launcher, under a folder whose name
// needs quoting in Exec.
class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = QString::fromStdString(dir.path()) + "/My \"Quill\" $apps 100%/Quillarium.app";
        writeText(bundle + "/Contents/Library/LoginItems/QuillariumHelper.app/Contents/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                  "<string>com.marlowfen.QuillariumHelper</string></dict></plist>");
    }
    QString entry() const { return QString::fromStdString(config.path()) + "/autostart/" + kHelper + ".desktop"; }

    testsupport::TempDir dir;
    testsupport::TempDir config;
    // The initializer reads config.path(), so this member has to stay declared after config.
    testsupport::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    QString bundle;
};

TEST_F(LoginItemTest, EnableLookUpDisableWithOneLogLineEach) {
    platform::XdgAutostartLoginItems items(bundle);
    EXPECT_FALSE(isLoginItemEnabled(kHelper, items));  // no autostart folder yet

    testing::internal::CaptureStderr();
    setLoginItemEnabled(true, items);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillarium: Login item set to true\n");
    EXPECT_TRUE(isLoginItemEnabled(kHelper, items));
    const QByteArray written = readText(entry());
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\nType=Application\n")) << written.constData();
    const QString exec = bundle + "/Contents/Library/LoginItems/QuillariumHelper.app/Contents/MacOS/QuillariumHelper";
    QString expectedExec = exec;
    // Two layers of escaping meet in Exec: quoting puts a backslash before a quote or dollar sign,
    // and the string value then doubles that backslash. A percent sign is doubled because a single
    // one starts a field code. So $apps 100% is expected in the file as \\$apps 100%%.
    expectedExec.replace("\"", "\\\\\"").replace("$", "\\\\$").replace("%", "%%");
    EXPECT_TRUE(written.contains(("\nExec=\"" + expectedExec + "\"\n").toUtf8())) << written.constData();

    // Already on: nothing is called and nothing logged.
    writeText(entry(), written + "# kept\n");
    // The added line is a marker: it survives only if the second enable leaves the file alone.
    testing::internal::CaptureStderr();
    setLoginItemEnabled(true, items);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(readText(entry()).endsWith("# kept\n"));

    testing::internal::CaptureStderr();
    setLoginItemEnabled(false, items);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillarium: Login item set to false\n");
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(isLoginItemEnabled(kHelper, items));

    testing::internal::CaptureStderr();
    setLoginItemEnabled(false, items);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LoginItemTest, HiddenEntryIsOffAndEnablingReplacesIt) {
    platform::XdgAutostartLoginItems items(bundle);
    // The spaces around the equals sign are deliberate: the key has to be recognised with them
    // too.
    writeText(entry(), "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden = true\n");
    EXPECT_FALSE(isLoginItemEnabled(kHelper, items));
    setLoginItemEnabled(true, items);
    EXPECT_TRUE(isLoginItemEnabled(kHelper, items));
    EXPECT_FALSE(readText(entry()).contains("Hidden"));
}

TEST_F(LoginItemTest, OnlyTheExactLabelCounts) {
    platform::XdgAutostartLoginItems items(bundle);
    // Two near misses, the label in lower case and the right file name with .bak behind it.
    // Neither entry is hidden, so only the name can rule them out.
    writeText(QString::fromStdString(config.path()) + "/autostart/com.marlowfen.quillariumhelper.desktop",
              "[Desktop Entry]\nExec=x\n");
    writeText(QString::fromStdString(config.path()) + "/autostart/com.marlowfen.QuillariumHelper.desktop.bak",
              "[Desktop Entry]\nExec=x\n");
    EXPECT_FALSE(isLoginItemEnabled(kHelper, items));
}

TEST_F(LoginItemTest, BundleWithoutTheLauncherFailsToEnable) {
    // Nothing was created at this path, so there is no launcher to point an entry at, although the
    // fixture's own bundle exists.
    platform::XdgAutostartLoginItems items(QString::fromStdString(dir.path()) + "/Other.app");
    testing::internal::CaptureStderr();
    setLoginItemEnabled(true, items);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillarium: Failed to update login item to true\n");
    EXPECT_FALSE(QFile::exists(entry()));
}

// The autostart folder on a disk that fills up or turns read-only: the
// entry on disk stays as it was, the failure is logged and told in words.
TEST(LoginItemDiskTest, AnEntryThatCannotBeWrittenOrRemovedStaysAsItWas) {
    testsupport::SmallDisk disk(256 * 1024);
    if (!disk.available()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.why();
    testsupport::TempDir dir;
    const QString bundle = QString::fromStdString(dir.path()) + "/Quillarium.app";
    // The bundle sits outside the small disk, so the faults below touch only the autostart folder.
    writeText(bundle + "/Contents/Library/LoginItems/QuillariumHelper.app/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
              "<string>com.marlowfen.QuillariumHelper</string></dict></plist>");
    testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", disk.path());
    const QString entry = QString::fromStdString(disk.path()) + "/autostart/" + kHelper + ".desktop";
    // A hidden entry reads as off yet is a file with content, so enabling really tries to write
    // and there is something to preserve.
    const QByteArray hidden = "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n";
    writeText(entry, hidden);
    std::vector<QString> told;
    platform::setWriteFailureHandler([&](const QString& error) { told.push_back(error); });
    platform::XdgAutostartLoginItems items(bundle);

    disk.fill();
    testing::internal::CaptureStderr();
    setLoginItemEnabled(true, items);
    // The second call tries again because the look-up still says off. Its failure is logged, but
    // the write error itself is reported only once, hence one ERROR line and two failure lines.
    setLoginItemEnabled(true, items);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Could not write \"" + entry.toStdString() + "\": disk full\n"
              "Quillarium: Failed to update login item to true\n"
              "Quillarium: Failed to update login item to true\n");
    EXPECT_EQ(told, std::vector<QString>{"Could not write \"" + entry + "\": disk full"});
    EXPECT_EQ(readText(entry), hidden);
    EXPECT_EQ(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{kHelper + ".desktop"});
    disk.release();
    // With room again the same call succeeds, and it leaves the enabled entry that the removal
    // below must fail to delete.
    setLoginItemEnabled(true, items);
    EXPECT_TRUE(isLoginItemEnabled(kHelper, items));

    told.clear();
    const QByteArray enabled = readText(entry);
    ASSERT_TRUE(disk.setReadOnly(true));
    setLoginItemEnabled(false, items);
    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_EQ(told, std::vector<QString>{"Could not remove \"" + entry + "\": read-only"});
    EXPECT_EQ(readText(entry), enabled);
    // The handler holds a reference to told, so it is taken out before that vector goes away.
    platform::setWriteFailureHandler({});
}

// The job-list walk over lists a fake hands out.
class FakeLoginItems final : public platform::LoginItems {
public:
    // The request is recorded even when it is refused, and jobs stays as the test set it.
    bool setLoginItemEnabled(const QString&, bool enabled) override {
        calls << enabled;
        return succeeds;
    }
    QVariant userLaunchJobs() override { return jobs; }
    QVariant jobs;
    bool succeeds = true;
    QList<bool> calls;
};

TEST(LoginItemWalkTest, JobListTable) {
    const QVariantMap helper{{"Label", kHelper}};
    struct Row {
        const char* name;
        QVariant jobs;
        bool enabled;
    };
    // Only a list holding a map whose Label is a string equal to kHelper counts; other jobs ahead
    // of it are passed over. The last row is the subtle one: QVariant turns a string list with a
    // single element into that string, so converting without checking the type would wrongly
    // match.
    const Row rows[] = {
        {"no list", QVariant(), false},
        {"empty list", QVariantList(), false},
        {"not a list", QVariant(kHelper), false},
        {"a list of something other than maps", QVariantList{kHelper}, false},
        {"exact label", QVariantList{QVariantMap{{"Label", "other"}}, helper}, true},
        {"label differing in case", QVariantList{QVariantMap{{"Label", kHelper.toLower()}}}, false},
        {"job without a label, then the helper", QVariantList{QVariantMap{{"Program", "/x"}}, helper}, true},
        {"label that is not a string", QVariantList{QVariantMap{{"Label", QStringList{kHelper}}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLoginItems items;
        items.jobs = row.jobs;
        EXPECT_EQ(isLoginItemEnabled(kHelper, items), row.enabled);
    }
}

TEST(LoginItemWalkTest, RefusedSwitchOffIsLoggedAsAFailure) {
    FakeLoginItems items;
    // The list has to show the helper as on, or switching off would be skipped as already done and
    // no call would be recorded.
    items.jobs = QVariantList{QVariantMap{{"Label", kHelper}}};
    items.succeeds = false;
    testing::internal::CaptureStderr();
    setLoginItemEnabled(false, items);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillarium: Failed to update login item to false\n");
    EXPECT_EQ(items.calls, QList<bool>{false});
}

}  // namespace
