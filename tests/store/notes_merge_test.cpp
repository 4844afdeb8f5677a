// The notes of a store file brought into another: nothing of either is
// lost, and for a note both hold the text modified later is the one kept.
#include "store/notes_merge.h"
#include "store/note_store.h"
#include "store/sqlite_db.h"
#include "store_file_probe.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

using NotesMerge = StoreFixture;

TEST_F(NotesMerge, EveryNoteComesOverAndTheLaterTextWins) {
    const QString longBody = QString(70000, u'l') + QStringLiteral(" findme");  // kept in chunks
    const std::string kept = dir_.file("kept.sqlite");
    {
        auto store = NoteStoreContainer::open(kept, nullptr);
        ASSERT_TRUE(store);
        auto context = store->newBackgroundContext();
        addNote(*context, "older here", 1, QStringLiteral("older text"));
        addNote(*context, "newer here", 5, QStringLiteral("newer text"));
        addNote(*context, "long", 3, longBody);
        addNote(*context, "only kept", 2, QStringLiteral("kept alone"));
        saveContext(*context);
    }
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        addNote(*context, "older here", 2, QStringLiteral("newer text at the path"));
        addNote(*context, "newer here", 4, QStringLiteral("older text at the path"));
        addNote(*context, "capture", 6, QStringLiteral("captured"));
        saveContext(*context);
    }
    const QStringList expected = {"capture=captured", "long=" + longBody, "newer here=newer text",
                                  "older here=newer text at the path", "only kept=kept alone"};
    {
        auto into = store_detail::Connection::open(path(), nullptr);
        ASSERT_TRUE(into);
        StoreError error;
        store_detail::MergeCount count;
        ASSERT_EQ(store_detail::mergeNotesFrom(*into, kept, &count, &error), store_detail::MergeOutcome::Done)
            << error.description;
        EXPECT_EQ(count.added, 2);
        EXPECT_EQ(count.updated, 1);
        // Brought in already: a second time changes nothing.
        ASSERT_EQ(store_detail::mergeNotesFrom(*into, kept, &count, &error), store_detail::MergeOutcome::Done);
        EXPECT_EQ(count.added + count.updated, 0);
    }
    const FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    EXPECT_EQ(now.notes, expected);
    // Found by search, as the notes stored here are.
    auto store = openStore();
    EXPECT_EQ(ids(fetchNotes(*store->newBackgroundContext(), QStringLiteral("findme"))), QStringList({"long"}));
    EXPECT_EQ(ids(fetchNotes(*store->newBackgroundContext(), QStringLiteral("newer text"))),
              QStringList({"newer here", "older here"}));
    // The file brought in is left as it was.
    EXPECT_EQ(readFile(kept).notes.size(), 4);
}

}  // namespace
