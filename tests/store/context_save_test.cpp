#include "store/body_reader.h"
#include "store/note_store.h"
#include "store/note_text_cache.h"
#include "store/sqlite_db.h"
#include "store_file_probe.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

class SaveOneNote : public StoreFixture {};

// What a keystroke saves: that note's changes, written at once; another
// note's pending change stays pending for the next full save.
TEST_F(SaveOneNote, WritesThatNoteOnlyAndLeavesOthersPending) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr typed = addNote(*context, "typed", 1, QStringLiteral("a"));
    NotePtr other = addNote(*context, "other", 2, QStringLiteral("b"));
    saveContext(*context);

    typed->body = QStringLiteral("ab");
    other->title = QStringLiteral("renamed");
    saveNote(*context, typed);
    EXPECT_TRUE(context->hasChanges());
    auto fetched = fetchNotes(*openStore()->newBackgroundContext());
    ASSERT_EQ(ids(fetched), (QStringList{"other", "typed"}));
    EXPECT_EQ(fetched[1]->body, QStringLiteral("ab"));
    EXPECT_EQ(fetched[0]->title, QStringLiteral("title"));

    saveContext(*context);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(fetchNotes(*openStore()->newBackgroundContext())[0]->title, QStringLiteral("renamed"));
}

// A note inserted and not yet saved is written by saving it alone.
TEST_F(SaveOneNote, WritesANewNote) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr note = addNote(*context, "new", 1, QStringLiteral("fresh"));
    saveNote(*context, note);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(ids(fetchNotes(*openStore()->newBackgroundContext())), QStringList{"new"});
}

// Saving one note finds the entry it points into wherever the note came
// from: fetched among thousands (the fetch keeps them in blocks), inserted
// here. A note this context no longer holds (let go after another program
// deleted it), or another context's, is not written through it.
TEST_F(SaveOneNote, FindsTheNoteItPointsIntoAndNoOther) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        for (int i = 0; i < 9000; ++i) addNote(*writer, QString::number(i), i);
        saveContext(*writer);
    }
    auto context = store->newBackgroundContext();
    const std::vector<NotePtr> fetched = fetchNotes(*context);
    ASSERT_EQ(fetched.size(), 9000u);
    const auto byId = [&](const QString& id) {
        for (const NotePtr& note : fetched)
            if (note->id == id) return note;
        return NotePtr();
    };
    const NotePtr inserted = addNote(*context, "inserted", 1e6);
    saveNote(*context, inserted);

    // Deleted by another program, then let go by the next fetch.
    {
        auto other = openStore()->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*other))
            if (note->id == QStringLiteral("17")) other->deleteNote(note);
        saveContext(*other);
    }
    const NotePtr letGo = byId("17");
    ASSERT_EQ(fetchNotes(*context).size(), 9000u);
    auto elsewhere = store->newBackgroundContext();
    const NotePtr otherContexts = fetchNotes(*elsewhere).back();

    struct Case {
        const char* what;
        NotePtr note;
        bool written;
    };
    const Case cases[] = {
        {"first fetched", byId("8999"), true},       {"fetched in a later block", byId("4000"), true},
        {"last fetched", byId("0"), true},           {"inserted here", inserted, true},
        {"let go", letGo, false},                    {"another context's", otherContexts, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(each.note);
        const QString id = each.note->id.value_or(QString());
        each.note->body = QStringLiteral("saved alone");
        saveNote(*context, each.note);
        QStringList stored;
        for (const NotePtr& note : fetchNotes(*openStore()->newBackgroundContext()))
            if (note->body == QStringLiteral("saved alone")) stored << note->id.value_or(QString());
        EXPECT_EQ(stored, each.written ? QStringList{id} : QStringList{});
        // The next case starts from nothing saved alone.
        if (each.written) {
            each.note->body = QStringLiteral("body");
            saveNote(*context, each.note);
        }
    }
}

// An absent field and an empty one are different values: a fetched note
// holds no change, and turning one into the other is a change saved as such.
TEST_F(SaveOneNote, TellsAbsentFieldsFromEmptyOnes) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        NotePtr absent = addNote(*writer, "absent", 2, QStringLiteral("a"), std::nullopt);
        absent->language.reset();
        absent->createdAt.reset();
        addNote(*writer, "empty", 1, QStringLiteral("b"), QString());
        saveContext(*writer);
    }
    auto context = store->newBackgroundContext();
    const std::vector<NotePtr> notes = fetchNotes(*context);
    ASSERT_EQ(ids(notes), (QStringList{"absent", "empty"}));
    EXPECT_FALSE(context->hasChanges());
    ASSERT_FALSE(notes[0]->title.has_value());
    ASSERT_EQ(notes[1]->title, QString());

    notes[0]->title = QString();
    notes[0]->language = QString();
    notes[1]->title.reset();
    EXPECT_TRUE(context->hasChanges());
    saveContext(*context);
    EXPECT_FALSE(context->hasChanges());
    const std::vector<NotePtr> stored = fetchNotes(*openStore()->newBackgroundContext());
    EXPECT_EQ(stored[0]->title, QString());
    EXPECT_EQ(stored[0]->language, QString());
    EXPECT_FALSE(stored[0]->createdAt.has_value());
    EXPECT_FALSE(stored[1]->title.has_value());
}


// A capture saved "unless stored" while another writer holds the lock with
// that very note: the other commits while this save waits for the lock
// (done from this connection's busy handler, so the order is certain). The
// look happens inside the save's own transaction: one note, not two.
TEST_F(StoreFixture, ANoteThatArrivesWhileTheSaveWaitsForTheLockIsNotInsertedTwice) {
    ASSERT_TRUE(openStore());
    StoreError error;
    std::shared_ptr<store_detail::Connection> connection = store_detail::Connection::open(path(), &error);
    ASSERT_TRUE(connection) << error.description;
    NoteContext context(connection,
                        std::make_shared<store_detail::NoteTextCache>(std::make_shared<store_detail::BodyReader>(connection)));
    const QString id = QStringLiteral("6F1C1E4A-0000-4000-8000-000000000001");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; INSERT INTO note(created_at, modified_at, id, language, title, body)"
                           " VALUES(1000, 1000, '6F1C1E4A-0000-4000-8000-000000000001', 'Plain Text', '', 'merged');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    struct Waiting {
        sqlite3* other;
        int calls = 0;
    } waiting{other};
    sqlite3_busy_handler(
        connection->handle(),
        [](void* state, int) {
            auto& waiting = *static_cast<Waiting*>(state);
            if (waiting.calls++ == 0) sqlite3_exec(waiting.other, "COMMIT", nullptr, nullptr, nullptr);
            return waiting.calls < 100 ? 1 : 0;
        },
        &waiting);

    addNote(context, id, 1000, QStringLiteral("captured"));
    const std::optional<bool> inserted = context.saveUnlessStored(&error);
    sqlite3_close(other);
    ASSERT_TRUE(inserted.has_value()) << error.description;
    EXPECT_GE(waiting.calls, 1) << "the save waited for the other writer";
    EXPECT_FALSE(*inserted);
    const FileContents read = readFile(path());
    EXPECT_EQ(read.notes, QStringList({id + "=merged"})) << read.notes.join(", ").toStdString();
}

}  // namespace
