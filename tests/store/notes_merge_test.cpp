// The notes of a store file brought into another: nothing of either is
// lost, and for a note both hold the text modified later is the one kept.
#include "store/notes_merge.h"
#include "store/note_store.h"
#include "store/sqlite_db.h"
#include "store_file_probe.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using NotesMerge = StoreFixture;

store_detail::MergeOutcome merge(const std::string& into, const std::string& from, store_detail::MergeCount* count) {
    auto connection = store_detail::Connection::open(into, nullptr);
    EXPECT_TRUE(connection);
    if (!connection) return store_detail::MergeOutcome::NotDone;
    StoreError error;
    const store_detail::MergeOutcome outcome = store_detail::mergeNotesFrom(*connection, from, count, &error);
    EXPECT_NE(outcome, store_detail::MergeOutcome::NotDone) << error.description;
    return outcome;
}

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
    // The older text of a note modified later here comes over as a note of
    // its own: its words are not lost, and never go over the later ones.
    const QStringList expected = {"capture=captured", "long=" + longBody, "newer here=newer text",
                                  "older here=newer text at the path", "only kept=kept alone", "<new id>=older text"};
    store_detail::MergeCount count;
    ASSERT_EQ(merge(path(), kept, &count), store_detail::MergeOutcome::Done);
    EXPECT_EQ(count.added, 3);
    EXPECT_EQ(count.updated, 1);
    // Brought in already: a second time changes nothing.
    ASSERT_EQ(merge(path(), kept, &count), store_detail::MergeOutcome::Done);
    EXPECT_EQ(count.added + count.updated, 0);
    FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    for (QString& note : now.notes)
        if (note.endsWith(QStringLiteral("=older text"))) note = QStringLiteral("<new id>=older text");
    now.notes.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(now.notes, sorted);
    // Found by search, as the notes stored here are.
    auto store = openStore();
    EXPECT_EQ(ids(fetchNotes(*store->newBackgroundContext(), QStringLiteral("findme"))), QStringList({"long"}));
    EXPECT_EQ(ids(fetchNotes(*store->newBackgroundContext(), QStringLiteral("newer text"))),
              QStringList({"newer here", "older here"}));
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("older text")).size(), 1u);
    // The file brought in is left as it was.
    EXPECT_EQ(readFile(kept).notes.size(), 4);
}

// One note both files hold, changed in the kept file in one way: what the
// merge makes of it at the path.
struct FieldCase {
    const char* name;
    std::function<void(Note&)> change;  // the kept file's note
    double keptModifiedAt;              // the note here was modified at 10
    QString expected;                   // the note's fields here afterwards
    QString ownNote;                    // the text that comes over as a note of its own, if any
};

class MergedFields : public StoreFixture, public ::testing::WithParamInterface<FieldCase> {
protected:
    static QString fields(const Note& note) {
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(note.title.value_or(QStringLiteral("-")), note.language.value_or(QStringLiteral("-")),
                 note.pinned ? QStringLiteral("pinned") : QStringLiteral("not pinned"), note.body.value_or(QString()))
            .arg(*note.modifiedAt);
    }
};

TEST_P(MergedFields, EveryChangeOfEitherSideIsKept) {
    const FieldCase& row = GetParam();
    const std::string kept = dir_.file("kept.sqlite");
    {
        auto store = NoteStoreContainer::open(kept, nullptr);
        ASSERT_TRUE(store);
        auto context = store->newBackgroundContext();
        NotePtr note = Note::init(*context, QStringLiteral("n"), 1, row.keptModifiedAt, QStringLiteral("text"),
                                  QStringLiteral("Plain Text"), QStringLiteral("title"));
        row.change(*note);
        saveContext(*context);
    }
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("n"), 1, 10, QStringLiteral("text"), QStringLiteral("Plain Text"),
                   QStringLiteral("title"));
        saveContext(*context);
    }
    store_detail::MergeCount count;
    ASSERT_EQ(merge(path(), kept, &count), store_detail::MergeOutcome::Done);
    auto store = openStore();
    QString same, own;
    for (const NotePtr& note : fetchNotes(*store->newBackgroundContext())) {
        if (note->id == QStringLiteral("n"))
            same = fields(*note);
        else
            own = note->body.value_or(QString());
    }
    EXPECT_EQ(same, row.expected);
    EXPECT_EQ(own, row.ownNote);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MergedFields,
    ::testing::Values(
        // Changes that leave modified_at as it was still come over.
        FieldCase{"ATitleChange", [](Note& n) { n.title = QStringLiteral("renamed"); }, 10,
                  "renamed|Plain Text|not pinned|text|10", ""},
        FieldCase{"ALanguageChange", [](Note& n) { n.language = QStringLiteral("Rust"); }, 10,
                  "title|Rust|not pinned|text|10", ""},
        FieldCase{"APin", [](Note& n) { n.pinned = true; }, 10, "title|Plain Text|pinned|text|10", ""},
        FieldCase{"ALaterEdit", [](Note& n) { n.body = QStringLiteral("edited"); }, 11,
                  "title|Plain Text|not pinned|edited|11", ""},
        // Typed after the clock was set back: modified "earlier" than the
        // note here, so it cannot go over it, and is not dropped either.
        FieldCase{"TextAfterAClockStepBack", [](Note& n) { n.body = QStringLiteral("typed later"); }, 9,
                  "title|Plain Text|not pinned|text|10", "typed later"},
        FieldCase{"NothingChanged", [](Note&) {}, 10, "title|Plain Text|not pinned|text|10", ""}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// What the merge wrote is read back field by field: a store that keeps
// other values than it was given (here a trigger) is not taken as holding
// the notes, so the copy they came from is kept.
TEST_F(NotesMerge, ANoteThatDoesNotReadBackIsToldNotDone) {
    const std::string kept = dir_.file("kept.sqlite");
    storeWithNote(kept, "n", 5, QStringLiteral("text"));
    openStore();
    auto into = store_detail::Connection::open(path(), nullptr);
    ASSERT_TRUE(into);
    ASSERT_TRUE(into->exec("CREATE TRIGGER skewed AFTER INSERT ON note BEGIN "
                           "UPDATE note SET language = 'Go' WHERE row = new.row; END",
                           nullptr));
    StoreError error;
    store_detail::MergeCount count;
    EXPECT_EQ(store_detail::mergeNotesFrom(*into, kept, &count, &error), store_detail::MergeOutcome::NotReadBack);
    EXPECT_NE(error.description.find("did not read back"), std::string::npos) << error.description;
}

}  // namespace

namespace {

// Merged for the window whose file was removed: its notes keep the rows and
// revisions it holds, so it goes on with them, and the helper's notes move
// past them; foreign keys hold for their chunks and search copies.
TEST_F(NotesMerge, ANoteStoreMadeApartTakesTheWindowsNotesUnderTheirOwnRows) {
    const std::string kept = dir_.file("kept.sqlite");
    {
        auto store = NoteStoreContainer::open(kept, nullptr);
        ASSERT_TRUE(store);
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 3; ++i) addNote(*context, QStringLiteral("shown%1").arg(i), i, QString(70000, u'x'));
        saveContext(*context);
        auto edit = store->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*edit)) note->body = *note->body + "!";
        saveContext(*edit);
    }
    storeWithNote(path(), "capture", 9, QStringLiteral("captured"));
    const auto rows = [](const std::string& at) {
        QStringList found;
        sqlite3* db = nullptr;
        sqlite3_open_v2(at.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, row, revision FROM note WHERE id LIKE 'shown%' ORDER BY id", -1, &select,
                           nullptr);
        while (sqlite3_step(select) == SQLITE_ROW)
            found << QStringLiteral("%1@%2.%3")
                         .arg(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)))
                         .arg(sqlite3_column_int64(select, 1))
                         .arg(sqlite3_column_int64(select, 2));
        sqlite3_finalize(select);
        sqlite3_close(db);
        return found;
    };
    const QStringList before = rows(kept);
    auto into = store_detail::Connection::open(path(), nullptr);
    ASSERT_TRUE(into);
    StoreError error;
    store_detail::MergeCount count;
    ASSERT_EQ(store_detail::mergeNotesFrom(*into, kept, &count, &error, store_detail::Rows::KeepThose),
              store_detail::MergeOutcome::Done)
        << error.description;
    into.reset();
    EXPECT_EQ(rows(path()), before);
    const FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    EXPECT_EQ(now.notes.size(), 4);
    EXPECT_TRUE(now.notes.contains("capture=captured"));
    auto store = openStore();
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("captured")).size(), 1u);
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("xxx!")).size(), 3u);
}

}  // namespace
