/*
 * Checks the note store through its public calls: search, list order, change tracking, saving
 * beside other connections, and the refusal of files that are not note stores. A typical test adds
 * or edits notes in one context, saves it, and reads the result through a new context, so that
 * what it compares comes from the file and not from objects still in memory. A second store or a
 * raw SQLite connection on the same path plays the other program. The last tests cover the
 * container the programs open at start, which ends the process when it cannot be used.
 */
#include "store/note_store.h"
#include "store/note_store_location.h"
#include "store_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// ---- search ---------------------------------------------------------------

struct SearchCase {
    const char* name;
    // UTF-8 bytes, turned into a QString only when the test runs.
    const char* text;
    QStringList expected;  // ids, in list order
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages,
// in place of the raw bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class NoteSearch : public StoreFixture, public ::testing::WithParamInterface<SearchCase> {};

// Stores one fixed set of nine notes for each row of the table and compares the ids found, order
// included. A row therefore also fails when a search finds a note too many.
TEST_P(NoteSearch, MatchesTitleOrBodyIgnoringCaseAndDiacritics) {
    auto store = openStore();
    auto writer = store->newBackgroundContext();
    // Newest last, so the expected order is the reverse of insertion.
    addNote(*writer, "cafe", 1, "espresso", QStringLiteral("Café menu"));
    // std::nullopt stores no title at all, so this note can be found by its body alone. The
    // QString() given to "angstrom" below is a title that is present but empty.
    addNote(*writer, "naive", 2, QStringLiteral("A NAÏVE approach"), std::nullopt);
    addNote(*writer, "percent", 3, "grew 50% this year", QStringLiteral("Budget"));
    addNote(*writer, "underscore", 4, "x", QStringLiteral("snake_case names"));
    addNote(*writer, "plain", 5, "nothing special here", QStringLiteral("plain"));
    addNote(*writer, "angstrom", 6, QStringLiteral("1 Ångström is tiny, 😀"), QString());
    addNote(*writer, "sharp", 7, QStringLiteral("Die Größe"), std::nullopt);
    addNote(*writer, "ligature", 8, QStringLiteral("ﬁne print"), std::nullopt);
    addNote(*writer, "digraph", 9, QStringLiteral("Ǆ and ǆ"), std::nullopt);
    saveContext(*writer);

    auto reader = store->newBackgroundContext();
    EXPECT_EQ(ids(fetchNotes(*reader, QString::fromUtf8(GetParam().text))), GetParam().expected);
}

// Both sides are folded before they are compared: "Größe" becomes "grosse", so "GROẞ", folded to
// "gross", is found inside it. The wildcard rows are chosen so that a LIKE pattern passed through
// unescaped would show: "%" would find all nine notes, and "n_i" would find "naive" through its
// letters "nai".
INSTANTIATE_TEST_SUITE_P(
    Table, NoteSearch,
    ::testing::Values(
        SearchCase{"EmptyTextFindsEverything", "",
                   {"digraph", "ligature", "sharp", "angstrom", "plain", "underscore", "percent", "naive", "cafe"}},
        SearchCase{"PlainTextIgnoresDiacriticsOfTheNote", "cafe", {"cafe"}},
        SearchCase{"UpperCaseAccentedTextFindsLowerCase", "CAFÉ", {"cafe"}},
        SearchCase{"DiacriticsInTheSearchTextAreIgnored", "nàïvé", {"naive"}},
        SearchCase{"ANoteWithoutTitleIsFoundByItsBody", "naive", {"naive"}},
        SearchCase{"BodyMatchesAnywhere", "ESPRESSO", {"cafe"}},
        SearchCase{"RingAndUmlautFold", "angstrom", {"angstrom"}},
        SearchCase{"EmojiMatches", "😀", {"angstrom"}},
        // Full case folding, as the platform's case-insensitive compare.
        SearchCase{"SharpSIsSs", "grosse", {"sharp"}},
        SearchCase{"SsIsSharpS", "GROẞ", {"sharp"}},
        SearchCase{"LigatureIsItsLetters", "fine", {"ligature"}},
        SearchCase{"LettersAreTheLigature", "ﬁ", {"ligature"}},
        SearchCase{"TitlecaseDigraphIsItsOtherCases", "ǅ", {"digraph"}},
        SearchCase{"PercentIsLiteral", "%", {"percent"}},
        SearchCase{"PercentInsideAWordIsLiteral", "50%", {"percent"}},
        SearchCase{"UnderscoreIsLiteral", "e_c", {"underscore"}},
        SearchCase{"LikeWildcardsMatchNothingElse", "n_i", {}},
        SearchCase{"QuoteAndSqlTextAreJustText", "' OR 1=1 --", {}},
        SearchCase{"NoMatchGivesNothing", "zzz", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// ---- sort -----------------------------------------------------------------

TEST_F(StoreFixture, PinnedNotesComeFirstThenNewestModified) {
    // Pins outrank dates: "pinned-old" at 50 stands before "new" at 300. Among the unpinned notes
    // modifiedAt decides, giving 300, 150, the four ties at 120, then 100.
    auto store = openStore();
    auto context = store->newBackgroundContext();
    addNote(*context, "old", 100);
    addNote(*context, "pinned-old", 50, "b", QStringLiteral("t"), true);
    addNote(*context, "new", 300);
    addNote(*context, "pinned-new", 200, "b", QStringLiteral("t"), true);
    addNote(*context, "middle", 150);
    saveContext(*context);

    // Ties of modifiedAt: the newer createdAt first, then the greater id,
    // whatever the order of insertion.
    addNote(*context, "tie-b", 120);
    addNote(*context, "tie-a", 120);
    NotePtr created = addNote(*context, "tie-created-later", 120);
    created->createdAt = 130;
    NotePtr undated = addNote(*context, "tie-z-uncreated", 120);
    // A note without createdAt comes after the tied notes that have one. By id alone
    // "tie-z-uncreated" would lead the ties, so its place at their end shows that the date is
    // compared first.
    undated->createdAt.reset();
    saveContext(*context);

    const QStringList expected{"pinned-new", "pinned-old", "new", "middle", "tie-created-later", "tie-b", "tie-a",
                               "tie-z-uncreated", "old"};
    auto fresh = store->newBackgroundContext();
    const auto notes = fetchNotes(*fresh);
    EXPECT_EQ(ids(notes), expected);
    // The in-memory order agrees with the store's.
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_TRUE(noteSortsBefore(*notes[i - 1], *notes[i])) << i;
    // The text "b" occurs in the body of all nine notes, so a search must return the full list in
    // the same order as a plain fetch.
    EXPECT_EQ(ids(fetchNotes(*fresh, "b")), expected);
}

// ---- contexts and saving --------------------------------------------------

sqlite3_int64 dataVersion(sqlite3* db) {
    // SQLite changes this number when a different connection commits, not for commits of the
    // connection that asks. The values can only be compared when they come from the same open
    // connection, which is why the test keeps one observer throughout.
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr);
    sqlite3_step(statement);
    const sqlite3_int64 version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

TEST_F(StoreFixture, SavingWithoutChangesDoesNotTouchTheFile) {
    auto store = openStore();
    {
        auto context = store->newBackgroundContext();
        addNote(*context, "a", 1);
        saveContext(*context);
    }
    sqlite3* observer = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &observer), SQLITE_OK);
    const auto before = dataVersion(observer);
    // In WAL mode commits go to this side file first. The test compares its size as well as the
    // data version, so that a save which writes something is noticed in either place.
    const auto walSize = std::filesystem::file_size(path() + "-wal");

    auto context = store->newBackgroundContext();
    auto notes = fetchNotes(*context);
    ASSERT_EQ(notes.size(), 1u);
    // The same text in a new buffer is no change either.
    notes[0]->body = QString::fromUtf8(QByteArray("bo") + "dy");
    EXPECT_FALSE(context->hasChanges());
    saveContext(*context);
    EXPECT_EQ(dataVersion(observer), before);
    EXPECT_EQ(std::filesystem::file_size(path() + "-wal"), walSize);

    // The counterpart to the checks above: a real edit has to move the observer's number,
    // otherwise the equal values before would prove nothing.
    notes[0]->body = QStringLiteral("changed");
    EXPECT_TRUE(context->hasChanges());
    saveContext(*context);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_NE(dataVersion(observer), before);
    sqlite3_close(observer);
}

TEST_F(StoreFixture, ANewNoteReadsUnpinnedAndKeepsEveryField) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    // Both fractions, .25 and .5, are exact in a double of this size, so the comparisons below can
    // ask for equality without a tolerance. Note::init also places the note in the context, and
    // the save needs no further call to include it.
    NotePtr note = Note::init(*context, "ID-1", 1700000000000.25, 1700000000001.5,
                              QStringLiteral("body\n“x”"), "Swift", "");
    EXPECT_FALSE(note->pinned);
    saveContext(*context);

    auto fresh = store->newBackgroundContext();
    const auto notes = fetchNotes(*fresh);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FALSE(notes[0]->pinned);
    EXPECT_EQ(notes[0]->id, QStringLiteral("ID-1"));
    EXPECT_EQ(notes[0]->createdAt, 1700000000000.25);
    EXPECT_EQ(notes[0]->modifiedAt, 1700000000001.5);
    EXPECT_EQ(notes[0]->body, QStringLiteral("body\n“x”"));
    EXPECT_EQ(notes[0]->language, QStringLiteral("Swift"));
    // An empty title is a title, not an absent one.
    EXPECT_EQ(notes[0]->title, QString(""));
}

TEST_F(StoreFixture, OtherConnectionsWritesShowOnlyInANewFetch) {
    auto store = openStore();
    auto other = openStore();
    auto context = store->newBackgroundContext();
    addNote(*context, "mine", 1);
    saveContext(*context);
    // Fetched before the other store writes, so these objects hold the old title while the file
    // moves on.
    const auto before = fetchNotes(*context);

    auto otherContext = other->newBackgroundContext();
    auto theirs = fetchNotes(*otherContext);
    ASSERT_EQ(theirs.size(), 1u);
    theirs[0]->title = QStringLiteral("their title");
    addNote(*otherContext, "theirs", 2);
    saveContext(*otherContext);

    // Already fetched notes keep their values; a new context sees it all.
    EXPECT_EQ(before[0]->title, QStringLiteral("title"));
    auto fresh = store->newBackgroundContext();
    const auto after = fetchNotes(*fresh);
    // The other connection's note has modifiedAt 2 and stands before "mine" with 1, which is why
    // the changed title is looked up at index 1.
    EXPECT_EQ(ids(after), (QStringList{"theirs", "mine"}));
    EXPECT_EQ(after[1]->title, QStringLiteral("their title"));
}

TEST_F(StoreFixture, ASearchGivesTheTextsAnotherConnectionJustWrote) {
    auto store = openStore();
    auto other = openStore();
    auto context = store->newBackgroundContext();
    addNote(*context, "edited", 1, "old body");
    addNote(*context, "kept", 2, "body kept as it was");
    saveContext(*context);
    fetchNotes(*store->newBackgroundContext());  // every text now read once

    auto otherContext = other->newBackgroundContext();
    // Only one of the two bodies changes. The search below must bring the new text for that note
    // and the untouched text for the other, whatever the store may have kept from the earlier
    // read.
    for (const NotePtr& note : fetchNotes(*otherContext)) {
        if (note->id == QStringLiteral("edited")) note->body = QStringLiteral("new body");
    }
    saveContext(*otherContext);

    // The context is a temporary that ends with this statement, while the notes are read
    // afterwards. Fetched notes must therefore stay readable once their context is gone.
    const auto found = fetchNotes(*store->newBackgroundContext(), QStringLiteral("body"));
    ASSERT_EQ(ids(found), (QStringList{"kept", "edited"}));
    EXPECT_EQ(found[0]->body, QStringLiteral("body kept as it was"));
    EXPECT_EQ(found[1]->body, QStringLiteral("new body"));
    // The old text must no longer match either. A search that still looked at the earlier body
    // would find the edited note here.
    EXPECT_TRUE(fetchNotes(*store->newBackgroundContext(), QStringLiteral("old")).empty());
}

TEST_F(StoreFixture, ASaveWritesOnlyTheFieldsItChanged) {
    auto store = openStore();
    auto other = openStore();
    {
        auto context = store->newBackgroundContext();
        addNote(*context, "n", 1, "old body", QStringLiteral("old title"));
        saveContext(*context);
    }
    auto mine = store->newBackgroundContext();
    auto theirs = other->newBackgroundContext();
    // Both contexts read the row before either one saves, so this copy still carries "old title"
    // when it is written. A save of the whole row would put that title back over the other
    // connection's edit.
    auto myNote = fetchNotes(*mine).at(0);
    auto theirNote = fetchNotes(*theirs).at(0);
    theirNote->title = QStringLiteral("their title");
    saveContext(*theirs);
    myNote->body = QStringLiteral("my body");
    saveContext(*mine);

    auto check = store->newBackgroundContext();
    const auto notes = fetchNotes(*check);
    EXPECT_EQ(notes.at(0)->title, QStringLiteral("their title"));
    EXPECT_EQ(notes.at(0)->body, QStringLiteral("my body"));
    // The search copy follows the body.
    EXPECT_EQ(fetchNotes(*check, "my body").size(), 1u);
    // Finding nothing here shows that the searchable text was replaced, not added to.
    EXPECT_EQ(fetchNotes(*check, "old body").size(), 0u);
}

TEST_F(StoreFixture, DeletionsAndRefetchesInOneContext) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    addNote(*context, "keep", 2);
    NotePtr gone = addNote(*context, "gone", 1, "findme");
    saveContext(*context);

    // Refetching gives the same objects, unsaved changes included.
    auto first = fetchNotes(*context);
    first[0]->title = QStringLiteral("unsaved");
    // The second fetch must hand out the object that the context already tracks. A new object read
    // from the file would show the stored title, and the pending edit would be split from what the
    // caller sees.
    auto second = fetchNotes(*context);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(second[0]->title, QStringLiteral("unsaved"));

    // The deletion counts at once for fetches in this context, although the file still holds the
    // note until the save. The pending title of "keep" goes out with that same save.
    context->deleteNote(gone);
    EXPECT_EQ(ids(fetchNotes(*context)), QStringList{"keep"});
    saveContext(*context);
    auto fresh = store->newBackgroundContext();
    EXPECT_EQ(ids(fetchNotes(*fresh)), QStringList{"keep"});
    EXPECT_TRUE(fetchNotes(*fresh, "findme").empty());

    // Inserted and deleted before any save: nothing to write.
    NotePtr temporary = addNote(*fresh, "temporary", 3);
    fresh->deleteNote(temporary);
    EXPECT_FALSE(fresh->hasChanges());
}

// What the user typed into a note another process deleted is not dropped:
// the note comes back with its id and the typed text, once.
TEST_F(StoreFixture, EditingANoteAnotherConnectionDeletedStoresItAgainWithTheEdit) {
    auto store = openStore();
    auto other = openStore();
    {
        auto context = store->newBackgroundContext();
        addNote(*context, "n", 1);
        saveContext(*context);
    }
    auto mine = store->newBackgroundContext();
    auto note = fetchNotes(*mine).at(0);
    auto theirs = other->newBackgroundContext();
    // Removes the row while "mine" still holds its fetched copy, so the later save finds no row to
    // update.
    theirs->deleteNote(fetchNotes(*theirs).at(0));
    saveContext(*theirs);

    note->body = QStringLiteral("edited");
    saveContext(*mine);
    EXPECT_FALSE(mine->hasChanges());
    // A second edit through the same object must update the row that the first save put back.
    // Inserting again would leave two notes, which the check on the ids below would show.
    note->body = QStringLiteral("edited again");
    saveContext(*mine);
    auto fresh = store->newBackgroundContext();
    const auto notes = fetchNotes(*fresh);
    ASSERT_EQ(ids(notes), QStringList{"n"});
    EXPECT_EQ(notes[0]->body, QStringLiteral("edited again"));
    // The date was never edited in this context, so its value shows that the note was stored again
    // with all its fields and not just the changed body.
    EXPECT_EQ(notes[0]->createdAt, 1.0);
}

TEST_F(StoreFixture, ASaveWaitsForAnotherWriterInsteadOfFailing) {
    auto store = openStore();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    // Takes SQLite's write lock at once without writing anything, which stands in for a program in
    // the middle of a save.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread holder([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    auto context = store->newBackgroundContext();
    addNote(*context, "waited", 1);
    StoreError error;
    // Calls save directly, since saveContext would wait out a busy store by itself and hide a
    // failure here.
    EXPECT_TRUE(context->save(&error)) << error.description;
    // The thread still uses the connection until its COMMIT has run, so it has to end before the
    // connection is closed.
    holder.join();
    sqlite3_close(other);
    auto fresh = store->newBackgroundContext();
    EXPECT_EQ(ids(fetchNotes(*fresh)), QStringList{"waited"});
}

// A writer that holds the lock longer than one busy wait: a bare save fails
// as busy and keeps its changes; the programs' save waits until the lock is
// free instead of ending the program.
TEST_F(StoreFixture, ALockHeldPastTheBusyWaitIsWaitedOutNotFatal) {
    auto store = openStore();
    // Shortens the wait so that the bare save gives up soon; the lock is not released until the
    // thread further down is started.
    store->setBusyWait(20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto context = store->newBackgroundContext();
    addNote(*context, "waited", 1);
    StoreError error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_TRUE(error.busy()) << error.description;
    // A failed save must leave the changes pending, because the saveContext call below writes this
    // same note without it being added again.
    EXPECT_TRUE(context->hasChanges());

    // Started only after the bare save has failed, so the lock is certainly held during that first
    // attempt.
    std::thread holder([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    ::testing::internal::CaptureStderr();
    // The captured text is compared as a whole, so a message repeated for each wait that runs out
    // would fail the test.
    saveContext(*context);
    // Said once, in the running program's name and at its level.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[store_notes_test] INFO: The note store is busy; waiting for the other writer to finish.\n");
    holder.join();
    sqlite3_close(other);
    auto fresh = store->newBackgroundContext();
    EXPECT_EQ(ids(fetchNotes(*fresh)), QStringList{"waited"});
}

// ---- files that are not a usable note store ------------------------------

QByteArray readAll(const std::string& path) {
    // A file that cannot be opened gives a marker text, so that it does not compare equal to an
    // empty file.
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const std::string& path, const QByteArray& bytes) {
    // The file closes when this object goes out of scope, so the bytes are written before the
    // caller opens the path by other means.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs one or more statements separated by semicolons. sqlite3_open creates a missing file, which
// the cases below use to build a foreign database from nothing.
void runSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

struct RefusedCase {
    const char* name;
    // Builds the file at a path that holds nothing yet. A plain function pointer is enough because
    // the lambdas in the table capture nothing.
    void (*make)(const std::string& path);
    // A part of the expected description, not the whole of it.
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedFile : public StoreFixture, public ::testing::WithParamInterface<RefusedCase> {};

// Takes the bytes before the attempt and compares them after it, so that even a changed header
// shows. The side files are checked as well, because SQLite can create them merely by opening or
// reading a database.
TEST_P(RefusedFile, IsRefusedWithAClearMessageAndLeftUntouched) {
    GetParam().make(path());
    const QByteArray before = readAll(path());

    StoreError error;
    EXPECT_EQ(NoteStoreContainer::open(path(), &error), nullptr);
    EXPECT_NE(error.description.find(GetParam().message), std::string::npos) << error.description;
    EXPECT_NE(error.userInfo.find(path()), std::string::npos) << error.userInfo;
    EXPECT_EQ(readAll(path()), before);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(path() + suffix)) << suffix;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFile,
    ::testing::Values(
        RefusedCase{"TextFile",
                    [](const std::string& p) { writeAll(p, QByteArray(5000, 'x')); },
                    "does not read as an SQLite database"},
        RefusedCase{"AnotherProgramsDatabase",
                    [](const std::string& p) {
                        runSql(p, "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('a')");
                    },
                    "not a Quillarium note store (unknown application id)"},
        RefusedCase{"NewerSchema",
                    [](const std::string& p) {
                        {
                            StoreError error;
                            // The container is a temporary and is gone at the end of this
                            // statement. The journal mode change that follows needs the database
                            // to itself.
                            ASSERT_TRUE(NoteStoreContainer::open(p, &error));
                        }
                        // Leaving WAL mode puts everything into the main file and marks it as no
                        // longer using a WAL, so a later open has no reason to create the side
                        // files whose absence the test checks. Only the schema number then sets
                        // this file apart from a usable store.
                        runSql(p, "PRAGMA journal_mode=DELETE; PRAGMA user_version=7");
                    },
                    "written by a newer version of Quillarium (schema 7"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- the programs' container ----------------------------------------------

TEST(NoteStoreContainerDeath, CreatesMissingFoldersAndEndsOnAForeignFile) {
    testsupport::TempDir data;
    testsupport::ScopedEnv env("XDG_DATA_HOME", data.path());
    const std::string expected =
        data.path() + "/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite";
    EXPECT_EQ(noteStorePath(), expected);
    EXPECT_TRUE(makeNoteStoreContainer());
    EXPECT_TRUE(std::filesystem::exists(expected));

    // The side files go together with the database. A -wal file left behind would belong to a
    // database that no longer exists, while a new one is made under the same name.
    std::filesystem::remove(expected);
    std::filesystem::remove(expected + "-wal");
    std::filesystem::remove(expected + "-shm");
    runSql(expected, "CREATE TABLE t(x)");  // another program's database
    // The statement runs in a child process, and the pattern is matched against what that child
    // writes to stderr, so this test goes on after the program has ended there.
    EXPECT_DEATH(makeNoteStoreContainer(),
                 "Unresolved error The file is not a Quillarium note store .*, \\{path = ");
}

TEST(NoteStoreContainerDeath, EndsWhenTheFoldersCannotBeMade) {
    testsupport::TempDir data;
    // The data home is a plain file, so no folder can be made under it.
    writeAll(data.path() + "/file", "x");
    testsupport::ScopedEnv env("XDG_DATA_HOME", data.path() + "/file");
    // An empty path is how noteStorePath reports that there is no usable folder; the container
    // turns that into the message below and ends the process.
    EXPECT_EQ(noteStorePath(), "");
    EXPECT_DEATH(makeNoteStoreContainer(), "Failed to find Quillarium sqlite directory\\.");
}

}  // namespace
