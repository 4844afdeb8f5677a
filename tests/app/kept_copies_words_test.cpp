/*
 * Checks the wording about kept copies of a note store against files really written to a temporary
 * directory. One copy and one log are put on record through StoreCopyRecord and must be found
 * again by KeptCopies::of. A table then passes their paths, alone and together, to the waiting and
 * the adding words, and names the text that must and must not appear.
 */
#include "app/notes/kept_copies_words.h"
#include "store/store_copy_record.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A start does not do with a kept log what it does with a copy of the
// notes: the boxes say which is which, and promise of each only what the
// start does with it.
TEST(KeptCopiesWords, SayWhatAStartDoesWithEachKind) {
    const testsupport::TempDir dir;
    const std::string store = dir.file("Quillarium.sqlite");
    // Kept as the programs keep them, under their records, by a run that
    // ended.
    std::string copyName;
    {
        // The record object ends with this scope and just the name outlives it, so the lookup
        // below meets a copy without a live owner.
        store_detail::StoreCopyRecord copy = store_detail::StoreCopyRecord::begin(store, dir.path());
        std::ofstream(copy.cut()) << "notes";
        // A missing result turns into an empty name, which the assertion after the scope catches.
        copyName = copy.becameWhole({store + ".remade-" + copy.tag()}).value_or("");
    }
    ASSERT_FALSE(copyName.empty());
    // SQLite names a write-ahead log after its database plus -wal; the test writes that file by
    // hand and leaves the store itself unwritten.
    std::ofstream(store + "-wal") << "saves";
    const std::string logName =
        store_detail::StoreCopyRecord::keepLogAside(store, store, store + "-wal", "unknown").value_or("");
    ASSERT_FALSE(logName.empty());

    const KeptCopies found = KeptCopies::of(store);
    EXPECT_EQ(found.notes, QStringList{QString::fromStdString(copyName)});
    EXPECT_EQ(found.logs, QStringList{QString::fromStdString(logName)});

    const QString copyAt = QString::fromStdString(copyName), logAt = QString::fromStdString(logName);
    const QString copyPromise = "Notes an earlier run could not write there are kept in:\n" + copyAt +
                                "\nThey are added to the note store when it opens.";
    const QString logPromise = "The log a removed or replaced note store left is kept in:\n" + logAt +
                               "\nWhen the note store opens, the saves in it are added where they read with the file "
                               "they belong to; otherwise the log stays there.";
    const struct Row {
        const char* what;
        KeptCopies kept;
        // The search minds upper and lower case: "Kept in:" is not found inside "Logs kept in:",
        // so the log row can demand one heading and forbid the other.
        QStringList waitingSays, waitingNeverSays, addingSays, addingNeverSays;
    } rows[] = {
        {"a copy of the notes",
         {{copyAt}, {}},
         {copyPromise},
         {"The log"},
         {"The notes Quillarium kept", "Kept in:\n" + copyAt},
         {"Logs kept", "saves"}},
        {"a kept log",
         {{}, {logAt}},
         {logPromise},
         {"Notes", "They are added"},
         {"Logs kept in:\n" + logAt},
         {"The notes Quillarium kept", "Kept in:"}},
        {"both",
         {{copyAt}, {logAt}},
         {copyPromise + "\n\n" + logPromise},
         {},
         {"Kept in:\n" + copyAt, "Logs kept in:\n" + logAt},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString waiting = keptWhileWaitingWords(row.kept);
        const QString adding = keptWhileAddingWords(row.kept, store);
        for (const QString& said : row.waitingSays) EXPECT_TRUE(waiting.contains(said)) << waiting.toStdString();
        for (const QString& said : row.waitingNeverSays) EXPECT_FALSE(waiting.contains(said)) << waiting.toStdString();
        for (const QString& said : row.addingSays) EXPECT_TRUE(adding.contains(said)) << adding.toStdString();
        for (const QString& said : row.addingNeverSays) EXPECT_FALSE(adding.contains(said)) << adding.toStdString();
        EXPECT_TRUE(adding.endsWith("\n\nThe note store: " + QString::fromStdString(store))) << adding.toStdString();
    }
    // A failed ASSERT above returns before this loop, while failed EXPECTs still reach it.
    for (const store_detail::RecordedCopy& copy : store_detail::recordedCopies(store)) store_detail::dropRecord(copy);
}

}  // namespace
