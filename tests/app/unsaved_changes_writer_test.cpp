// The unsaved-changes file rewritten on a thread of its own: the newest
// changes handed over are the ones kept, also when the window ends right
// after handing them over, and the window hears where they went.
#include "app/notes/unsaved_changes_writer.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// One note after `keys` keys.
std::vector<UnsavedChangesFile::Change> typed(int keys) {
    return {{CodableNote{QStringLiteral("n"), 1, 2.0 + keys, QString(keys, u'x'), QStringLiteral("Plain Text"),
                         std::nullopt},
             true}};
}

// What the one file kept beside `store` holds, else what is wrong.
std::string keptText(const std::string& store) {
    const QStringList files = UnsavedChangesFile(store).earlierFiles();
    if (files.size() != 1) return "files: " + files.join(QStringLiteral(", ")).toStdString();
    QString error;
    const auto changes = UnsavedChangesFile::read(files.front(), &error);
    return (changes && changes->size() == 1 ? changes->front().note.body : error).toStdString();
}

TEST(UnsavedChangesWriter, TheNewestChangesAreKeptAlsoWhenTheWindowEndsRightAfter) {
    const testsupport::TempDir dir;
    const std::string store = dir.file("Quillarium.sqlite");
    {
        UnsavedChangesWriter writer(store);
        for (int keys = 1; keys <= 200; ++keys) writer.keepSoon(typed(keys));
    }
    EXPECT_EQ(keptText(store), std::string(200, 'x'));
}

// A change written at once is never undone by one handed over before it
// and not yet written, also when the window ends right after: the thread
// may not have taken the older one yet, so this is tried many times.
TEST(UnsavedChangesWriter, AChangeWrittenAtOnceIsNotFollowedByAnOlderOne) {
    for (int round = 0; round < 50; ++round) {
        const testsupport::TempDir dir;
        const std::string store = dir.file("Quillarium.sqlite");
        {
            UnsavedChangesWriter writer(store);
            writer.keepSoon(typed(1));
            ASSERT_TRUE(writer.keepNow(typed(2), false));
        }
        ASSERT_EQ(keptText(store), "xx") << "round " << round;
    }
}

// What the window shows follows the writes, in the order they were asked
// for: a write made at once is not undone by an earlier one told late, and
// the file goes once nothing waits.
TEST(UnsavedChangesWriter, TheWindowHearsWhereTheChangesWentInOrder) {
    const testsupport::TempDir dir;
    const std::string store = dir.file("Quillarium.sqlite");
    UnsavedChangesWriter writer(store);
    std::vector<std::string> told;
    writer.onWritten = [&](const QString& pathBefore, const QString&) {
        told.push_back(std::string(pathBefore.isEmpty() ? "none" : "file") + " -> " +
                       (writer.file().path().isEmpty() ? "none" : "file"));
    };
    writer.keepSoon(typed(1));
    ASSERT_EVENTUALLY(!told.empty());
    EXPECT_EQ(keptText(store), "x");
    // Written, but not yet told: the window's events wait meanwhile.
    writer.keepSoon(typed(2));
    QElapsedTimer waited;
    waited.start();
    while (keptText(store) != "xx" && waited.elapsed() < testsupport::kEventCeilingMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(keptText(store), "xx");
    ASSERT_TRUE(writer.keepNow(typed(3), false));
    EXPECT_EQ(keptText(store), "xxx");
    writer.keepSoon({});
    ASSERT_EVENTUALLY(writer.file().path().isEmpty());
    EXPECT_EQ(told, (std::vector<std::string>{"none -> file", "file -> none"}));
    EXPECT_EQ(keptText(store), "files: ");
}

}  // namespace
