#include "store/derived_tables.h"
#include "store/note_store.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"
#include "store_file_probe.h"
#include "store_fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

class StoreFileChange : public StoreFixture {
protected:
    // A store with notes a and b, a context that fetched them, and "typed"
    // text in a that is not saved yet.
    void SetUp() override { openWithNotes(path()); }
    void openWithNotes(const std::string& at) {
        context_.reset();
        typed_.reset();
        store_.reset();
        StoreError error;
        store_ = NoteStoreContainer::open(at, &error);
        ASSERT_TRUE(store_) << error.description;
        auto seed = store_->newBackgroundContext();
        addNote(*seed, "a", 1, QStringLiteral("alpha"));
        addNote(*seed, "b", 2, QStringLiteral("beta"));
        saveContext(*seed);
        context_ = store_->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*context_))
            if (note->id == QStringLiteral("a")) typed_ = note;
        ASSERT_TRUE(typed_);
    }
    void type(const QString& text) { typed_->body = *typed_->body + text; }
    // What the window does before a save.
    NoteStoreContainer::FileEvent follow(const NotePtr& keptOpen = nullptr) {
        StoreError error;
        NoteStoreContainer::FileEvent event = store_->followFile(&error, [&] { return keptOpen; });
        EXPECT_TRUE(error.description.empty()) << error.description;
        for (const auto& context : event.unsaved) {
            StoreError failure;
            EXPECT_TRUE(context->saveUnsaved(&failure)) << failure.description;
        }
        return event;
    }
    void removeStore(bool withLog) {
        fs::remove(path());
        if (withLog) {
            fs::remove(path() + "-wal");
            fs::remove(path() + "-shm");
        }
    }
    std::string otherStore(const QString& body) {
        const std::string other = dir_.file("other.sqlite");
        {
            StoreError error;
            auto store = NoteStoreContainer::open(other, &error);
            auto context = store->newBackgroundContext();
            addNote(*context, "a", 1, QStringLiteral("alpha from the other store"));
            addNote(*context, "c", 3, body);
            saveContext(*context);
        }
        return other;
    }

    std::unique_ptr<NoteStoreContainer> store_;
    std::shared_ptr<NoteContext> context_;
    NotePtr typed_;
};

// The store removed under the open window: made again with every note the
// window reads, and what was typed since saved into it.
TEST_F(StoreFileChange, ARemovedStoreIsMadeAgainWithEveryNoteAndWhatWasTypedSince) {
    for (const bool withLog : {true, false}) {
        SCOPED_TRACE(withLog ? "with its log files" : "the file alone");
        type(QStringLiteral(" one"));
        saveNote(*context_, typed_);  // in the log, not yet in the file
        removeStore(withLog);
        type(QStringLiteral(" two"));
        EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::Removed);
        saveNote(*context_, typed_);
        const FileContents contents = readFile(path());
        EXPECT_EQ(contents.integrity, "ok");
        EXPECT_EQ(contents.notes, QStringList({"a=" + *typed_->body, "b=beta"}));
        EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::None);
    }
    EXPECT_TRUE(typed_->body->endsWith(QStringLiteral("one two one two")));
}

// Another store moved to the path (a backup put back): its notes are used,
// the typed note is written whole into it, found by id, and the file that
// was replaced is kept aside, whole.
TEST_F(StoreFileChange, AReplacedStoreIsUsedWithWhatWasTypedAndTheOldOneIsKeptAside) {
    const QString longBody = QString(70000, u'x');  // kept in chunks
    const std::string other = otherStore(longBody);
    type(QStringLiteral(" typed before"));
    saveNote(*context_, typed_);
    fs::rename(other, path());
    type(QStringLiteral(" typed after"));
    const NoteStoreContainer::FileEvent event = follow();
    ASSERT_EQ(event.kind, NoteStoreContainer::FileEvent::Replaced);
    const FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    EXPECT_EQ(now.notes, QStringList({"a=alpha typed before typed after", "c=" + longBody}));
    const FileContents aside = readFile(event.keptAside);
    EXPECT_EQ(aside.integrity, "ok");
    EXPECT_EQ(aside.notes, QStringList({"a=alpha typed before", "b=beta"}));
    // The window's next fetch lists the new file's notes.
    QStringList listed;
    for (const NotePtr& note : fetchNotes(*context_)) listed.append(*note->id + "=" + *note->body);
    EXPECT_EQ(listed, QStringList({"c=" + longBody, "a=alpha typed before typed after"}));
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file the store cannot be (empty, not SQLite, another program's SQLite
// file, a newer schema) moved onto the path: kept aside once, its bytes as
// they were, and the store written again at the path with what was typed.
// Looking again finds nothing more to do.
TEST_F(StoreFileChange, AFileThatIsNoUsableStoreIsKeptAsideOnceAndTheStoreWrittenAgain) {
    const std::string put = dir_.file("put");
    const struct {
        const char* name;
        std::function<void()> make;
    } rows[] = {
        {"an empty file", [&] { std::ofstream(put) << ""; }},
        {"an export", [&] { std::ofstream(put) << "id,title,body\n1,t,saved over the store\n"; }},
        {"another program's database",
         [&] {
             sqlite3* db = nullptr;
             sqlite3_open(put.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"a newer note store",
         [&] {
             { auto newer = NoteStoreContainer::open(put, nullptr); }
             sqlite3* db = nullptr;
             sqlite3_open(put.c_str(), &db);
             sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.make();
        const std::string bytes = bytesOf(put);
        type(QStringLiteral(" x"));
        saveNote(*context_, typed_);
        fs::rename(put, path());
        const NoteStoreContainer::FileEvent event = follow();
        EXPECT_EQ(event.kind, NoteStoreContainer::FileEvent::Foreign);
        EXPECT_EQ(bytesOf(event.foreignKeptAt), bytes);
        EXPECT_EQ(besidePath(path(), " ("), std::vector<std::string>{event.foreignKeptAt});
        EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::None);
        type(QStringLiteral("!"));
        saveNote(*context_, typed_);
        const FileContents contents = readFile(path());
        EXPECT_EQ(contents.integrity, "ok");
        EXPECT_EQ(contents.notes, QStringList({"a=" + *typed_->body, "b=beta"}));
        fs::remove(event.foreignKeptAt);
    }
}

// The path is a link into another folder (a synced one): a removed target,
// or its removed folder, is written again there, and the link stays.
TEST_F(StoreFileChange, ALinkAtThePathIsFollowedToItsTarget) {
    const std::string synced = dir_.file("synced"), target = synced + "/Quillarium.sqlite", link = dir_.file("link");
    fs::create_directory(synced);
    fs::create_symlink(target, link);
    openWithNotes(link);
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "its folder removed" : "the target removed");
        type(QStringLiteral(" x"));
        saveNote(*context_, typed_);
        if (folder) {
            fs::remove_all(synced);
        } else {
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(target + suffix);
        }
        const NoteStoreContainer::FileEvent event = follow();
        EXPECT_EQ(event.kind, NoteStoreContainer::FileEvent::Removed);
        EXPECT_EQ(event.madeAt, target);
        EXPECT_EQ(event.folderMade, folder);
        EXPECT_TRUE(fs::is_symlink(link));
        const FileContents contents = readFile(target);
        EXPECT_EQ(contents.integrity, "ok");
        EXPECT_EQ(contents.notes, QStringList({"a=" + *typed_->body, "b=beta"}));
        EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::None);
    }
}

// The notes shown before a replacement are kept under a free name: a file
// already named as the copy would be (a second replacement in the same
// second, an hour repeated) is passed over and left as it was.
TEST_F(StoreFileChange, AKeptCopyNeverTakesANameInUse) {
    std::vector<std::string> taken;
    for (int s = 0; s < 4; ++s) {
        taken.push_back(path() + " (replaced " +
                        QDateTime::currentDateTime().addSecs(s).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString() +
                        ")");
        std::ofstream(taken.back()) << "taken";
    }
    fs::rename(otherStore(QStringLiteral("gamma")), path());
    const NoteStoreContainer::FileEvent event = follow();
    ASSERT_EQ(event.kind, NoteStoreContainer::FileEvent::Replaced);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), event.keptAside), 0);
    for (const std::string& name : taken) EXPECT_EQ(bytesOf(name), "taken");
    EXPECT_EQ(readFile(event.keptAside).notes, QStringList({"a=alpha", "b=beta"}));
}

// The note being edited, saved already, stays in the store put at the path
// when that store lacks it.
TEST_F(StoreFileChange, TheNoteBeingEditedIsWrittenIntoAReplacementThatLacksIt) {
    NotePtr b;
    for (const NotePtr& note : fetchNotes(*context_))
        if (note->id == QStringLiteral("b")) b = note;
    ASSERT_TRUE(b);
    b->body = QStringLiteral("beta typed");
    saveNote(*context_, b);
    fs::rename(otherStore(QStringLiteral("gamma")), path());
    EXPECT_EQ(follow(b).kind, NoteStoreContainer::FileEvent::Replaced);
    EXPECT_EQ(readFile(path()).notes,
              QStringList({"a=alpha from the other store", "b=beta typed", "c=gamma"}));
}

// The log removed under the open window: what only it held is copied into
// the file, and saving goes on through a new connection.
TEST_F(StoreFileChange, ARemovedLogIsCopiedIntoTheFileAndSavingGoesOn) {
    type(QStringLiteral(" in the log"));
    saveNote(*context_, typed_);
    fs::remove(path() + "-wal");
    EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::LogRemoved);
    type(QStringLiteral(" after"));
    saveNote(*context_, typed_);
    store_.reset();
    const FileContents contents = readFile(path());
    EXPECT_EQ(contents.integrity, "ok");
    EXPECT_EQ(contents.notes, QStringList({"a=alpha in the log after", "b=beta"}));
}

}  // namespace

namespace {

using Damage = StoreFixture;

// A damaged page costs the note kept there: it reads as a note that could
// not be read, the others read as they are, and saving goes on.
TEST_F(Damage, ANoteWhoseChunksAreDamagedReadsAsUnreadableAndTheRestGoesOn) {
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        addNote(*context, "long", 1, QString(70000, u'x'));
        addNote(*context, "short", 2, QStringLiteral("kept"));
        saveContext(*context);
    }  // closing copies the log into the file
    damagePage(path(), rootPage(path(), "note_chunk"));
    auto store = openStore();
    auto context = store->newBackgroundContext();
    QStringList bodies;
    for (const NotePtr& note : fetchNotes(*context)) bodies.append(*note->id + "=" + note->body->left(27));
    EXPECT_EQ(bodies, QStringList({"short=kept", "long=This note could not be read"}));
    addNote(*context, "new", 3, QStringLiteral("typed after"));
    saveContext(*context);
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext()).front()->body, QStringLiteral("typed after"));
}

}  // namespace

namespace {

// Damaged search copies are made again from the notes; saves, which write
// them, go on, and search finds what the notes hold.
TEST_F(Damage, DamagedSearchCopiesAreMadeAgainAndSavesGoOn) {
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 300; ++i) addNote(*context, QString::number(i), i, QStringLiteral("Straße %1").arg(i));
        saveContext(*context);
    }
    damagePage(path(), rootPage(path(), "note_search"));
    auto store = openStore();
    auto context = store->newBackgroundContext();
    addNote(*context, "new", 1000, QStringLiteral("typed after"));
    StoreError error;
    ASSERT_FALSE(context->save(&error));
    EXPECT_EQ(store->remakeDamagedDerivedData(&error), std::vector<std::string>{"note_search"});
    // Folded by the repair, on its thread, not left for the next search.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM note_search_pending), (SELECT count(*) FROM note_search)",
                           -1, &count, nullptr);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), 0);
        EXPECT_EQ(sqlite3_column_int(count, 1), 300);
        sqlite3_finalize(count);
        sqlite3_close(db);
    }
    ASSERT_TRUE(context->saveUnsaved(&error)) << error.description;
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("STRASSE 29")).size(), 11u);
    EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("typed")).size(), 1u);
    store.reset();
    EXPECT_EQ(readFile(path()).integrity, "ok");
    EXPECT_EQ(readFile(path()).notes.size(), 301);
}

// A repair is one step. Cut after its transaction (a kill, the program
// ending), or left by an older version between its two commits (a table
// made from the notes gone from the schema, its damaged pages owned by
// none, found at the next start), the store goes on taking saves, also on
// a connection that read the schema before the cut; the next repair
// finishes it, and SQLite finds the file whole.
TEST_F(Damage, ARepairCutShortIsFinishedByTheNextOne) {
    const auto forget = [&](const char* table) {
        runSql(path(), ("PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE tbl_name = '" + std::string(table) +
             "'; PRAGMA writable_schema=OFF;")
                .c_str());
    };
    const struct Cut {
        const char* name;
        std::function<void()> leave;
        bool restart;
    } cuts[] = {
        {"cut after its transaction",
         [&] {
             damagePage(path(), rootPage(path(), "note_search"));
             StoreError error;
             auto connection = store_detail::Connection::open(path(), &error);
             ASSERT_TRUE(connection) << error.description;
             ASSERT_TRUE(store_detail::replaceDerivedTables(*connection, {"note_search"}, &error)) << error.description;
         },
         false},
        {"the damaged search copies forgotten, not made again",
         [&] {
             damagePage(path(), rootPage(path(), "note_search"));
             forget("note_search");
         },
         true},
        {"the list of folds forgotten", [&] { forget("note_search_pending"); }, true},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
        auto store = openStore();
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 300; ++i) addNote(*context, QString::number(i), i, QStringLiteral("Straße %1").arg(i));
        saveContext(*context);
        runSql(path(), "PRAGMA wal_checkpoint(TRUNCATE)");
        cut.leave();
        if (cut.restart) {
            context.reset();
            store = openStore();
            context = store->newBackgroundContext();
        }

        addNote(*context, "new", 1000, QStringLiteral("typed after"));
        StoreError error;
        if (!context->save(&error)) {
            EXPECT_TRUE(isDamage(error)) << error.description;
        }
        store->remakeDamagedDerivedData(&error);
        ASSERT_TRUE(context->saveUnsaved(&error)) << error.description;
        EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("STRASSE 29")).size(), 11u);
        EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("typed")).size(), 1u);
        context.reset();
        store.reset();
        EXPECT_EQ(readFile(path()).integrity, "ok");
        EXPECT_EQ(readFile(path()).notes.size(), 301);
    }
}

// What stands at the store's path is told in words with what to do, where
// opening it only says "disk I/O error".
TEST(StorePathProblem, NamesWhatStandsAtThePath) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("folder"), pipe = dir.file("pipe"), locked = dir.file("locked"),
                      store = dir.file("store"), missing = dir.file("missing");
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    { std::ofstream(locked) << ""; }
    ::chmod(locked.c_str(), 0200);
    { std::ofstream(store) << ""; }
    EXPECT_EQ(storePathProblem(folder), "There is a folder at " + folder +
                                            ", where the note store file belongs. Move or rename that folder.");
    EXPECT_EQ(storePathProblem(pipe), "There is a named pipe at " + pipe +
                                          ", where the note store file belongs. Remove it or move it elsewhere.");
    if (::geteuid() != 0) {  // root reads any file
        EXPECT_NE(storePathProblem(locked).find(locked + " cannot be read"), std::string::npos);
    }
    EXPECT_EQ(storePathProblem(store), "");
    EXPECT_EQ(storePathProblem(missing), "");
}

}  // namespace
