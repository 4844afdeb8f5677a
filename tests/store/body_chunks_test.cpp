// Long bodies kept in chunks: what is read back is exactly what was
// written, whatever the edit, and a keystroke rewrites one chunk only.
#include "store/body_chunks.h"
#include "store/note_store.h"
#include "store_fixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using store_detail::kChunkedBodyUnits;
using store_detail::kChunkUnits;

// Lines of 40 characters, so chunks end after line feeds.
QString longBody(qsizetype units) {
    // Whole lines are added until the length is reached, and the surplus is cut off at the end, so
    // the result has exactly the requested length and may stop in the middle of a line. The
    // zero-padded numbers make lines distinct and give the search test something to look for.
    QString body;
    for (int line = 0; body.size() < units; ++line)
        body += QStringLiteral("line %1 of a long body, padded ....\n").arg(line, 4, 10, QLatin1Char('0'));
    return body.left(units);
}

TEST(ChunkEnds, CutAfterALineFeedInTheSecondHalfElseAtFullSizeNeverInsideAPair) {
    // Without a line feed each cut falls at the full size, and the 5 units left over form a last,
    // short chunk.
    const QString noLineFeeds(3 * kChunkUnits + 5, u'x');
    EXPECT_EQ(store_detail::chunkEnds(noLineFeeds),
              (std::vector<qsizetype>{kChunkUnits, 2 * kChunkUnits, 3 * kChunkUnits, 3 * kChunkUnits + 5}));

    QString lineFeed(2 * kChunkUnits, u'x');
    // The line feed at index kChunkUnits - 10 belongs to the chunk it ends, so the cut comes one
    // further, at kChunkUnits - 9.
    lineFeed[kChunkUnits - 10] = u'\n';
    EXPECT_EQ(store_detail::chunkEnds(lineFeed).front(), kChunkUnits - 9);

    // A high surrogate where the cut would fall moves the cut before it.
    QString pair = QString(kChunkUnits - 1, u'x') + QString::fromUtf8("😀") + QString(kChunkUnits, u'y');
    // The emoji takes two UTF-16 units, at kChunkUnits - 1 and kChunkUnits. A cut at full size
    // would fall between them, so the chunk ends one unit early.
    EXPECT_EQ(store_detail::chunkEnds(pair).front(), kChunkUnits - 1);

    EXPECT_EQ(store_detail::chunkEnds(QStringLiteral("short")), (std::vector<qsizetype>{5}));
    // Empty text still gives one end, at 0, and not an empty list.
    EXPECT_EQ(store_detail::chunkEnds(QString()), (std::vector<qsizetype>{0}));
}

// The prefix is counted first and the suffix gets only what is left, which is why equal texts give
// the full size and 0. In the doubled letter row the copied letter also matches from behind, but
// with 5000 of 10000 units already in the prefix the suffix must stop at 5000. Counting it twice
// would describe a change of negative length.
TEST(TextChange, FindsTheChangedSpanAcrossBlockSizedCommonParts) {
    const QString base = longBody(10000);
    struct Case {
        const char* name;
        QString after;
        qsizetype prefix, suffix;
    } cases[] = {
        {"same", base, base.size(), 0},
        {"insert in the middle", base.left(5000) + QStringLiteral("ab") + base.mid(5000), 5000, 5000},
        {"delete at the start", base.mid(3), 0, base.size() - 3},
        {"append", base + QStringLiteral("!"), base.size(), 0},
        // A repeated letter: prefix and suffix never overlap.
        {"doubled letter", base.left(5000) + base[4999] + base.mid(5000), 5000, 5000},
    };
    for (const Case& c : cases) {
        const store_detail::TextChange change = store_detail::textChange(base, c.after);
        EXPECT_EQ(change.prefix, c.prefix) << c.name;
        EXPECT_EQ(change.suffix, c.suffix) << c.name;
    }
}

// Starts every test with two saved notes: "long", three chunks' worth above kChunkedBodyUnits, and
// "short", which is kept without chunks. The helpers check the result from outside, through a
// second store or plain SQL, so a body that was only right in memory would not pass.
class ChunkedBodies : public StoreFixture {
protected:
    void SetUp() override {
        store_ = openStore();
        auto context = store_->newBackgroundContext();
        addNote(*context, "long", 1, longBody(kChunkedBodyUnits + 3 * kChunkUnits));
        addNote(*context, "short", 2, QStringLiteral("short"));
        saveContext(*context);
    }
    // Searches the fetched notes by id. An unknown id is recorded as a failure and gives null.
    NotePtr note(NoteContext& context, const char* id) {
        for (const NotePtr& note : fetchNotes(context))
            if (note->id == QString::fromLatin1(id)) return note;
        ADD_FAILURE() << "no note " << id;
        return nullptr;
    }
    // The body as a new connection reads it.
    std::optional<QString> storedBody(const char* id) {
        // Uses a container of its own instead of store_, so nothing that the edited context still
        // holds can reach the result.
        auto store = openStore();
        auto context = store->newBackgroundContext();
        return note(*context, id)->body.value();
    }
    // Runs `sql` on a connection of its own; the first column of its
    // last row, when it gives one.
    std::int64_t sqlValue(const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        // Stays -1 when no statement gives a row, which no count can be.
        std::int64_t value = -1;
        const char* rest = sql;
        // sqlite3_prepare_v2 compiles one statement and moves rest to the text after it, so the
        // loop can run a script of several. The semicolons inside a trigger belong to that
        // trigger's statement.
        while (rest && *rest) {
            sqlite3_stmt* statement = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, rest, -1, &statement, &rest), SQLITE_OK) << sqlite3_errmsg(db);
            // Null when the rest held no statement or did not compile. In the second case the
            // expectation above has already recorded the failure.
            if (!statement) break;
            while (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
            // sqlite3_close refuses a connection that still has unfinalized statements, so each
            // one is released within the loop.
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return value;
    }
    // Counts every write of a chunk from now on, by kind.
    void countChunkWrites() {
        // These are ordinary triggers, not TEMP ones. They are stored in the database file and so
        // also fire for writes made by the store's own connections, after the connection that
        // created them is closed.
        sqlValue(
            "CREATE TABLE chunk_writes(kind TEXT);"
            "CREATE TRIGGER chunk_inserted AFTER INSERT ON note_chunk BEGIN INSERT INTO chunk_writes VALUES('insert'); END;"
            "CREATE TRIGGER chunk_updated AFTER UPDATE ON note_chunk BEGIN INSERT INTO chunk_writes VALUES('update'); END;"
            "CREATE TRIGGER chunk_deleted AFTER DELETE ON note_chunk BEGIN INSERT INTO chunk_writes VALUES('delete'); END;");
    }
    // Needs countChunkWrites to have run, since the table does not exist before. The kind goes
    // into the SQL text unescaped, so pass only the plain words insert, update or delete.
    std::int64_t chunkWrites(const char* kind) {
        return sqlValue((std::string("SELECT count(*) FROM chunk_writes WHERE kind = '") + kind + "'").c_str());
    }
    // Counts the chunks of all notes together, so 0 means that no note has any.
    std::int64_t chunks() { return sqlValue("SELECT count(*) FROM note_chunk"); }
    std::unique_ptr<NoteStoreContainer> store_;
};

TEST_F(ChunkedBodies, EveryKindOfEditReadsBackExactly) {
    // The edits build on each other: each one gets the body that the previous one left, so their
    // order matters. The two emoji share their first UTF-16 unit and differ in the second, so that
    // edit puts the start of the change inside a pair. Later rows shrink the body, let it grow
    // past the limit again and finally empty it.
    struct Edit {
        const char* name;
        std::function<QString(const QString&)> apply;
    } edits[] = {
        {"type at the start", [](const QString& b) { return QStringLiteral("x") + b; }},
        {"type at the end", [](const QString& b) { return b + QStringLiteral("x"); }},
        {"type at a chunk's first character", [](const QString& b) { return b.left(kChunkUnits) + u'x' + b.mid(kChunkUnits); }},
        {"type an emoji in the middle", [](const QString& b) { return b.left(30000) + QString::fromUtf8("😀") + b.mid(30000); }},
        {"change the emoji's second half", [](const QString& b) {
             const qsizetype at = b.indexOf(QString::fromUtf8("😀"));
             return at < 0 ? b : b.left(at) + QString::fromUtf8("😁") + b.mid(at + 2);
         }},
        {"delete across chunks", [](const QString& b) { return b.left(1000) + b.mid(3 * kChunkUnits); }},
        {"paste a long text", [](const QString& b) { return b.left(500) + longBody(5 * kChunkUnits) + b.mid(500); }},
        {"delete everything but a chunk", [](const QString& b) { return b.left(kChunkUnits / 2); }},
        {"grow long again", [](const QString& b) { return b + longBody(kChunkedBodyUnits + 100); }},
        {"empty", [](const QString&) { return QString(); }},
    };
    // One context and one note serve all the edits. What the context remembers as saved must
    // therefore be right after each save, or the next edit would be applied to the wrong text.
    auto context = store_->newBackgroundContext();
    NotePtr edited = note(*context, "long");
    for (const Edit& edit : edits) {
        const QString after = edit.apply(*edited->body);
        edited->body = after;
        saveNote(*context, edited);
        // EXPECT_TRUE around the comparison keeps a failure from printing two very long bodies.
        EXPECT_TRUE(storedBody("long") == std::optional<QString>(after)) << edit.name;
    }
    // No body is not the same as the empty one saved just before: it must read back as absent, and
    // no chunk may remain.
    edited->body = std::nullopt;
    saveNote(*context, edited);
    EXPECT_EQ(storedBody("long"), std::nullopt);
    EXPECT_EQ(chunks(), 0);
    EXPECT_TRUE(storedBody("short") == std::optional<QString>(QStringLiteral("short")));
}

TEST_F(ChunkedBodies, AKeystrokeRewritesOneChunkAndSearchFindsIt) {
    auto context = store_->newBackgroundContext();
    NotePtr edited = note(*context, "long");
    // With only one chunk, rewriting a single chunk would prove nothing.
    ASSERT_GT(chunks(), 2);
    // Installed after the fixture has saved its notes, so only the keystrokes are counted.
    countChunkWrites();
    const QString typed = QStringLiteral("zanzibar");
    for (qsizetype key = 0; key < typed.size(); ++key) {
        // Each letter goes in right after the last, at 40000, 40001 and so on, with a save in
        // between, as when someone types the word.
        edited->body = edited->body->left(40000 + key) + typed[key] + edited->body->mid(40000 + key);
        saveNote(*context, edited);
    }
    // Eight letters give eight updates, one per save. The inserts and deletes below must stay at
    // 0, so the chunk grows in place and its neighbours keep their rows.
    EXPECT_EQ(chunkWrites("update"), typed.size());
    EXPECT_EQ(chunkWrites("insert") + chunkWrites("delete"), 0);
    EXPECT_TRUE(storedBody("long") == std::optional<QString>(*edited->body));

    auto other = store_->newBackgroundContext();
    // The text was typed in lower case and is searched in capitals, so the search must ignore case
    // and must already know the edited chunk.
    EXPECT_EQ(ids(fetchNotes(*other, QStringLiteral("ZANZIBAR"))), QStringList{QStringLiteral("long")});
}

// Another writer changed the body meanwhile, in another chunk and to the
// same length: the edit writes this note's body whole, as for any other
// body, never a mix of the two. Also when this context has written the
// note's other fields since.
TEST_F(ChunkedBodies, AnEditAfterAnotherWriterChangedTheBodyWritesItWhole) {
    for (const bool titleSavedBetween : {false, true}) {
        auto context = store_->newBackgroundContext();
        NotePtr edited = note(*context, "long");
        // Taken before the other writer saves, so it is the body this context believes is stored.
        const QString mine = *edited->body;
        {
            auto store = openStore();
            auto elsewhere = store->newBackgroundContext();
            NotePtr same = note(*elsewhere, "long");
            QString theirs = *same->body;
            // Picks a character that is sure to differ from the present one. The length stays the
            // same and the place is far from the edit at 100, so neither the length nor the edited
            // chunk gives the other change away.
            theirs[50000] = theirs[50000] == u'#' ? u'%' : u'#';
            same->body = theirs;
            saveNote(*elsewhere, same);
        }
        // This save touches only the title. It must not make the context believe that the stored
        // body is still the one it knows.
        if (titleSavedBetween) {
            edited->title = QStringLiteral("renamed");
            saveNote(*context, edited);
        }
        edited->body = mine.left(100) + QStringLiteral("typed") + mine.mid(100);
        saveNote(*context, edited);
        // The other writer's character at 50000 must be gone. Writing only the chunk around
        // position 100 would have left it in a body that nobody wrote.
        EXPECT_TRUE(storedBody("long") == std::optional<QString>(*edited->body)) << titleSavedBetween;
    }
}

// A long new note is folded for search only when a search needs it, by
// whichever program searches next.
TEST_F(ChunkedBodies, ANewLongNoteIsFoundByTheNextSearch) {
    // Searches through a second container, not the one that saved the note, so whatever the search
    // needs has to come from the database.
    auto other = openStore();
    auto context = other->newBackgroundContext();
    EXPECT_EQ(ids(fetchNotes(*context, QStringLiteral("LINE 0100 OF A LONG"))), QStringList{QStringLiteral("long")});
    // No line has this number, so the note must not be found merely because its body is long.
    EXPECT_EQ(ids(fetchNotes(*context, QStringLiteral("line 9999"))), QStringList());
}

TEST_F(ChunkedBodies, DeletingTheNoteDropsItsChunks) {
    auto context = store_->newBackgroundContext();
    context->deleteNote(note(*context, "long"));
    saveContext(*context);
    // The count covers the whole table. The short note has no chunks, so anything above 0 would be
    // left over from the deleted one.
    EXPECT_EQ(chunks(), 0);
}

}  // namespace
