/*
 * Exercises platform::writeWholeFile, which replaces a file's content in one call and returns an
 * outcome with a success flag, an error text and a fault kind. Two tests use a temporary folder
 * for a plain replacement and for a missing parent folder. The last one makes a small mounted disk
 * full, then read-only, and reads the old content back after each refusal; it is skipped where no
 * such disk can be mounted.
 */
#include "platform/whole_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The marker keeps a file that cannot be opened apart from one that is merely empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

}  // namespace

TEST(WholeFile, ReplacesContentAndKeepsMode) {
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("export.json"));
    ASSERT_TRUE(platform::writeWholeFile(path, "first").ok);
    // Owner-only access is narrower than a new file gets under a usual umask, so a replacement
    // that dropped the old mode would show below.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const auto outcome = platform::writeWholeFile(path, "second, longer");
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(readAll(path), "second, longer");
    // Owner, group and others (the "user" bits repeat the owner's for us).
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 1) << "no temporary left";
}

TEST(WholeFile, MissingFolderIsReported) {
    testsupport::TempDir dir;
    const auto outcome = platform::writeWholeFile(QString::fromStdString(dir.file("absent/x.json")), "x");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains("absent/x.json")) << outcome.error.toStdString();
}

// A full disk and a read-only disk, met as a user meets them: the old file
// stays whole and the failure says why.
TEST(WholeFile, FullOrReadOnlyDiskKeepsTheOldFile) {
    testsupport::SmallDisk disk(256 * 1024);
    if (!disk.available()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.why();
    const QString path = QString::fromStdString(disk.path() + "/export.json");
    ASSERT_TRUE(platform::writeWholeFile(path, QByteArray(63, 'a')).ok);

    disk.fill();
    auto outcome = platform::writeWholeFile(path, QByteArray(64 * 1024, 'b'));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.fault, platform::WriteFault::DiskFull);
    EXPECT_TRUE(outcome.error.contains("disk full")) << outcome.error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray(63, 'a'));
    // Space is given back first, so that the next failure can only come from the read-only state.
    disk.release();

    ASSERT_TRUE(disk.setReadOnly(true));
    outcome = platform::writeWholeFile(path, "new");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.fault, platform::WriteFault::ReadOnly);
    EXPECT_TRUE(outcome.error.contains("read-only")) << outcome.error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray(63, 'a'));
    ASSERT_TRUE(disk.setReadOnly(false));

    outcome = platform::writeWholeFile(path, "room again");
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(readAll(path), "room again");
}
