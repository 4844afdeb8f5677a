// The notes window's rules for a store that does not take its saves or
// cannot be opened at start, on virtual time: when a save or an opening is
// tried again, when the window says why, and when it says no more. The
// faults themselves are real: another connection or process holding a lock,
// a full or read-only disk, a folder that cannot be made.
#include "app/notes/note_store_access.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/store_opening.h"
#include "platform/paths.h"
#include "lock_holder.h"
#include "store/note_context.h"
#include "store/note_store.h"
#include "store/store_fault.h"
#include "tests/support/eventually.h"
#include "tests/support/event_ceiling.h"
#include "tests/support/fake_timers.h"
#include "tests/support/small_disk.h"
#include "tests/support/quit_waits.h"
#include "store/store_copy_record.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the window said, and when (virtual seconds since the first save).
struct Said {
    double at;
    QString status;
    bool operator==(const Said& other) const {
        return std::abs(at - other.at) < 1e-6 && status == other.status;
    }
};

void PrintTo(const Said& said, std::ostream* out) { *out << said.at << ": \"" << said.status.toStdString() << "\""; }

// Another connection's write transaction, as another process's save holds it.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() { release(); }
    bool held() const { return held_; }
    void release() {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// A WriteLock held on a thread of its own until let go, or for `longest`
// at most.
class LockOnItsThread {
public:
    LockOnItsThread(const std::string& path, std::chrono::milliseconds longest)
        : thread_([this, path, longest, letGo = letGo_.get_future()] {
              WriteLock lock(path);
              held_.set_value(lock.held());
              letGo.wait_for(longest);
          }) {}
    ~LockOnItsThread() { letGo(); }
    LockOnItsThread(const LockOnItsThread&) = delete;
    LockOnItsThread& operator=(const LockOnItsThread&) = delete;
    bool held() { return heldAnswer_.get(); }
    void letGo() {
        if (!thread_.joinable()) return;
        letGo_.set_value();
        thread_.join();
    }

private:
    std::promise<bool> held_;
    std::future<bool> heldAnswer_ = held_.get_future();
    std::promise<void> letGo_;
    std::thread thread_;
};

class StoreAccessRules : public ::testing::Test {
protected:
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers{clock};
    testsupport::SmallDisk disk{6 * 1024 * 1024};

    // A note "n" reading "shown", saved through `access`.
    static NotePtr savedNote(NoteStoreAccess& access, const std::shared_ptr<NoteContext>& context) {
        NotePtr note = Note::init(*context, QStringLiteral("n"), 1, 1, QStringLiteral("shown"),
                                  QStringLiteral("Plain Text"), QString());
        access.save(context, note);
        EXPECT_FALSE(access.hasPendingSaves());
        return note;
    }
};

// No event loop runs here: the end of the unsaved-changes file's write on
// its own thread is never told, and the words never claim the file.
const QString kBusyStatus = QStringLiteral(
    "\nYour changes are not saved yet: until a file keeps them (it is being written) they are only in memory; they are "
    "saved when it is done.");
const QString kFaultStatus = QStringLiteral(
    "\nYour changes are not saved yet: until a file keeps them (it is being written) they are only in memory; they are "
    "saved once it can be written.");

// One save the store does not take at first; the fault ends at `endsAt`.
// Saves are tried again every 0.1 s while another connection writes (for as
// long as that lasts) and every second for a full disk; a busy store is
// told once it has lasted a second, a full disk at once, and the window
// says nothing more once the save is in.
TEST_F(StoreAccessRules, ASaveTheStoreRefusesIsTriedAgainAndToldByTheFault) {
    if (!disk.available()) GTEST_SKIP() << disk.why();
    const std::string path = disk.path() + "/Quillarium.sqlite";
    const std::string folder = disk.path();
    std::unique_ptr<WriteLock> lock;
    const struct Row {
        const char* name;
        std::function<void()> begin, end;
        double endsAt;
        std::vector<Said> said;
    } rows[] = {
        {"busy for less than a second is never told", [&] { lock = std::make_unique<WriteLock>(path); },
         [&] { lock.reset(); }, 0.55, {}},
        {"busy for two seconds", [&] { lock = std::make_unique<WriteLock>(path); }, [&] { lock.reset(); }, 2.05,
         {{1.0, QString::fromStdString("Another program is using the note store: " + path) + kBusyStatus},
          {2.1, QString()}}},
        {"busy for ten minutes is never given up nor slowed down", [&] { lock = std::make_unique<WriteLock>(path); },
         [&] { lock.reset(); }, 600.25,
         {{1.0, QString::fromStdString("Another program is using the note store: " + path) + kBusyStatus},
          {600.3, QString()}}},
        {"a full disk", [&] { disk.fill(); }, [&] { disk.release(); }, 2.5,
         {{0.0, QString::fromStdString("The disk is full: " + folder) + kFaultStatus}, {3.0, QString()}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(QString::fromStdString(path));
        QFile::remove(QString::fromStdString(path + "-wal"));
        QFile::remove(QString::fromStdString(path + "-shm"));
        StoreError error;
        const std::unique_ptr<NoteStoreContainer> store = NoteStoreContainer::open(path, &error);
        ASSERT_TRUE(store) << error.description;
        {
            auto seed = store->newBackgroundContext();
            Note::init(*seed, QStringLiteral("n"), 1, 1, QStringLiteral("before"), QStringLiteral("Plain Text"),
                       QString());
            saveContext(*seed);
        }
        NoteStoreAccess access(*store, timers, clock);
        // The lock is waited for on real time: none here, the rules are the
        // same.
        store->setBusyWait(0);
        const double start = clock.monotonicSeconds();
        std::vector<Said> said;
        access.onStatusChanged = [&] { said.push_back({clock.monotonicSeconds() - start, access.status()}); };
        int saved = 0;
        access.onSaved = [&] { ++saved; };
        auto context = store->newBackgroundContext();
        const NotePtr note = fetchNotes(*context).front();
        row.begin();
        note->body = QString(20000, u'x');
        access.save(context, note);
        ASSERT_TRUE(access.hasPendingSaves());

        timers.advance(row.endsAt);
        EXPECT_TRUE(access.hasPendingSaves());
        row.end();
        timers.advance(1.0);
        EXPECT_FALSE(access.hasPendingSaves());
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(said, row.said);
        auto reader = store->newBackgroundContext();
        EXPECT_EQ(fetchNotes(*reader).front()->body, QString(20000, u'x'));
    }
}

// None of the window's tries waits for another process's lock, however long
// a statement may: not an import's batch, not the retries from the event
// loop, not a save made while others wait. The other writer lets go only
// once they returned (or at the ceiling), so one that waited would find
// the store free and save.
TEST_F(StoreAccessRules, AnImportsSavesAndTheTriesAgainNeverWaitForTheLock) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite");
    const std::unique_ptr<NoteStoreContainer> store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    NoteStoreAccess access(*store, timers, clock);
    const int statementWait = 2 * testsupport::kEventCeilingMs;
    store->setBusyWait(statementWait);
    LockOnItsThread holder(path, std::chrono::milliseconds(testsupport::kEventCeilingMs));
    ASSERT_TRUE(holder.held()) << "the other connection could not take the lock";
    const auto newNote = [&](const char* id, double at) {
        auto context = store->newBackgroundContext();
        Note::init(*context, QString::fromLatin1(id), at, at, QString::fromLatin1(id), QStringLiteral("Plain Text"),
                   QString());
        return context;
    };
    const auto batch = newNote("imported", 1);
    access.saveWithoutWaiting(batch);
    const bool batchWaits = batch->hasUnsaved();
    timers.advance(NoteStoreAccess::kRetryPace.busy);
    const bool triedBusy = batch->hasUnsaved();
    const auto typed = newNote("typed", 2);
    access.save(typed);
    const bool typedWaits = typed->hasUnsaved();
    holder.letGo();
    EXPECT_TRUE(batchWaits) << "the import's save waited for the lock";
    EXPECT_TRUE(triedBusy) << "the try again waited for the lock";
    EXPECT_TRUE(typedWaits) << "a save made while others wait waited for the lock";
    EXPECT_EQ(store->busyWait(), statementWait);

    timers.advance(NoteStoreAccess::kRetryPace.busy);
    EXPECT_FALSE(access.hasPendingSaves());
    auto reader = store->newBackgroundContext();
    EXPECT_EQ(fetchNotes(*reader).size(), 2u);
}

// The store removed while another program makes one at the path, which then
// takes the path with the helper's capture, the helper still writing it: the
// window brings its notes in on a connection that waits for the helper's
// lock as long as the window's own connection does, never SQLite's 5 s
// instead. Here the window's wait is the longer, and the helper lets go
// after 8 s: a connection left at 5 s would have given up first.
TEST_F(StoreAccessRules, AStoreOpenedInPlaceOfARemovedOneWaitsAsTheWindowsConnectionDoes) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite"), helperPath = dir.file("helper.sqlite");
    const std::unique_ptr<NoteStoreContainer> store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    const auto addNotes = [](NoteStoreContainer& into, const char* id, int count) {
        auto context = into.newBackgroundContext();
        for (int i = 0; i < count; ++i)
            Note::init(*context, QString::fromLatin1(id) + QString::number(i), i, i, QString(4000, u'a'),
                       QStringLiteral("Plain Text"), QString());
        StoreError error;
        EXPECT_TRUE(context->save(&error)) << error.description;
    };
    addNotes(*store, "shown", 2000);
    {
        const std::unique_ptr<NoteStoreContainer> helper = NoteStoreContainer::open(helperPath, nullptr);
        ASSERT_TRUE(helper);
        addNotes(*helper, "captured", 1);
    }
    NoteStoreAccess access(*store, timers, clock);
    store->setBusyWait(2 * testsupport::kEventCeilingMs);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    { std::ofstream(path) << ""; }
    { std::ofstream(path + "-journal") << "being made"; }
    timers.advance(StoreFileWatcher::kEvery);
    ASSERT_TRUE(access.hasPendingSaves());
    // Held before the store takes the path, so no step of the window's can
    // find it free first. SQLite shares one lock table per file among the
    // connections of a process, whatever name each opened it by.
    LockOnItsThread holder(helperPath, std::chrono::seconds(8));
    ASSERT_TRUE(holder.held()) << "the helper's lock was not taken";
    ASSERT_EQ(::rename(helperPath.c_str(), path.c_str()), 0);
    std::filesystem::remove(path + "-journal");
    timers.advance(StoreFileWatcher::kEvery);
    // The merge begins only once the lock goes, 8 s on: the wait is for the
    // merge itself, counted from then.
    EXPECT_TRUE(testsupport::eventually(
        [&] { return access.status().contains(QStringLiteral("another program made a new one")); },
        "the merge into the new store was told", 8000 + testsupport::kEventCeilingMs))
        << access.status().toStdString();
    holder.letGo();
    int captured = 0, shown = 0;
    for (const NotePtr& note : fetchNotes(*store->newBackgroundContext()))
        ++(note->id->startsWith(QStringLiteral("captured")) ? captured : shown);
    EXPECT_EQ(captured, 1);
    EXPECT_EQ(shown, 2000);
}

// A copy of the store (a backup) moved to the path while another program
// holds it: while the notes shown wait to be merged into it, the window says
// that they are being merged, not that the store cannot be written; then
// what the merge did.
TEST_F(StoreAccessRules, AMergeUnderWayIsToldAsWhatItDoes) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite"), backup = dir.file("backup.sqlite");
    const std::unique_ptr<NoteStoreContainer> store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    auto context = store->newBackgroundContext();
    Note::init(*context, QStringLiteral("kept"), 1, 1, QStringLiteral("in the backup"), QStringLiteral("Plain Text"),
               QString());
    StoreError error;
    ASSERT_TRUE(context->save(&error)) << error.description;
    ASSERT_TRUE(store->newBackgroundContext()->prepareList(&error));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + backup + "'").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // A store's own log mode: opening it takes no lock the holder has.
        ASSERT_EQ(sqlite3_open(backup.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    NoteStoreAccess access(*store, timers, clock);
    store->setBusyWait(2 * testsupport::kEventCeilingMs);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    ASSERT_EQ(::rename(backup.c_str(), path.c_str()), 0);
    LockOnItsThread holder(path, std::chrono::milliseconds(2 * testsupport::kEventCeilingMs));
    ASSERT_TRUE(holder.held()) << "the lock was not taken";
    const auto lookedAtSays = [&](const char* words) {
        timers.advance(StoreFileWatcher::kEvery);
        return access.status().contains(QString::fromLatin1(words));
    };
    EXPECT_EVENTUALLY(lookedAtSays("the notes shown here are being merged")) << access.status().toStdString();
    EXPECT_FALSE(access.status().contains(QStringLiteral("cannot be written"))) << access.status().toStdString();
    EXPECT_TRUE(access.hasPendingSaves());
    holder.letGo();
    // Taken up once the step ends; told for a while on the fake clock.
    EXPECT_EVENTUALLY(access.status().contains(QStringLiteral("A note store holding notes shown here")))
        << access.status().toStdString();
    EXPECT_FALSE(access.hasPendingSaves());
}

// The store removed on a disk that has room for saves into the removed file
// but not for a copy: nothing typed counts as saved, and every note is kept
// whole at once where the next start finds it (the state folder, since the
// store's own disk is full), not only at the end: a kill, or an X server
// that goes first, then loses nothing. The next start adds them to the
// store.
TEST_F(StoreAccessRules, ARemovedStoreThatCannotBeWrittenAgainIsKeptWholeAtOnce) {
    if (!disk.available()) GTEST_SKIP() << disk.why();
    const std::string path = disk.path() + "/Quillarium.sqlite";
    auto store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    auto access = std::make_unique<NoteStoreAccess>(*store, timers, clock);
    auto context = store->newBackgroundContext();
    NotePtr note = savedNote(*access, context);
    store->catchUpWhenIdle();
    disk.fill();
    // Nothing is begun beside the store that cannot fit there: a kill during
    // such a copy would come before the copy that can be kept.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, disk.path().c_str(), IN_CREATE), 0);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    timers.advance(StoreFileWatcher::kEvery);
    EXPECT_EVENTUALLY(access->status().contains(QStringLiteral("no room on the disk of")))
        << access->status().toStdString();
    alignas(inotify_event) char events[4096];
    const ssize_t created = ::read(watch, events, sizeof events);
    EXPECT_LT(created, 0) << "a copy was begun beside the store on a disk without room for it: "
                          << reinterpret_cast<const inotify_event*>(events)->name;
    ::close(watch);
    const std::string state = platform::xdgStateHome() + "/" + platform::kApplicationGroup;
    const auto keptInState = [&] {
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(state))
            if (entry.path().filename().string().find("(kept while it could not be written ") != std::string::npos)
                kept.push_back(entry.path().string());
        return kept;
    };
    ASSERT_EQ(keptInState().size(), 1u);
    EXPECT_EQ(store->keptCopy(), keptInState().front());
    EXPECT_TRUE(access->status().contains(QString::fromStdString("Every note shown is kept in " + keptInState().front())))
        << access->status().toStdString();
    note->body = QStringLiteral("shown and typed");
    access->save(context, note);
    EXPECT_TRUE(access->hasPendingSaves());
    EXPECT_TRUE(context->hasUnsaved());

    access->endNow();
    const std::vector<std::string> kept = keptInState();
    ASSERT_EQ(kept.size(), 1u);
    access.reset();
    context.reset();
    note.reset();
    store.reset();

    disk.release();
    auto next = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(next);
    EXPECT_NE(next->mergeLeftCopies().find(kept.front()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(kept.front()));
    ASSERT_EQ(fetchNotes(*next->newBackgroundContext()).size(), 1u);
}

// Sizes of the files `path` and its log that this process still holds
// open after they were removed: a save written into them shows there (the
// log was emptied into the file when its removal was found).
std::vector<std::uintmax_t> removedFilesHeld(const std::string& path) {
    std::vector<std::uintmax_t> held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        if (target != path + " (deleted)" && target != path + "-wal (deleted)") continue;
        struct stat file {};
        if (::stat(entry.path().c_str(), &file) == 0) held.push_back(std::uintmax_t(file.st_size));
    }
    std::sort(held.begin(), held.end());
    return held;
}

// The store removed where it cannot be written again (its disk has room for
// a save but not for the whole store): a save writes nothing into the
// removed file, which no start reads; it waits, kept in the unsaved-changes
// file, until the store can be written at its path.
TEST_F(StoreAccessRules, ASaveWhileTheStoreIsAwayWritesNothingIntoTheRemovedFile) {
    if (!disk.available()) GTEST_SKIP() << disk.why();
    const std::string path = disk.path() + "/Quillarium.sqlite";
    auto store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    NoteStoreAccess access(*store, timers, clock);
    auto context = store->newBackgroundContext();
    NotePtr note = savedNote(access, context);
    store->catchUpWhenIdle();
    const auto storeBytes = static_cast<long>(std::filesystem::file_size(path));
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    disk.fill(storeBytes / 2);
    timers.advance(StoreFileWatcher::kEvery);
    ASSERT_EVENTUALLY(access.status().contains(QStringLiteral("no room on the disk of")))
        << access.status().toStdString();
    const auto before = removedFilesHeld(path);
    ASSERT_FALSE(before.empty());

    note->body = QStringLiteral("shown and typed");
    access.save(context, note);
    EXPECT_TRUE(access.hasPendingSaves());
    EXPECT_TRUE(context->hasUnsaved());
    EXPECT_EQ(removedFilesHeld(path), before);
    const auto keptInFile = [&] {
        QFile kept(access.keptChanges().path());
        return kept.open(QIODevice::ReadOnly) && kept.readAll().contains("shown and typed");
    };
    EXPECT_EVENTUALLY(keptInFile());
    EXPECT_EQ(removedFilesHeld(path), before);

    // What the end keeps is no other test's.
    access.endNow();
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::xdgStateHome() + "/" + platform::kApplicationGroup))
        if (entry.path().filename().string().find("(kept while it could not be written ") != std::string::npos)
            std::filesystem::remove(entry.path());
}

// A backup put back, then the window ends before its next look (a logout's
// SIGTERM, Quit, a Close within the second): every end looks at the path
// once more, so what was saved into the file the backup replaced is kept
// and never left only in a removed file.
TEST_F(StoreAccessRules, EveryEndLooksAtThePathOnceMore) {
    const testsupport::TempDir dir;
    enum class End { signal, close };
    for (const End end : {End::signal, End::close}) {
        SCOPED_TRACE(end == End::signal ? "SIGTERM" : "Close");
        const std::string path = dir.file(end == End::signal ? "signal.sqlite" : "close.sqlite");
        auto store = NoteStoreContainer::open(path, nullptr);
        ASSERT_TRUE(store);
        auto access = std::make_unique<NoteStoreAccess>(*store, timers, clock);
        auto context = store->newBackgroundContext();
        access->save(context, Note::init(*context, QStringLiteral("old"), 1, 1, QStringLiteral("in the backup"),
                                         QStringLiteral("Plain Text"), QString()));
        ASSERT_TRUE(store->catchUpWhenIdle());
        std::filesystem::copy_file(path, path + ".backup");
        access->save(context, Note::init(*context, QStringLiteral("new"), 2, 2, QStringLiteral("typed since"),
                                         QStringLiteral("Plain Text"), QString()));
        ASSERT_FALSE(access->hasPendingSaves());
        // Nothing of the open file left in the log at the path.
        ASSERT_TRUE(store->catchUpWhenIdle());
        std::filesystem::rename(path + ".backup", path);
        if (end == End::signal) access->endNow();
        access.reset();
        context.reset();
        store.reset();

        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string file = entry.path().string();
            if (file.rfind(path, 0) != 0 || file.ends_with("-wal") || file.ends_with("-shm")) continue;
            auto kept = NoteStoreContainer::open(file, nullptr);
            for (const NotePtr& note : fetchNotes(*kept->newBackgroundContext()))
                found = found || note->body == QStringLiteral("typed since");
        }
        EXPECT_TRUE(found) << "the note typed since the backup is in no file";
    }
}

// A key still queued when a quit signal came is saved after the run ended;
// the store does not take it (another program writes). The last turn of
// the event loop tries it once and keeps it in a file: it never waits for
// the store, which might not let go before the session is gone.
TEST_F(StoreAccessRules, ASaveAfterTheRunEndedIsKeptNotWaitedFor) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite");
    auto store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    NoteStoreAccess access(*store, timers, clock);
    store->setBusyWait(0);
    auto context = store->newBackgroundContext();
    const NotePtr note = savedNote(access, context);
    access.endNow();

    auto lock = std::make_unique<WriteLock>(path);
    ASSERT_TRUE(lock->held());
    note->body = QStringLiteral("typed as the signal came");
    access.save(context, note);
    ASSERT_TRUE(access.hasPendingSaves());

    // Had the last turn waited, this lets the save in and ends the wait.
    EXPECT_FALSE(testsupport::quitWaited([&] {
        lock.reset();
        timers.advance(1.0);
    })) << "the last turn waited for the store";
    EXPECT_FALSE(access.hasPendingSaves());
    const QString kept = access.keptChanges().path();
    ASSERT_FALSE(kept.isEmpty());
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("typed as the signal came"));
}

// Removes the store's file (as rm does) in the middle of the next commit
// made on the thread that armed it: the commit goes into the removed file.
class RemovalDuringCommit {
public:
    RemovalDuringCommit() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&hookEveryConnection)); }
    ~RemovalDuringCommit() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&hookEveryConnection));
        armed().reset();
    }
    void arm(const std::string& path) { armed() = Armed{path, std::this_thread::get_id()}; }

private:
    struct Armed {
        std::string path;
        std::thread::id thread;
    };
    static std::optional<Armed>& armed() {
        static std::optional<Armed> held;
        return held;
    }
    static int hookEveryConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_commit_hook(db, &duringCommit, nullptr);
        return SQLITE_OK;
    }
    static int duringCommit(void*) {
        if (!armed() || armed()->thread != std::this_thread::get_id()) return 0;
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(armed()->path + suffix);
        armed().reset();
        return 0;  // the commit goes on
    }
};

// A save whose commit lands in a file removed meanwhile is not saved: what
// it wrote stays unsaved, kept in the unsaved-changes file (a kill loses
// nothing), until the store is written again at its path with it.
TEST_F(StoreAccessRules, ACommitIntoAFileRemovedMeanwhileIsNotSavedUntilItIsAtThePath) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite");
    RemovalDuringCommit removal;
    auto store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    NoteStoreAccess access(*store, timers, clock);
    auto context = store->newBackgroundContext();
    NotePtr note = savedNote(access, context);

    removal.arm(path);
    note->body = QStringLiteral("shown and typed");
    access.save(context, note);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(context->hasUnsaved());
    const auto keptInFile = [&] {
        QFile kept(access.keptChanges().path());
        return kept.open(QIODevice::ReadOnly) && kept.readAll().contains("shown and typed");
    };
    EXPECT_EVENTUALLY(keptInFile());

    // Written again on the keeper's thread, with the commit in it; the
    // change is then saved there as any kept change is.
    EXPECT_EVENTUALLY(!store->followStepUnderWay());
    EXPECT_TRUE(std::filesystem::exists(path));
    timers.advance(0.1);
    EXPECT_FALSE(access.hasPendingSaves());
    EXPECT_FALSE(context->hasUnsaved());
    const auto stored = fetchNotes(*NoteStoreContainer::open(path, nullptr)->newBackgroundContext());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->body, QStringLiteral("shown and typed"));
}

// What became of the store's file is told for thirty seconds; a removed
// file is found within a second, with no save to look for it.
TEST_F(StoreAccessRules, WhatBecameOfTheFileIsFoundWithinASecondAndToldForThirty) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite");
    const std::unique_ptr<NoteStoreContainer> store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    NoteStoreAccess access(*store, timers, clock);
    access.tell(QStringLiteral("told"));
    timers.advance(29.9);
    EXPECT_EQ(access.status(), QStringLiteral("told"));
    timers.advance(0.1);
    EXPECT_EQ(access.status(), QString());

    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    timers.advance(0.9);
    EXPECT_EQ(access.status(), QString());
    timers.advance(0.1);
    // Written again on the store keeper's thread, taken up once that ends,
    // with nothing counted as saved meanwhile.
    EXPECT_TRUE(access.hasPendingSaves());
    EXPECT_EVENTUALLY(access.status().contains(QStringLiteral("was removed while Quillarium was open")))
        << access.status().toStdString();
    EXPECT_FALSE(access.hasPendingSaves());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    timers.advance(30.0);
    EXPECT_EQ(access.status(), QString());
}

// Opening the store at start: what can pass (another process's lock, a
// folder that cannot be made yet, something in the store file's place, a
// read-only disk) is tried again every tenth of a second and told once the
// wait has lasted a second; the store opens at the first try after the
// cause is gone. What cannot pass ends the opening at once.
TEST_F(StoreAccessRules, AStoreThatCannotBeOpenedYetIsTriedAgainAndToldAfterASecond) {
    const testsupport::TempDir dir;
    const std::string base = dir.path();
    const std::string held = base + "/held/Quillarium.sqlite";
    std::filesystem::create_directories(base + "/held");
    { ASSERT_TRUE(NoteStoreContainer::open(held, nullptr)); }
    std::unique_ptr<testsupport::LockHolder> holder;
    const auto hold = [&] {
        holder = std::make_unique<testsupport::LockHolder>(held, true);
        ASSERT_TRUE(holder->held());
    };
    const QString busy =
        QString::fromStdString("Another program is using the note store: " + held) + "\nThe notes open as soon as it lets go.";
    const std::string inFolderPlace = base + "/a file/notes/Quillarium.sqlite";
    const std::string folderInPlace = base + "/folder/Quillarium.sqlite";
    const std::string onDisk = disk.available() ? disk.path() + "/notes/Quillarium.sqlite" : std::string();
    const std::string linked = base + "/linked/Quillarium.sqlite";
    const std::string besideLink = base + "/beside/Quillarium.sqlite";
    const std::string keptBesideLink = besideLink + " (kept beside the link 2026-01-01 10.00.00)";
    const struct Row {
        const char* name;
        std::string path;
        std::function<void()> make, remove;
        double removedAt;  // virtual seconds after the first try
        std::optional<double> endsAt;  // none: ends at the first try
        bool opened;
        std::vector<Said> told;
    } rows[] = {
        {"a store nothing holds", base + "/free/Quillarium.sqlite", [] {}, [] {}, 0, {}, true, {}},
        {"held for half a second is never told", held, hold, [&] { holder.reset(); }, 0.5, 0.6, true, {}},
        {"held for three seconds", held, hold, [&] { holder.reset(); }, 3.0, 3.1, true, {{1.0, busy}}},
        {"its folder cannot be made", inFolderPlace,
         [&] { std::ofstream(base + "/a file") << "x"; }, [&] { std::filesystem::remove(base + "/a file"); }, 2.0,
         2.1, true,
         {{1.0, QString::fromStdString("The folder cannot be made (Not a directory): " + base + "/a file/notes") +
                    "\nThe notes open as soon as it can be written."}}},
        {"a folder stands in the store file's place", folderInPlace,
         [&] { std::filesystem::create_directories(folderInPlace); },
         [&] { std::filesystem::remove(folderInPlace); }, 1.5, 1.6, true,
         {{1.0, QString::fromStdString("There is a folder at " + folderInPlace +
                                       ", where the note store file belongs. Move or rename that folder.") +
                    "\nThe notes open as soon as that is done."}}},
        // A link at the path to a drive that is not mounted: its folder is
        // not made here, the mount comes back.
        {"a link leads to a folder that does not exist", linked,
         [&] {
             std::filesystem::create_directories(base + "/linked");
             std::filesystem::create_symlink(base + "/unmounted/notes/Quillarium.sqlite", linked);
         },
         [&] { std::filesystem::create_directories(base + "/unmounted/notes"); }, 2.0, 2.1, true,
         {{1.0, QString::fromStdString("The folder " + base + "/unmounted/notes, where the link " + linked +
                                       " leads, does not exist") +
                    "\nThe notes open as soon as it can be written."}}},
        // The store's folder itself a link to such a folder: never "File
        // exists" for a link that leads nowhere.
        {"its folder is a link to a folder that does not exist", base + "/folder link/Quillarium.sqlite",
         [&] { std::filesystem::create_directory_symlink(base + "/unmounted drive/notes", base + "/folder link"); },
         [&] { std::filesystem::create_directories(base + "/unmounted drive/notes"); }, 2.0, 2.1, true,
         {{1.0, QString::fromStdString("The folder " + base + "/unmounted drive/notes, where the link " + base +
                                       "/folder link leads, does not exist") +
                    "\nThe notes open as soon as it can be written."}}},
        // Where the notes are meanwhile is told with the wait.
        {"a link leads to a folder that does not exist, the notes kept beside it", besideLink,
         [&] {
             std::filesystem::create_directories(base + "/beside");
             std::filesystem::create_symlink(base + "/unmounted too/notes/Quillarium.sqlite", besideLink);
             // Recorded as the run that kept it records it.
             store_detail::StoreCopyRecord record = store_detail::StoreCopyRecord::begin(besideLink, base + "/beside");
             ASSERT_TRUE(NoteStoreContainer::open(record.cut(), nullptr));
             ASSERT_TRUE(record.becameWhole({keptBesideLink}));
         },
         [&] { std::filesystem::create_directories(base + "/unmounted too/notes"); }, 2.0, 2.1, true,
         {{1.0, QString::fromStdString("The folder " + base + "/unmounted too/notes, where the link " + besideLink +
                                       " leads, does not exist") +
                    "\nThe notes open as soon as it can be written.\n\nNotes an earlier run could not write there "
                    "are kept in:\n" +
                    QString::fromStdString(keptBesideLink) + "\nThey are added to the note store when it opens."}}},
        {"a file that is not a database", base + "/text/Quillarium.sqlite",
         [&] {
             std::filesystem::create_directories(base + "/text");
             std::ofstream(base + "/text/Quillarium.sqlite") << std::string(4096, 'x');
         },
         [] {}, 0, {}, false, {}},
    };
    const auto drive = [&](const Row& row) {
        row.make();
        StoreOpening opening(row.path, timers);
        EXPECT_EQ(opening.ended(), !row.endsAt);
        const double start = clock.monotonicSeconds();
        std::vector<Said> told;
        std::optional<double> endedAt;
        opening.onTell = [&](const QString& cause) {
            if (told.empty() || told.back().status != cause) told.push_back({clock.monotonicSeconds() - start, cause});
        };
        opening.onEnded = [&] { endedAt = clock.monotonicSeconds() - start; };
        bool removed = false;
        while (!opening.ended() && clock.monotonicSeconds() - start < 10) {
            if (!removed && clock.monotonicSeconds() - start >= row.removedAt - 1e-6) {
                row.remove();
                removed = true;
            }
            timers.advance(0.05);
        }
        if (row.endsAt) {
            ASSERT_TRUE(endedAt);
            EXPECT_NEAR(*endedAt, *row.endsAt, 1e-6);
        }
        EXPECT_EQ(told, row.told);
        const std::unique_ptr<NoteStoreContainer> store = opening.takeStore();
        EXPECT_EQ(store != nullptr, row.opened) << opening.error().description;
        if (store) {
            auto context = store->newBackgroundContext();
            EXPECT_TRUE(fetchNotes(*context).empty());
        } else {
            EXPECT_EQ(opening.error().fault, StoreFault::NotADatabase);
        }
        EXPECT_EQ(timers.pendingCount(), 0);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        drive(row);
    }
    // As root, file modes do not stop a write: a read-only disk does.
    if (disk.available()) {
        SCOPED_TRACE("the disk is read-only");
        std::filesystem::create_directories(disk.path() + "/notes");
        ASSERT_TRUE(disk.setReadOnly(true));
        drive({"", onDisk, [] {}, [&] { EXPECT_TRUE(disk.setReadOnly(false)); }, 2.0, 2.1, true,
               {{1.0, QString::fromStdString(storeWriteProblem(onDisk)) +
                          "\nThe notes open as soon as it can be written."}}});
        SCOPED_TRACE("a link at the path leads to a read-only disk");
        std::filesystem::remove(onDisk);
        const std::string link = base + "/to the disk/Quillarium.sqlite";
        std::filesystem::create_directories(base + "/to the disk");
        std::filesystem::create_symlink(onDisk, link);
        ASSERT_TRUE(disk.setReadOnly(true));
        drive({"", link, [] {}, [&] { EXPECT_TRUE(disk.setReadOnly(false)); }, 2.0, 2.1, true,
               {{1.0, QString::fromStdString("The disk is read-only: " + disk.path() + "/notes") +
                          "\nThe notes open as soon as it can be written."}}});
        SCOPED_TRACE("the disk has no room for the store's lock file");
        // Closed cleanly, the store left no lock file: opening makes one.
        ASSERT_FALSE(std::filesystem::exists(onDisk + "-shm"));
        disk.fill();
        drive({"", onDisk, [] {}, [&] { disk.release(); }, 2.0, 2.1, true,
               {{1.0, QString::fromStdString("The disk is full: " + disk.path() + "/notes") +
                          "\nThe notes open as soon as it can be written."}}});
    }

    // The person quits while the store is held: the tries stop, no store.
    hold();
    StoreOpening opening(held, timers);
    bool ended = false;
    opening.onEnded = [&] { ended = true; };
    timers.advance(1.5);
    opening.stop();
    holder.reset();
    timers.advance(1.0);
    EXPECT_TRUE(opening.ended());
    EXPECT_FALSE(ended);
    EXPECT_FALSE(opening.takeStore());
    EXPECT_EQ(timers.pendingCount(), 0);
}


// Why the store's file cannot be followed is told in words: SQLite's own
// message of a full or read-only disk (the helper's store, made at the path
// while the disk filled, cannot take the log) is told as a failed save's
// cause, never with its SQL; the keeper's own words stay as they are.
TEST(StoreStepWords, SqlitesOwnMessageOfAFullOrReadOnlyDiskIsToldInWords) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite");
    const std::string keepers = "There is no room on the disk of " + dir.path() + " for a copy of the note store (2 MB)";
    const struct {
        const char* name;
        StoreError error;
        std::string told;
    } rows[] = {
        {"full", {"database or disk is full (PRAGMA journal_mode=WAL)", {}, StoreFault::Full, SQLITE_FULL, 0},
         "The disk is full: " + dir.path()},
        {"read-only", {"attempt to write a readonly database (COMMIT)", {}, StoreFault::ReadOnly, SQLITE_READONLY, 0},
         "The note store is read-only: " + path},
        {"the keeper's own", {keepers, {}, StoreFault::Full, SQLITE_CANTOPEN, ENOSPC}, keepers},
    };
    for (const auto& row : rows) {
        const QString words = StoreFileWatcher::cannotFollow(row.error, path);
        EXPECT_TRUE(words.contains(QString::fromStdString(row.told))) << row.name << ": " << words.toStdString();
        EXPECT_FALSE(words.contains(QStringLiteral("(PRAGMA")) || words.contains(QStringLiteral("(COMMIT")))
            << row.name << ": " << words.toStdString();
    }
}

}  // namespace
