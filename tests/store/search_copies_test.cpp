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

// A file as the first schema version wrote it.
constexpr const char* kFirstVersionFile = R"sql(
PRAGMA page_size=65536;
PRAGMA application_id=1366649196;
PRAGMA user_version=1;
CREATE TABLE note(
  row INTEGER PRIMARY KEY AUTOINCREMENT,
  revision INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  created_at REAL,
  modified_at REAL,
  id TEXT,
  language TEXT,
  title TEXT,
  body TEXT);
CREATE INDEX note_order ON note(pinned DESC, modified_at DESC, row DESC);
CREATE INDEX note_id ON note(id);
CREATE TABLE note_search(
  row INTEGER PRIMARY KEY REFERENCES note(row) ON DELETE CASCADE,
  title TEXT,
  body TEXT);
INSERT INTO note(id, language, title, body, created_at, modified_at)
  VALUES('kept', 'Plain Text', '', '  kept body' || char(10) || '  second', 1, 1),
        ('older', 'Plain Text', 'Older', NULL, 1, 0);
INSERT INTO note_search(row, title, body) VALUES(1, '', '  kept body' || char(10) || '  second'), (2, 'older', NULL);
)sql";

// A file of the first schema version opens, keeps its notes, and its
// edits are found.
TEST_F(SearchAfterEdits, FirstVersionFileIsBroughtUpToDate) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstVersionFile, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto store = openStore();
    ASSERT_TRUE(store);
    auto context = store->newBackgroundContext();
    const auto notes = fetchNotes(*context);
    ASSERT_EQ(ids(notes), (QStringList{"kept", "older"}));
    // Its rows have no stored list lines: they come from the body.
    EXPECT_EQ(notes[0]->body.lines(), (BodyLines{QStringLiteral("kept body"), QStringLiteral("second")}));
    EXPECT_EQ(notes[1]->body.lines(), (BodyLines{QString(), QString()}));
    EXPECT_EQ(notes[0]->body, QStringLiteral("  kept body\n  second"));
    EXPECT_FALSE(notes[1]->body.has_value());
    notes[0]->body = QStringLiteral("edited body");
    saveContext(*context);
    EXPECT_EQ(searchElsewhere("edited"), QStringList{"kept"});
}

}  // namespace
