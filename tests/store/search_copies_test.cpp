#include "store/note_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class SearchAfterEdits : public StoreFixture {
protected:
    // A search through its own container, as another process makes it.
    QStringList searchElsewhere(const char* text) {
        return ids(fetchNotes(*openStore()->newBackgroundContext(), QString::fromUtf8(text)));
    }
};

// Edits leave the folded copy to be caught up; a search right after must
// still find the new text and no longer the old, from any connection.
TEST_F(SearchAfterEdits, FindsTheNewTextAndNotTheOld) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr note = addNote(*context, "n", 1, QStringLiteral("old words"), QStringLiteral("Plain"));
    addNote(*context, "other", 2, QStringLiteral("nothing"), QStringLiteral("Other"));
    saveContext(*context);

    note->body = QStringLiteral("new Wörds");
    saveContext(*context);
    EXPECT_EQ(searchElsewhere("words"), QStringList{"n"});
    EXPECT_EQ(searchElsewhere("old"), QStringList());

    note->title = QStringLiteral("Renamed");
    saveContext(*context);
    EXPECT_EQ(ids(fetchNotes(*store->newBackgroundContext(), QStringLiteral("renamed"))), QStringList{"n"});
    EXPECT_EQ(ids(fetchNotes(*store->newBackgroundContext(), QStringLiteral("plain"))), QStringList());
}

TEST_F(SearchAfterEdits, IdleCatchUpLeavesNothingForTheSearch) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr note = addNote(*context, "n", 1, QStringLiteral("before"));
    saveContext(*context);
    note->body = QStringLiteral("after");
    saveContext(*context);
    EXPECT_TRUE(store->catchUpWhenIdle());
    EXPECT_EQ(searchElsewhere("after"), QStringList{"n"});
}

// A file of the first schema version opens, keeps its notes, and its
// edits are found.
TEST_F(SearchAfterEdits, FirstVersionFileIsBroughtUpToDate) {
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        addNote(*context, "kept", 1, QStringLiteral("kept body"));
        saveContext(*context);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE note_search_pending; PRAGMA user_version=1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = openStore();
    ASSERT_TRUE(store);
    auto context = store->newBackgroundContext();
    const auto notes = fetchNotes(*context);
    ASSERT_EQ(ids(notes), QStringList{"kept"});
    EXPECT_EQ(notes[0]->body, QStringLiteral("kept body"));
    notes[0]->body = QStringLiteral("edited body");
    saveContext(*context);
    EXPECT_EQ(searchElsewhere("edited"), QStringList{"kept"});
}

}  // namespace
