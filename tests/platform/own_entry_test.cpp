// Reading files of the program's own folders: no more is read, or held,
// than the file has, and never more than the cap, whatever the cap.
#include "platform/own_entry.h"
#include "tests/support/peak_memory.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <limits>

namespace {

TEST(OwnEntry, AFileIsReadWithNoMoreMemoryThanItHoldsWhateverTheCap) {
    const testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("kept.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("[]") == 2);
    }
    const double before = testsupport::peakResidentMegabytes();
    QString why;
    const std::optional<QByteArray> bytes = platform::readOwnEntry(path, std::numeric_limits<int>::max(), &why);
    ASSERT_TRUE(bytes) << why.toStdString();
    EXPECT_EQ(*bytes, "[]");
    EXPECT_LT(testsupport::peakResidentMegabytes() - before, 256);
}

// What has no size of its own is read no further than one byte over the cap.
TEST(OwnEntry, ASourceWithNoSizeIsReadOneByteOverTheCapAtMost) {
    QFile zeros(QStringLiteral("/dev/zero"));
    ASSERT_TRUE(zeros.open(QIODevice::ReadOnly));
    QString why;
    const std::optional<QByteArray> bytes = platform::readAtMost(zeros, 0, 1 << 20, &why);
    ASSERT_TRUE(bytes) << why.toStdString();
    EXPECT_EQ(bytes->size(), (1 << 20) + 1);
}

}  // namespace
