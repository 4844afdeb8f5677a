// The notes of a store file brought into another: nothing of either is
// lost, and for a note both hold the text modified later is the one kept.
#include "store/notes_merge.h"
#include "store/note_store.h"
#include "store/sqlite_db.h"
#include "store_file_probe.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using NotesMerge = StoreFixture;

store_detail::MergeOutcome merge(const std::string& into, const std::string& from, store_detail::MergeCount* count,
                                 store_detail::Rows rows = store_detail::Rows::Choose) {
    auto connection = store_detail::Connection::open(into, nullptr);
    EXPECT_TRUE(connection);
    if (!connection) return store_detail::MergeOutcome::NotDone;
    StoreError error;
    const store_detail::MergeOutcome outcome = store_detail::mergeNotesFrom(*connection, from, count, &error, rows);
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
        addNote(*context, "no id", 2, QStringLiteral("without an id"));
        saveContext(*context);
    }
    runSql(kept, "UPDATE note SET id = NULL WHERE id = 'no id'");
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
                                  "older here=newer text at the path", "only kept=kept alone", "<new id>=older text",
                                  "=without an id"};
    store_detail::MergeCount count;
    ASSERT_EQ(merge(path(), kept, &count), store_detail::MergeOutcome::Done);
    EXPECT_EQ(count.added, 4);
    EXPECT_EQ(count.updated, 1);
    EXPECT_EQ(count.shared, 2);
    // Brought in already (a merge repeated after a kill): a second time
    // changes nothing, and a note without an id does not come over twice.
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
    EXPECT_EQ(readFile(kept).notes.size(), 5);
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
    store_detail::MergeCount count;
    ASSERT_EQ(merge(path(), kept, &count, store_detail::Rows::KeepThose), store_detail::MergeOutcome::Done);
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

namespace {

// (id, row, revision) of every note of a file, by id.
std::map<QString, std::pair<qint64, qint64>> rowsOf(const std::string& at) {
    std::map<QString, std::pair<qint64, qint64>> found;
    sqlite3* db = nullptr;
    sqlite3_open_v2(at.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, row, revision FROM note", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW)
        found[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)))] = {
            sqlite3_column_int64(select, 1), sqlite3_column_int64(select, 2)};
    sqlite3_finalize(select);
    sqlite3_close(db);
    return found;
}

// Merged for the window when a copy of its store was put at the path (a
// backup): a note both hold takes the row the window has for it, under the
// revision the window read where it reads as the window holds it, and a
// later one where the backup's is kept, so that the window reads that anew.
TEST_F(NotesMerge, ABackupAtThePathTakesTheWindowsRowsForTheNotesBothHold) {
    const std::string kept = dir_.file("kept.sqlite");
    const QString longBody = QString(70000, u'w');  // kept in chunks
    {
        auto store = NoteStoreContainer::open(kept, nullptr);
        ASSERT_TRUE(store);
        auto context = store->newBackgroundContext();
        addNote(*context, "later here", 5, QStringLiteral("window later"));
        addNote(*context, "later there", 1, QStringLiteral("window older"));
        addNote(*context, "same", 3, longBody);
        addNote(*context, "window only", 2, QStringLiteral("typed in the window"));
        saveContext(*context);
        auto edit = store->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*edit)) note->title = QStringLiteral("edited");
        saveContext(*edit);
    }
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        // Rows before the shared ones: the backup's rows are not the window's.
        for (int i = 0; i < 5; ++i) addNote(*context, QStringLiteral("backup only %1").arg(i), 4, QStringLiteral("old"));
        addNote(*context, "later here", 1, QStringLiteral("backup older"), QStringLiteral("edited"));
        addNote(*context, "later there", 9, QStringLiteral("backup later"), QStringLiteral("edited"));
        addNote(*context, "same", 3, longBody, QStringLiteral("edited"));
        saveContext(*context);
    }
    const auto before = rowsOf(kept);
    store_detail::MergeCount count;
    ASSERT_EQ(merge(path(), kept, &count, store_detail::Rows::KeepThose), store_detail::MergeOutcome::Done);
    EXPECT_EQ(count.shared, 3);
    const auto after = rowsOf(path());
    for (const char* id : {"later here", "same", "window only"}) EXPECT_EQ(after.at(id), before.at(id)) << id;
    EXPECT_EQ(after.at("later there").first, before.at("later there").first);
    EXPECT_GT(after.at("later there").second, before.at("later there").second);
    const FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    EXPECT_EQ(now.notes.size(), 10);
    for (const QString& note : {QStringLiteral("later here=window later"), QStringLiteral("later there=backup later"),
                                "same=" + longBody, QStringLiteral("window only=typed in the window")})
        EXPECT_TRUE(now.notes.contains(note)) << note.left(40).toStdString();
    auto store = openStore();
    EXPECT_EQ(ids(fetchNotes(*store->newBackgroundContext(), QStringLiteral("backup later"))),
              QStringList({"later there"}));
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("window older")).size(), 1u);
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("wwww")).size(), 1u);
}

}  // namespace
