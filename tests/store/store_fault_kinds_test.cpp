// Every store failure is sorted into one kind where SQLite reports it, and
// worded from that kind: the programs act on the kind alone.
#include "store/store_fault.h"
#include "tests/store/store_file_probe.h"
#include "store_fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <filesystem>
#include <functional>

namespace {

// Rows differ in which input decides the kind. The extended code can be enough:
// SQLITE_IOERR_SHMSIZE with errno 0 is Full. Or errno tips it: SQLITE_IOERR_TRUNCATE with ENOSPC
// is Full, while SQLITE_IOERR_FSTAT with ENOENT stays Io. Kind and wording can also part:
// SQLITE_CANTOPEN with ENOSPC stays CannotOpen, yet its text says the disk is full.
TEST(StoreFaultKinds, SqliteCodesSortByTheirPrimaryCodeAndTheErrnoBehindThem) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite");
    const struct Row {
        const char* name;
        int code;
        int systemErrno;
        StoreFault fault;
        std::string said;  // describeStoreFault on a disk with room
        // Needed only where the code is the bare SQLITE_ERROR, which covers many causes: "no such
        // table: note_search" sorts as Damaged, "no such table: kept.note_upkeep" as Other. The
        // default lets the remaining rows leave it out.
        std::string message = {};
    } rows[] = {
        {"busy", SQLITE_BUSY, 0, StoreFault::Busy, ""},
        {"busy in a snapshot", SQLITE_BUSY_SNAPSHOT, 0, StoreFault::Busy, ""},
        {"locked", SQLITE_LOCKED, 0, StoreFault::Busy, ""},
        {"read-only", SQLITE_READONLY, 0, StoreFault::ReadOnly, "The note store is read-only: " + path},
        {"read-only, file moved", SQLITE_READONLY_DBMOVED, 0, StoreFault::ReadOnly,
         "The note store is read-only: " + path},
        {"full", SQLITE_FULL, 0, StoreFault::Full, "The disk is full: " + dir.path()},
        {"a log that cannot grow", SQLITE_IOERR_TRUNCATE, ENOSPC, StoreFault::Full, "The disk is full: " + dir.path()},
        {"over quota", SQLITE_IOERR_WRITE, EDQUOT, StoreFault::Full, "The disk is full: " + dir.path()},
        {"a lock file that cannot grow", SQLITE_IOERR_SHMSIZE, 0, StoreFault::Full, "The disk is full: " + dir.path()},
        {"a read that fails", SQLITE_IOERR_SHORT_READ, 0, StoreFault::Io, "The note store could not be written (x): " + path},
        {"a removed log", SQLITE_IOERR_FSTAT, ENOENT, StoreFault::Io, "The note store could not be written (x): " + path},
        {"cannot open", SQLITE_CANTOPEN, EACCES, StoreFault::CannotOpen,
         "The note store could not be written (x): " + path},
        {"cannot open for want of room", SQLITE_CANTOPEN, ENOSPC, StoreFault::CannotOpen,
         "The disk is full: " + dir.path()},
        {"damaged", SQLITE_CORRUPT, 0, StoreFault::Damaged, "The note store could not be written (x): " + path},
        {"damaged index", SQLITE_CORRUPT_INDEX, 0, StoreFault::Damaged,
         "The note store could not be written (x): " + path},
        {"not a database", SQLITE_NOTADB, 0, StoreFault::NotADatabase,
         "The note store could not be written (x): " + path},
        {"anything else", SQLITE_CONSTRAINT_UNIQUE, 0, StoreFault::Other,
         "The note store could not be written (x): " + path},
        // As a repair cut between two commits by an older version left it.
        {"a table of the store's own gone", SQLITE_ERROR, 0, StoreFault::Damaged,
         "The note store could not be written (x): " + path, "no such table: note_search"},
        {"a table of an attached file gone", SQLITE_ERROR, 0, StoreFault::Other,
         "The note store could not be written (x): " + path, "no such table: kept.note_upkeep"},
        {"another error", SQLITE_ERROR, 0, StoreFault::Other, "The note store could not be written (x): " + path,
         "near \"x\": syntax error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The description "x" is what shows up as "(x)" in the expected texts, so a row tells
        // whether the wording carries SQLite's own words or replaces them.
        const StoreError error{"x", "", sortStoreFault(row.code, row.systemErrno, row.message), row.code,
                               row.systemErrno};
        EXPECT_EQ(error.fault, row.fault);
        EXPECT_EQ(error.busy(), row.fault == StoreFault::Busy);
        // Two kinds count as damage, since a file whose header is overwritten no longer reads as a
        // database at all.
        EXPECT_EQ(isDamage(error), row.fault == StoreFault::Damaged || row.fault == StoreFault::NotADatabase);
        // Busy is worded by storeBusyMessage instead, which is checked once after the loop because
        // it depends on the path alone.
        if (!error.busy()) {
            EXPECT_EQ(describeStoreFault(error, path), row.said);
        }
    }
    EXPECT_EQ(storeBusyMessage(path), "Another program is using the note store: " + path);
}

// GoogleTest refuses a suite that mixes TEST and TEST_F, so the tests needing the fixture get a
// suite name apart from StoreFaultKinds.
class StoreFaultFiles : public StoreFixture {};

// What is at the store's path decides the kind the programs see at open and
// at the first read.
TEST_F(StoreFaultFiles, FilesThatCannotServeAsTheNoteStoreFailAsTheirKind) {
    // Goes through plain SQLite, which creates a missing file without the store's application id.
    // The ASSERTs leave only this lambda, not the test that calls it.
    const auto sql = [&](const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // The QFile closes as the lambda returns, so the bytes are on disk before the store is opened.
    const auto write = [&](const QByteArray& bytes) {
        QFile file(QString::fromStdString(path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const struct Row {
        const char* name;
        // Runs in a folder just emptied, and has to leave something at path() itself.
        std::function<void()> make;
        StoreFault fault;
        const char* said;
    } rows[] = {
        // As garbage over the header reads: told as damage.
        {"a text file", [&] { write(QByteArray(8192, 'q')); }, StoreFault::NotADatabase,
         "does not read as an SQLite database"},
        {"another program's database", [&] { sql("CREATE TABLE t(x)"); }, StoreFault::NotANoteStore,
         "unknown application id"},
        {"a note store of a newer version",
         [&] {
             openStore();
             sql("PRAGMA user_version=99");
         },
         StoreFault::NotANoteStore, "newer version"},
        {"a folder", [&] { std::filesystem::create_directory(path()); }, StoreFault::CannotOpen, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the whole folder, not just path(), so that neither log files nor the directory an
        // earlier row made there reach the next row.
        std::filesystem::remove_all(dir_.path());
        std::filesystem::create_directories(dir_.path());
        row.make();
        // Fresh for each row, so a kind left by the row before cannot pass for this one's.
        StoreError error;
        EXPECT_FALSE(NoteStoreContainer::open(path(), &error));
        EXPECT_EQ(error.fault, row.fault) << error.description;
        EXPECT_NE(error.description.find(row.said), std::string::npos) << error.description;
    }
}

// A store damaged after it opened fails its next read as damaged. (A held
// lock failing as busy: note_store_test.)
TEST_F(StoreFaultFiles, DamageFoundAfterOpeningFailsAsDamaged) {
    {
        // The block closes this store before the damage is done: closing copies the log into the
        // file. Pages still in the log would be read from there, hiding the damage in the file.
        auto store = openStore();
        auto context = store->newBackgroundContext();
        addNote(*context, "n", 1, QString(70000, u'x'));
        ASSERT_TRUE(context->save(nullptr));
    }
    // Opened while the file is still sound, so the failure below belongs to the read and not to
    // the opening.
    auto store = openStore();
    // A table's lookups and scans start at its root page, so reading any note has to meet the
    // damage.
    damagePage(path(), rootPage(path(), "note"));
    StoreError error;
    EXPECT_FALSE(store->newBackgroundContext()->fetch(QString(), &error));
    EXPECT_EQ(error.fault, StoreFault::Damaged) << error.description;
    EXPECT_TRUE(isDamage(error));
}

}  // namespace
