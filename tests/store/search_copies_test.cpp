#include "store/note_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <utility>
#include <thread>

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
        ('older', 'Plain Text', 'Older', NULL, 1, 0),
        ('sized', 'Plain Text', NULL, 'Größe', 1, 0);
INSERT INTO note_search(row, title, body)
  VALUES(1, '', '  kept body' || char(10) || '  second'), (2, 'older', NULL), (3, NULL, 'große');
)sql";

// What one connection of the test reads of the file, as text.
QStringList column(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    QStringList values;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            values << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// The upkeep an upgrade starts ends on its own; a generous ceiling.
bool upkeepEnds(const std::string& path) {
    for (int wait = 0; wait < 600; ++wait) {
        if (column(path, "SELECT count(*) FROM note_upkeep") == QStringList{"0"}) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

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
    ASSERT_EQ(ids(notes), (QStringList{"kept", "sized", "older"}));
    // Until the upkeep has filled the stored list lines, they come from the body.
    EXPECT_EQ(notes[0]->body.lines(), (BodyLines{QStringLiteral("kept body"), QStringLiteral("second")}));
    EXPECT_EQ(notes[2]->body.lines(), (BodyLines{QString(), QString()}));
    EXPECT_EQ(notes[0]->body, QStringLiteral("  kept body\n  second"));
    EXPECT_FALSE(notes[2]->body.has_value());
    notes[0]->body = QStringLiteral("edited body");
    saveContext(*context);
    EXPECT_EQ(searchElsewhere("edited"), QStringList{"kept"});

    // The upkeep fills every row's lines and folds the old copies again.
    ASSERT_TRUE(upkeepEnds(path()));
    EXPECT_EQ(column(path(), "SELECT coalesce(lines, '<null>') FROM note ORDER BY row"),
              (QStringList{"edited body", "<null>", "Größe"}));
    EXPECT_EQ(column(path(), "PRAGMA user_version"), QStringList{"4"});
    EXPECT_EQ(searchElsewhere("grosse"), QStringList{"sized"});
    auto reopened = openStore();
    const auto again = fetchNotes(*reopened->newBackgroundContext());
    ASSERT_EQ(ids(again), (QStringList{"kept", "sized", "older"}));
    EXPECT_EQ(again[1]->body.lines(), (BodyLines{QStringLiteral("Größe"), std::nullopt}));
}

// A note whose text is damaged costs a search only that note's text: while
// its search copy waits to be folded (another process writes, so the search
// folds nothing), the search still finds the others, and that one by its
// title.
TEST_F(SearchAfterEdits, ANoteWithDamagedTextIsSearchedByItsTitleAlone) {
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        NotePtr damaged = addNote(*context, "long", 1, QString(70000, u'x'), QStringLiteral("Plain"));
        damaged->title = QStringLiteral("Long one");
        addNote(*context, "short", 2, QStringLiteral("words"), QStringLiteral("Plain"));
        saveContext(*context);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT OR IGNORE INTO note_search_pending(row) SELECT row FROM note WHERE id = 'long';"
                               "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* root = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'note_chunk'", -1, &root, nullptr);
    ASSERT_EQ(sqlite3_step(root), SQLITE_ROW);
    const int page = sqlite3_column_int(root, 0);
    sqlite3_finalize(root);
    sqlite3_close(db);
    FILE* file = std::fopen(path().c_str(), "r+b");
    ASSERT_TRUE(file);
    std::fseek(file, static_cast<long>(page - 1) * 65536, SEEK_SET);
    std::fwrite(std::string(4096, '\x5a').data(), 1, 4096, file);
    std::fclose(file);

    auto store = openStore();
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const auto& [text, found] : {std::pair{"words", QStringList{"short"}}, {"long one", QStringList{"long"}},
                                      {"xxx", QStringList()}}) {
        SCOPED_TRACE(text);
        StoreError error;
        const auto notes = store->newBackgroundContext()->fetch(QString::fromUtf8(text), &error);
        ASSERT_TRUE(notes) << error.description;
        EXPECT_EQ(ids(*notes), found);
    }
    sqlite3_close(db);
}

}  // namespace
