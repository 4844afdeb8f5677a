#include "store/codable_note.h"
#include "store/note_store.h"
#include "store_fixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

class NoteFaults : public StoreFixture {
protected:
    void SetUp() override {
        store_ = openStore();
        auto context = store_->newBackgroundContext();
        addNote(*context, "a", 1, QStringLiteral("  first line\n  second line\n") + QStringLiteral("  ") + QString(100000, u'x'));
        addNote(*context, "b", 2, QStringLiteral("short"));
        saveContext(*context);
    }
    NotePtr noteWithId(const std::vector<NotePtr>& notes, const char* id) {
        for (const NotePtr& note : notes)
            if (note->id == QString::fromLatin1(id)) return note;
        ADD_FAILURE() << "no note " << id;
        return nullptr;
    }
    // Another connection to the same file, as the helper has.
    void changeElsewhere(const char* id, const std::optional<QString>& body) {
        auto other = openStore();
        auto context = other->newBackgroundContext();
        NotePtr note = noteWithId(fetchNotes(*context), id);
        if (body)
            note->body = *body;
        else
            context->deleteNote(note);
        saveContext(*context);
    }
    std::unique_ptr<NoteStoreContainer> store_;
};

TEST_F(NoteFaults, FetchReadsOnlyTheListLinesUntilTheBodyIsAskedFor) {
    auto context = store_->newBackgroundContext();
    const auto notes = fetchNotes(*context);
    ASSERT_EQ(notes.size(), 2u);
    NotePtr note = noteWithId(notes, "a");
    EXPECT_TRUE(note->body.isFault());
    EXPECT_EQ(note->body.lines().first, QStringLiteral("first line"));
    EXPECT_EQ(note->body.lines().second, QStringLiteral("second line"));
    EXPECT_TRUE(note->body.isFault()) << "the list lines read the body";
    EXPECT_EQ(note->body->size(), 100000 + 29);
    EXPECT_FALSE(note->body.isFault());
    // A save of another field neither reads nor writes the body.
    NotePtr other = noteWithId(notes, "b");
    other->pinned = true;
    saveContext(*context);
    EXPECT_TRUE(other->body.isFault());
}

// The rule: a body is read as the store holds it when first asked for;
// once read, it stays as read while it is among the bodies read last.
TEST_F(NoteFaults, BodyReadAfterAnotherWriterFollowsTheStoreAtTheMomentOfReading) {
    auto context = store_->newBackgroundContext();
    const auto notes = fetchNotes(*context);
    NotePtr unread = noteWithId(notes, "b");
    NotePtr read = noteWithId(notes, "a");
    const QString before = *read->body;

    changeElsewhere("b", QStringLiteral("changed elsewhere"));
    changeElsewhere("a", QStringLiteral("also changed"));
    EXPECT_EQ(unread->body, QStringLiteral("changed elsewhere"));
    EXPECT_EQ(read->body, before);
    // The list lines stay those of the fetch until the next one.
    EXPECT_EQ(unread->body.lines().first, QStringLiteral("short"));
    EXPECT_EQ(noteWithId(fetchNotes(*store_->newBackgroundContext()), "a")->body, QStringLiteral("also changed"));
}

TEST_F(NoteFaults, BodyOfANoteDeletedElsewhereReadsAsAbsentAndAnEditStoresItAgain) {
    auto context = store_->newBackgroundContext();
    NotePtr note = noteWithId(fetchNotes(*context), "b");
    changeElsewhere("b", std::nullopt);
    EXPECT_FALSE(note->body.has_value());
    note->body = QStringLiteral("typed later");
    saveContext(*context);
    const auto notes = fetchNotes(*store_->newBackgroundContext());
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_EQ(noteWithId(notes, "b")->body, QStringLiteral("typed later"));
}

// Chunks that do not hold what their numbers say are read as they are and
// never patched one by one: the next keystroke writes the body whole, as the
// user sees it.
TEST_F(NoteFaults, DamagedChunksAreRewrittenWholeAtTheNextKeystroke) {
    const struct {
        const char* name;
        const char* damage;
    } cases[] = {
        {"units moved between chunks, sum unchanged",
         "UPDATE note_chunk SET units = units + 100 WHERE seq = 0;"
         "UPDATE note_chunk SET units = units - 100 WHERE seq = 1;"},
        {"a gap in the numbering", "UPDATE note_chunk SET seq = seq + 10 WHERE seq > 0;"},
        {"a lone surrogate", "UPDATE note_chunk SET text = X'EDA080' || text WHERE seq = 1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString body = QString(40000, u'a') + QString(40000, u'b') + QString(40000, u'c');
        {
            auto context = store_->newBackgroundContext();
            addNote(*context, "long", 3, body);
            saveContext(*context);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);

        auto context = openStore()->newBackgroundContext();
        NotePtr note = noteWithId(fetchNotes(*context), "long");
        const QString seen = *note->body;  // what the editor shows
        note->body = seen.left(10) + QStringLiteral("!") + seen.mid(10);
        saveNote(*context, note);
        EXPECT_EQ(noteWithId(fetchNotes(*openStore()->newBackgroundContext()), "long")->body,
                  seen.left(10) + QStringLiteral("!") + seen.mid(10));
        auto cleanup = store_->newBackgroundContext();
        cleanup->deleteNote(noteWithId(fetchNotes(*cleanup), "long"));
        saveContext(*cleanup);
    }
}

TEST_F(NoteFaults, ALeadingByteOrderMarkIsPartOfTheText) {
    const QString bom(QChar(0xFEFF));
    {
        auto context = store_->newBackgroundContext();
        addNote(*context, "short", 3, bom + QStringLiteral("body"), bom + QStringLiteral("title"));
        addNote(*context, "long", 4, bom + QString(100000, u'x'));
        saveContext(*context);
    }
    auto context = openStore()->newBackgroundContext();
    const auto notes = fetchNotes(*context);
    EXPECT_EQ(noteWithId(notes, "short")->body, bom + QStringLiteral("body"));
    EXPECT_EQ(noteWithId(notes, "short")->title, bom + QStringLiteral("title"));
    EXPECT_EQ(noteWithId(notes, "long")->body, bom + QString(100000, u'x'));
}

// Export and undoable deletion take the note through CodableNote; a body
// read for it is not kept.
TEST_F(NoteFaults, ExchangeRecordCarriesTheWholeBodyWithoutKeepingIt) {
    auto context = store_->newBackgroundContext();
    NotePtr note = noteWithId(fetchNotes(*context), "a");
    const CodableNote record = CodableNote::init(*note);
    EXPECT_EQ(record.body.size(), 100000 + 29);
    EXPECT_TRUE(record.body.endsWith(QStringLiteral("xxx")));
    EXPECT_TRUE(note->body.isFault());
}

// Bodies read stay in memory up to a bound: past it the least recently used
// go back to faults, which read the store again when next asked for; the
// one used last stays however long it is, and an edited body always stays.
TEST_F(NoteFaults, ReadBodiesAreBoundedAndTheLeastRecentlyUsedAreReadAgain) {
    constexpr qsizetype kUnits = 1 << 19;  // 1 MB each: five pass the bound
    {
        auto context = store_->newBackgroundContext();
        for (int i = 0; i < 5; ++i) addNote(*context, QStringLiteral("long%1").arg(i), 10 + i, QString(kUnits, QChar(u'a' + i)));
        addNote(*context, QStringLiteral("huge"), 20, QString(6 * kUnits, u'h'));
        saveContext(*context);
    }
    auto context = store_->newBackgroundContext();
    const auto notes = fetchNotes(*context);
    NotePtr edited = noteWithId(notes, "b");
    edited->body = QStringLiteral("typed");
    std::vector<NotePtr> longNotes;
    for (int i = 0; i < 5; ++i) longNotes.push_back(noteWithId(notes, QStringLiteral("long%1").arg(i).toLatin1().constData()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(longNotes[i]->body->size(), kUnits);
    EXPECT_EQ(longNotes[0]->body->front(), u'a');  // used again: now the newest
    EXPECT_EQ(longNotes[4]->body->size(), kUnits);  // past the bound
    EXPECT_TRUE(longNotes[1]->body.isFault());
    EXPECT_FALSE(longNotes[0]->body.isFault());
    EXPECT_FALSE(longNotes[2]->body.isFault());

    changeElsewhere("long1", QStringLiteral("changed while dropped"));
    EXPECT_EQ(longNotes[1]->body, QStringLiteral("changed while dropped"));
    EXPECT_EQ(longNotes[1]->body.readAtRevision(), 1);

    // One body beyond the bound alone stays while it is the newest.
    NotePtr huge = noteWithId(notes, "huge");
    EXPECT_EQ(huge->body->size(), 6 * kUnits);
    EXPECT_FALSE(huge->body.isFault());
    for (const NotePtr& note : longNotes) EXPECT_TRUE(note->body.isFault());
    EXPECT_EQ(edited->body, QStringLiteral("typed"));
    // A save of a dropped body's note writes what the note holds.
    longNotes[2]->title = QStringLiteral("titled");
    saveContext(*context);
    EXPECT_EQ(noteWithId(fetchNotes(*store_->newBackgroundContext()), "long2")->body->front(), u'c');
}

}  // namespace
