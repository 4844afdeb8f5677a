#include "platform/paths.h"
#include "store/derived_tables.h"
#include "store/kept_aside_file.h"
#include "store/left_log_files.h"
#include "store/log_checkpointer.h"
#include "store/logs_look_lock.h"
#include "store/note_store.h"
#include "store/removed_log.h"
#include "store/sqlite_db.h"
#include "store/store_at_path.h"
#include "store/store_copy_record.h"
#include "tests/support/event_ceiling.h"
#include "store_file_probe.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

// A store at the path whose log holds a note its file lacks, and a backup
// of it from before that note, as a user keeps one.
class StoreLogOwner : public StoreFixture {
protected:
    void SetUp() override {
        store_ = openStore();
        ASSERT_TRUE(store_);
        auto context = store_->newBackgroundContext();
        addNote(*context, "kept", 1, QStringLiteral("in the backup"));
        saveContext(*context);
        runSql(path(), ("VACUUM INTO '" + backup() + "'").c_str());
        addNote(*context, "logged", 2, QStringLiteral("only in the log"));
        saveContext(*context);
        ASSERT_GT(fs::file_size(path() + "-wal"), 0u);
    }
    std::string backup() const { return dir_.file("backup.sqlite"); }
    // The next row of a table starts as the first did.
    void startAgain() {
        store_.reset();
        for (const std::string& kept : besidePath(path(), " (")) fs::remove(kept);
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path() + suffix);
        fs::remove(backup());
        SetUp();
    }
    // A start with a log at the path that is not its file's: kept aside
    // when the store opens, then read. What the start tells.
    std::string startKeepingTheLogAside() {
        StoreError error;
        auto store = NoteStoreContainer::open(path(), &error);
        EXPECT_TRUE(store) << error.description;
        if (!store) return {};
        EXPECT_EQ(besidePath(path(), " (log of a removed store ").size(), 1u);
        return store->mergeLeftCopies();
    }
    // The file grows past the backup, and its log then holds pages of the
    // part the backup lacks: the log does not fit the backup.
    void growPastTheBackup(NoteContext& context) {
        for (int n = 0; n < 400; ++n)
            addNote(context, QStringLiteral("many %1").arg(n), 10 + n, QString(4000, QChar('a' + n % 26)));
        saveContext(context);
        ASSERT_TRUE(store_->emptyLogWhenFree());
    }
    // The window ends as a crash leaves it: the log stays, unread into the file.
    void endLeavingTheLog() {
        store_->leaveFileAsItIs();
        store_.reset();
        ASSERT_GT(fs::file_size(path() + "-wal"), 0u);
    }
    // Another program with the store open: it holds the log files.
    void holdInAnotherProgram(QProcess& reader) {
        reader.start(QStringLiteral("sqlite3"), {QString::fromStdString(path())});
        ASSERT_TRUE(reader.waitForStarted());
        reader.write("SELECT count(*) FROM note;\n");
        ASSERT_TRUE(reader.waitForReadyRead(testsupport::kEventCeilingMs));
    }

    // Follows the store's file until the step taken for it ended.
    NoteStoreContainer::FileEvent::Kind followOnce(StoreError* followed) {
        NoteStoreContainer::FileEvent event = store_->followFile(followed);
        while (event.kind == NoteStoreContainer::FileEvent::None && store_->followStepUnderWay()) {
            store_->waitForFollowStep();
            event = store_->followFile(followed);
        }
        return event.kind;
    }
    // Follows it again while a step waits for another program, as the
    // window's looks do.
    NoteStoreContainer::FileEvent::Kind followToTheEnd(StoreError* followed) {
        NoteStoreContainer::FileEvent::Kind kind = followOnce(followed);
        for (int look = 0; look < 10 && kind == NoteStoreContainer::FileEvent::None && followed->busy(); ++look)
            kind = followOnce(followed);
        return kind;
    }

    std::unique_ptr<NoteStoreContainer> store_;
};

// A backup moved onto the path is never read with the log of the file it
// replaced: while a program holds that log the opening waits; left by no
// one, the log is kept aside and the backup opens whole. The file itself
// put back finds its own log and reads it.
TEST_F(StoreLogOwner, AFileAtThePathIsOpenedOnlyWithItsOwnLog) {
    struct Row {
        const char* what;
        bool heldByAnotherProgram;
        bool theFileItself;
        QStringList notes;
    };
    const Row rows[] = {
        {"a backup, the log left by a crash", false, false, {"kept=in the backup"}},
        {"a backup, the log held by another program", true, false, {"kept=in the backup"}},
        {"the file itself moved out and back", false, true, {"kept=in the backup", "logged=only in the log"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (&row != rows) SetUp();
        QProcess reader;
        if (row.heldByAnotherProgram) holdInAnotherProgram(reader);
        endLeavingTheLog();
        if (row.theFileItself) {
            fs::rename(path(), dir_.file("moved.sqlite"));
            fs::rename(dir_.file("moved.sqlite"), path());
        } else {
            fs::rename(backup(), path());
        }
        StoreError error;
        if (row.heldByAnotherProgram) {
            EXPECT_FALSE(NoteStoreContainer::open(path(), &error));
            EXPECT_TRUE(error.busy()) << error.description;
            EXPECT_TRUE(fs::exists(path() + "-wal"));
            reader.kill();
            ASSERT_TRUE(reader.waitForFinished(testsupport::kEventCeilingMs));
        }
        auto store = NoteStoreContainer::open(path(), &error);
        ASSERT_TRUE(store) << error.description;
        store.reset();
        const FileContents read = readFile(path());
        EXPECT_EQ(read.integrity, "ok");
        EXPECT_EQ(read.notes, row.notes);
        EXPECT_EQ(besidePath(path(), " (log of a removed store ").size(), row.theFileItself ? 0u : 1u);
        for (const std::string& kept : besidePath(path(), " (")) fs::remove(kept);
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path() + suffix);
        fs::remove(backup());
    }
}

// The store's file alone removed while this process has it open: nothing of
// this process (another opening, the log copy, a repair) takes its live log
// for a removed store's or makes a file at the path; the log stays with the
// open file, which is written again at the path with every note.
TEST_F(StoreLogOwner, ItsOwnLiveLogIsNeverTakenForARemovedStoresLog) {
    const store_detail::FileId file = store_detail::FileId::of(path());
    StoreError error;
    auto connection = store_detail::Connection::open(path(), &error);
    ASSERT_TRUE(connection) << error.description;
    std::shared_ptr<store_detail::Connection> watched = std::move(connection);
    store_detail::LogCheckpointer checkpointer(watched, file, 1 << 20);
    const auto walBefore = store_detail::FileId::of(path() + "-wal");
    fs::remove(path());

    EXPECT_FALSE(NoteStoreContainer::open(path(), &error));
    EXPECT_TRUE(error.busy()) << error.description;
    error = {};
    EXPECT_TRUE(NoteStoreContainer::remakeDamagedDerivedDataAt(path(), &error, nullptr, &file).empty());
    checkpointer.request();
    for (int waited = 0; checkpointer.finished() == 0 && waited < testsupport::kEventCeilingMs; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(checkpointer.finished(), 1);

    EXPECT_FALSE(fs::exists(path()));
    EXPECT_TRUE(store_detail::FileId::of(path() + "-wal").same(walBefore));
    EXPECT_TRUE(besidePath(path(), " (").empty());

    StoreError followed;
    EXPECT_EQ(followToTheEnd(&followed), NoteStoreContainer::FileEvent::Removed) << followed.description;
    store_.reset();
    watched.reset();
    const FileContents read = readFile(path());
    EXPECT_EQ(read.integrity, "ok");
    EXPECT_EQ(read.notes, QStringList({"kept=in the backup", "logged=only in the log"}));
}

// Reading the open store's file (a whole copy kept, the file at the path
// judged) never lets go of the locks its connection holds on it: another
// program that opens and closes the store meanwhile takes it for still
// open and leaves its log alone, and what is saved after reads from there.
TEST_F(StoreLogOwner, ReadingTheOpenFileKeepsItsConnectionsLocks) {
    struct Row {
        const char* what;
        std::function<void(NoteStoreContainer&)> read;
    };
    const Row rows[] = {
        {"a whole copy kept",
         [](NoteStoreContainer& store) {
             StoreError error;
             EXPECT_TRUE(store.keepWholeCopy(&error)) << error.description;
         }},
        {"the file at the path judged",
         [this](NoteStoreContainer&) {
             std::string what;
             EXPECT_EQ(store_detail::judgeStoreFile(path(), &what), store_detail::StoreFileKind::NoteStore);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (&row != rows) startAgain();
        const store_detail::FileId log = store_detail::FileId::of(path() + "-wal");
        row.read(*store_);
        QProcess reader;
        reader.start(QStringLiteral("sqlite3"), {QString::fromStdString(path()), QStringLiteral("SELECT 1 FROM note;")});
        ASSERT_TRUE(reader.waitForFinished(testsupport::kEventCeilingMs));
        EXPECT_TRUE(store_detail::FileId::of(path() + "-wal").same(log));
        auto context = store_->newBackgroundContext();
        addNote(*context, "after", 3, QStringLiteral("saved after"));
        saveContext(*context);
        EXPECT_TRUE(readFile(path()).notes.contains("after=saved after"));
    }
}

// The store moved away while another program has it open: the log at the
// path, which that program writes into, is left to it until it lets go
// (the step waits as busy); what it saved meanwhile is in the store
// written again at the path.
TEST_F(StoreLogOwner, ALogAnotherProgramHoldsIsLeftToIt) {
    QProcess other;
    holdInAnotherProgram(other);
    const store_detail::FileId log = store_detail::FileId::of(path() + "-wal");
    fs::rename(path(), dir_.file("moved.sqlite"));

    StoreError followed;
    EXPECT_EQ(followOnce(&followed), NoteStoreContainer::FileEvent::None);
    EXPECT_TRUE(followed.busy()) << followed.description;
    EXPECT_TRUE(store_detail::FileId::of(path() + "-wal").same(log));
    EXPECT_TRUE(fs::exists(path() + "-shm"));

    other.write("INSERT INTO note(created_at, modified_at, id, language, title, body)"
                " VALUES(4, 4, 'captured', 'Plain Text', '', 'by the other program'); SELECT 'saved';\n");
    ASSERT_TRUE(other.waitForReadyRead(testsupport::kEventCeilingMs));
    other.write(".quit\n");
    ASSERT_TRUE(other.waitForFinished(testsupport::kEventCeilingMs));

    EXPECT_EQ(followToTheEnd(&followed), NoteStoreContainer::FileEvent::Removed) << followed.description;
    store_.reset();
    const FileContents read = readFile(path());
    EXPECT_EQ(read.integrity, "ok");
    EXPECT_TRUE(read.notes.contains("captured=by the other program")) << read.notes.join(", ").toStdString();
}

// The store's log removed by hand while a program still has the store open,
// its last saves only in that log and its index still at the path: no
// other opening (the helper's, or one of this program's own) takes that
// index for its own; it waits until the program holding it has written
// its log into the file, then opens, and every note reads back.
TEST_F(StoreLogOwner, AnIndexWhoseLogWasRemovedIsNotTakenWhileItIsHeld) {
    QProcess other;
    struct Row {
        const char* holder;
        std::function<void()> saveIntoTheLog;
        std::function<void()> letGo;
        const char* saved;
    };
    const Row rows[] = {
        {"another program",
         [&] {
             holdInAnotherProgram(other);
             store_.reset();
             other.write("INSERT INTO note(created_at, modified_at, id, language, title, body)"
                         " VALUES(4, 4, 'captured', 'Plain Text', '', 'by the other program'); SELECT 'saved';\n");
             ASSERT_TRUE(other.waitForReadyRead(testsupport::kEventCeilingMs));
         },
         [&] {
             other.write(".quit\n");
             ASSERT_TRUE(other.waitForFinished(testsupport::kEventCeilingMs));
         },
         "captured=by the other program"},
        {"this program",
         [] {},
         [&] {
             StoreError followed;
             EXPECT_EQ(followOnce(&followed), NoteStoreContainer::FileEvent::LogRemoved) << followed.description;
             store_.reset();
         },
         "logged=only in the log"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.holder);
        if (&row != rows) startAgain();
        row.saveIntoTheLog();
        ASSERT_GT(fs::file_size(path() + "-wal"), 0u);
        fs::remove(path() + "-wal");

        StoreError error;
        EXPECT_FALSE(NoteStoreContainer::open(path(), &error));
        EXPECT_TRUE(error.busy()) << error.description;
        row.letGo();
        auto store = NoteStoreContainer::open(path(), &error);
        ASSERT_TRUE(store) << error.description;
        store.reset();
        const FileContents read = readFile(path());
        EXPECT_EQ(read.integrity, "ok");
        EXPECT_TRUE(read.notes.contains(row.saved)) << read.notes.join(", ").toStdString();
    }
}

// Two programs keep the same log aside at once, and the other moves it
// between this one's look and its own move: this opening waits (busy) and
// looks again, never a fault that ends the program; the log is kept once.
TEST_F(StoreLogOwner, ALogAnotherProgramKeptAsideFirstMakesTheOpeningLookAgain) {
    endLeavingTheLog();
    fs::rename(backup(), path());
    std::string keptByTheOther;
    const store_detail::KeepLogAside otherFirst = [&](const std::string& storePath, const std::string& at,
                                                      const std::string& log, const std::string& of) {
        keptByTheOther = store_detail::StoreCopyRecord::keepLogAside(storePath, at, log, of).value_or("");
        fs::remove(at + "-shm");
        return store_detail::StoreCopyRecord::keepLogAside(storePath, at, log, of);
    };
    StoreError error;
    EXPECT_FALSE(store_detail::clearLogsNotOf(path(), store_detail::FileId::of(path()), &error, otherFirst));
    EXPECT_TRUE(error.busy()) << error.description;
    ASSERT_FALSE(keptByTheOther.empty());
    EXPECT_EQ(besidePath(path(), " (log of a removed store "), std::vector<std::string>{keptByTheOther});
    EXPECT_EQ(store_detail::recordedCopies(path()).size(), 1u) << "the other program's record alone";

    auto store = NoteStoreContainer::open(path(), &error);
    ASSERT_TRUE(store) << error.description;
    store.reset();
    EXPECT_EQ(readFile(path()).notes, QStringList({"kept=in the backup"}));
}

// Two programs find the same left log at once, and the other keeps it
// aside and opens the store before this one moves it: the log then at the
// path is the other's live one, never moved or its index removed. The
// other program's whole step stands between this one's look and its move.
TEST_F(StoreLogOwner, ALogAnotherProgramOpenedAfterKeepingTheLeftOneAsideStaysItsOwn) {
    endLeavingTheLog();
    fs::rename(backup(), path());
    const store_detail::FileId file = store_detail::FileId::of(path());
    sqlite3* other = nullptr;
    store_detail::FileId otherLog, otherIndex;
    const store_detail::KeepLogAside otherFirst = [&](const std::string& storePath, const std::string& at,
                                                      const std::string& log, const std::string& of) {
        StoreError turnedAway;
        if (store_detail::clearLogsNotOf(storePath, file, &turnedAway)) {
            EXPECT_EQ(sqlite3_open_v2(storePath.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(other, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
            otherLog = store_detail::FileId::of(at + "-wal");
            otherIndex = store_detail::FileId::of(at + "-shm");
        } else {
            EXPECT_TRUE(turnedAway.busy()) << turnedAway.description;
        }
        return store_detail::StoreCopyRecord::keepLogAside(storePath, at, log, of);
    };
    StoreError error;
    const bool cleared = store_detail::clearLogsNotOf(path(), file, &error, otherFirst);
    if (other) {
        EXPECT_TRUE(otherLog.same(store_detail::FileId::of(path() + "-wal"))) << "the other program's log was moved";
        EXPECT_TRUE(otherIndex.same(store_detail::FileId::of(path() + "-shm"))) << "its index was removed";
        EXPECT_FALSE(cleared);
        sqlite3_close(other);
    } else {
        EXPECT_TRUE(cleared) << error.description;
    }

    auto store = NoteStoreContainer::open(path(), &error);
    ASSERT_TRUE(store) << error.description;
    store.reset();
    const FileContents read = readFile(path());
    EXPECT_EQ(read.integrity, "ok");
    EXPECT_EQ(read.notes, QStringList({"kept=in the backup"}));
}

// Another program looking at a log that is not its file's never holds up
// an opening that finds the file's own log beside it: a connection of its
// own (the window's upkeep, a second window) opens at once.
TEST_F(StoreLogOwner, AnotherProgramsLookNeverHoldsUpAnOpeningBesideItsOwnLog) {
    const store_detail::LogsLookLock anotherProgramLooks(path());
    ASSERT_TRUE(anotherProgramLooks.mayLook());
    StoreError error;
    EXPECT_TRUE(NoteStoreContainer::open(path(), &error)) << error.description;
}

// Another program's step, run at SQLite's next ftruncate (a checkpoint's
// last step) while it lives.
class AtNextTruncate {
public:
    explicit AtNextTruncate(std::function<void()> step) : vfs_(sqlite3_vfs_find(nullptr)) {
        step_ = std::move(step);
        real_ = vfs_->xGetSystemCall(vfs_, "ftruncate");
        vfs_->xSetSystemCall(vfs_, "ftruncate", reinterpret_cast<sqlite3_syscall_ptr>(&truncate));
    }
    ~AtNextTruncate() { vfs_->xSetSystemCall(vfs_, "ftruncate", real_); }
    AtNextTruncate(const AtNextTruncate&) = delete;
    AtNextTruncate& operator=(const AtNextTruncate&) = delete;
    static bool ran() { return !step_; }

private:
    static int truncate(int descriptor, off_t size) {
        if (step_) std::exchange(step_, nullptr)();
        return reinterpret_cast<int (*)(int, off_t)>(real_)(descriptor, size);
    }
    sqlite3_vfs* vfs_;
    static inline std::function<void()> step_;
    static inline sqlite3_syscall_ptr real_ = nullptr;
};

// The log removed by hand is emptied into the file before the store opens
// again, which may wait for a reader; meanwhile another file takes the
// path and another program opens it with log files of its own. Those are
// never recorded as the emptied file's, to be kept aside from their own.
TEST_F(StoreLogOwner, LogFilesMadeWhileARemovedLogIsEmptiedStayTheirFilesOwn) {
    store_.reset();
    StoreError error;
    store_detail::StoreFileIdentity opened;
    const auto connection = store_detail::openRememberingAt(path(), 5000, &opened, &error);
    ASSERT_TRUE(connection) << error.description;
    ASSERT_TRUE(connection->exec("INSERT INTO note(created_at, modified_at, id, language, title, body)"
                                 " VALUES(3, 3, 'late', 'Plain Text', '', 'in the removed log')",
                                 &error))
        << error.description;
    fs::remove(path() + "-wal");

    store_detail::FileId othersLog;
    const AtNextTruncate meanwhile([&] {
        fs::remove(path() + "-shm");
        fs::rename(backup(), path());
        std::ofstream(path() + "-wal") << "another program's log";
        std::ofstream(path() + "-shm") << "its index";
        othersLog = store_detail::FileId::of(path() + "-wal");
    });
    const auto truncate = [&] {
        return sqlite3_wal_checkpoint_v2(connection->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                         nullptr) == SQLITE_OK;
    };
    EXPECT_TRUE(store_detail::emptyLogBeforeReopening(truncate, opened, path(), &error)) << error.description;
    ASSERT_TRUE(AtNextTruncate::ran());

    EXPECT_TRUE(store_detail::clearLogsNotOf(path(), store_detail::FileId::of(path()), &error)) << error.description;
    EXPECT_TRUE(othersLog.same(store_detail::FileId::of(path() + "-wal"))) << "the other file's log was moved";
    EXPECT_TRUE(fs::exists(path() + "-shm")) << "its index was removed";
}

// Whether another program has the store open is asked without opening
// its log index here when this process holds no descriptor of it: a
// descriptor opened and closed here would drop the locks a connection of
// this process takes on it meanwhile.
TEST_F(StoreLogOwner, AnotherProgramHoldingTheIndexIsToldWithoutOpeningIt) {
    QProcess other;
    holdInAnotherProgram(other);
    store_.reset();
    const std::string index = path() + "-shm";
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, index.c_str(), IN_OPEN), 0);

    EXPECT_TRUE(store_detail::indexHeldByAnotherProcess(index));
    char event[4096];
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "the index was opened here";
    // Killed, it leaves the index behind, held by no one.
    other.kill();
    ASSERT_TRUE(other.waitForFinished(testsupport::kEventCeilingMs));
    ASSERT_TRUE(fs::exists(index));
    EXPECT_FALSE(store_detail::indexHeldByAnotherProcess(index));
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "the index was opened here";
    ::close(opens);
}

// A crash leaves the window's log at the path and a backup is moved back
// over the file: the backup opens whole, the log kept aside, and the start
// reads that log with it. A byte copy made before the log began reads whole
// with it: the notes only in the log come back and the log goes. A backup
// the log's pages do not fit is never merged with it: the log is kept,
// with words that say what it may hold, unless every save in it had been
// written into its file already (nothing is said then).
TEST_F(StoreLogOwner, ALogKeptAsideIsReadByTheStart) {
    struct Row {
        const char* what;
        bool byteCopyBeforeTheLog;
        bool logWrittenIntoItsFile;
        QStringList notes;
        const char* told;  // empty: nothing
    };
    const Row rows[] = {
        {"a byte copy made before the log began", true, false,
         {"kept=in the backup", "logged=only in the log", "typed=since the backup"}, "were added to the note store"},
        {"a backup the log does not fit", false, false, {"kept=in the backup"}, "it may hold notes"},
        {"a backup the log does not fit, every save of the log in its file", false, true, {"kept=in the backup"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (&row != rows) startAgain();
        auto context = store_->newBackgroundContext();
        if (row.byteCopyBeforeTheLog) {
            ASSERT_TRUE(store_->emptyLogWhenFree());
            fs::remove(backup());
            fs::copy_file(path(), backup());
        } else {
            growPastTheBackup(*context);
        }
        addNote(*context, "typed", 1000, QStringLiteral("since the backup"));
        saveContext(*context);
        context.reset();
        // Copied into the file, the log left as it is (a reader kept it
        // from being emptied).
        if (row.logWrittenIntoItsFile) runSql(path(), "PRAGMA wal_checkpoint(PASSIVE)");
        endLeavingTheLog();
        fs::rename(backup(), path());

        const std::string told = startKeepingTheLogAside();
        if (*row.told)
            EXPECT_NE(told.find(row.told), std::string::npos) << told;
        else
            EXPECT_EQ(told, "");
        const FileContents read = readFile(path());
        EXPECT_EQ(read.integrity, "ok");
        EXPECT_EQ(read.notes, row.notes);
        EXPECT_EQ(besidePath(path(), " (log of a removed store ").size(), row.byteCopyBeforeTheLog ? 0u : 1u);
        EXPECT_TRUE(store_detail::recordedCopies(path()).empty());
        for (const auto& left : fs::directory_iterator(fs::path(path()).parent_path()))
            EXPECT_EQ(left.path().string().find("reading-log"), std::string::npos) << left.path();
    }
}


// Another program keeping a log aside writes its record before it moves the
// log to a name the record lists. A start between the two leaves that
// record to it while it runs, and reads the log once it is there; a record
// whose writer ended with nothing under its names goes.
TEST_F(StoreLogOwner, ALogAnotherProgramIsKeepingAsideIsReadOnceItHasItsName) {
    auto context = store_->newBackgroundContext();
    ASSERT_TRUE(store_->emptyLogWhenFree());
    fs::remove(backup());
    fs::copy_file(path(), backup());
    addNote(*context, "typed", 1000, QStringLiteral("since the backup"));
    saveContext(*context);
    context.reset();
    const std::string of = store_detail::FileId::of(path()).text();
    endLeavingTheLog();
    // Taken from the path by the other program, which is about to give it
    // its name.
    const std::string inFlight = dir_.file("in flight");
    fs::rename(path() + "-wal", inFlight);
    fs::remove(path() + "-shm");
    fs::rename(backup(), path());

    const std::string records = platform::xdgStateHome() + "/" + platform::kApplicationGroup + "/Kept copies";
    fs::create_directories(records);
    const auto recordOf = [&](qint64 pid, const std::string& name) {
        const QJsonObject record{
            {"store", QString::fromStdString(path())},
            {"pid", pid},
            {"started", QString::fromStdString(store_detail::processStart(static_cast<pid_t>(pid)))},
            {"cut", QString::fromStdString(dir_.file(".copying-" + std::to_string(pid)))},
            {"whole", QJsonArray{QString::fromStdString(name)}},
            {"log_of", QString::fromStdString(of)}};
        const std::string file = records + "/" + std::to_string(pid) + "-test.json";
        std::ofstream(file) << QJsonDocument(record).toJson().toStdString();
        return file;
    };
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished(testsupport::kEventCeilingMs));
    const std::string endedRecord = recordOf(ended.processId(), path() + " (log of a removed store 1)");
    QProcess writer;
    writer.start(QStringLiteral("cat"));
    ASSERT_TRUE(writer.waitForStarted());
    const std::string name = path() + " (log of a removed store 2)";
    const std::string writersRecord = recordOf(writer.processId(), name);

    StoreError error;
    {
        auto store = NoteStoreContainer::open(path(), &error);
        ASSERT_TRUE(store) << error.description;
        EXPECT_EQ(store->mergeLeftCopies(), "");
    }
    EXPECT_FALSE(fs::exists(endedRecord));
    ASSERT_TRUE(fs::exists(writersRecord)) << "dropped while its writer runs";

    fs::rename(inFlight, name);
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(testsupport::kEventCeilingMs));
    {
        auto store = NoteStoreContainer::open(path(), &error);
        ASSERT_TRUE(store) << error.description;
        const std::string told = store->mergeLeftCopies();
        EXPECT_NE(told.find("were added to the note store"), std::string::npos) << told;
    }
    const FileContents read = readFile(path());
    EXPECT_EQ(read.integrity, "ok");
    EXPECT_TRUE(read.notes.contains("typed=since the backup")) << read.notes.join(", ").toStdString();
    EXPECT_FALSE(fs::exists(writersRecord));
    EXPECT_FALSE(fs::exists(name));
}

// The file a kept log was made with, still standing under another name,
// is the one the start reads it with, not a backup put at the path in its
// place: every note saved through the log comes back. A person's rename
// beside the store, or a name a record of ours gives a copy, both find it.
TEST_F(StoreLogOwner, ALogKeptAsideIsReadWithTheFileItWasMadeWith) {
    struct Row {
        const char* what;
        std::function<std::string(const std::string& original)> moveAway;
    };
    const Row rows[] = {
        {"renamed beside the store by hand",
         [this](const std::string& original) {
             const std::string moved = dir_.file("Quillarium old.sqlite");
             fs::rename(original, moved);
             return moved;
         }},
        {"kept under a name a record gives a copy",
         [this](const std::string& original) {
             fs::create_directory(dir_.file("elsewhere"));
             auto record = store_detail::StoreCopyRecord::begin(path(), dir_.file("elsewhere"));
             fs::rename(original, record.cut());
             return record.becameWhole({dir_.file("elsewhere/kept copy")}).value_or("");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (&row != rows) startAgain();
        auto context = store_->newBackgroundContext();
        growPastTheBackup(*context);
        addNote(*context, "typed", 1000, QStringLiteral("only in the log"));
        saveContext(*context);
        context.reset();
        endLeavingTheLog();
        const std::string original = row.moveAway(path());
        ASSERT_FALSE(original.empty());
        fs::rename(backup(), path());

        const std::string told = startKeepingTheLogAside();
        EXPECT_NE(told.find("were added to the note store"), std::string::npos) << told;
        const FileContents read = readFile(path());
        EXPECT_EQ(read.integrity, "ok");
        EXPECT_EQ(read.notes.size(), 403);
        EXPECT_TRUE(read.notes.contains("typed=only in the log")) << told;
        EXPECT_TRUE(besidePath(path(), " (log of a removed store ").empty());
        EXPECT_TRUE(store_detail::recordedCopies(path()).empty());
        fs::remove(original);
    }
}


// A start killed while it read a kept log leaves the folder it read in,
// with copies of the store: the next start removes it. Only a folder of a
// run that ended and that holds nothing but a reading's files goes.
TEST_F(StoreLogOwner, AReadingLeftByAKilledStartIsRemovedByTheNext) {
    const std::string prefix = dir_.file(".Quillarium.sqlite.reading-log-") + std::to_string(::getpid()) + "-";
    const std::string ended = prefix + "1-a1b2c3", running = prefix + store_detail::processStart(::getpid()) + "-d4e5f6",
                      withAFileOfAPersons = prefix + "2-g7h8i9", aFile = prefix + "3-j0k1l2";
    for (const std::string& folder : {ended, running, withAFileOfAPersons}) {
        fs::create_directory(folder);
        fs::copy_file(path(), folder + "/store.sqlite");
        fs::copy_file(path() + "-wal", folder + "/store.sqlite-wal");
    }
    std::ofstream(withAFileOfAPersons + "/notes.txt") << "mine";
    std::ofstream(aFile) << "mine too";

    store_->mergeLeftCopies();
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(running + "/store.sqlite")) << "a run still going reads there";
    EXPECT_TRUE(fs::exists(withAFileOfAPersons + "/notes.txt"));
    EXPECT_TRUE(fs::exists(withAFileOfAPersons + "/store.sqlite"));
    EXPECT_TRUE(fs::is_regular_file(aFile));
}

}  // namespace
