#include "store/damage_mark.h"
#include "store/derived_tables.h"
#include "store/note_store.h"
#include "store/sqlite_db.h"
#include "store/store_copy_record.h"
#include "store/store_fault.h"
#include "platform/paths.h"
#include "tests/support/event_ceiling.h"
#include "store_file_probe.h"
#include "store_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

// Another program's file taking the store's path at the one moment a test
// names: just before this process first moves or links away the file at
// `from`, `taker` is renamed onto `from`. Every call that can move a file
// is watched, so the moment is the same whichever the program uses.
namespace takes_the_path {
std::mutex mutex;
std::string from, taker;

void arm(const std::string& at, const std::string& by) {
    const std::lock_guard lock(mutex);
    from = at;
    taker = by;
}

int realRenameat2(int fromFolder, const char* fromPath, int toFolder, const char* toPath, unsigned flags) {
    using Call = int (*)(int, const char*, int, const char*, unsigned);
    static const auto call = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "renameat2"));
    return call(fromFolder, fromPath, toFolder, toPath, flags);
}

void beforeMoving(const char* path) {
    const std::lock_guard lock(mutex);
    if (from.empty() || !path || from != path) return;
    realRenameat2(AT_FDCWD, taker.c_str(), AT_FDCWD, from.c_str(), 0);
    from.clear();
}
}  // namespace takes_the_path

// Another program's step run at the one moment a test names: just before
// this process links a file in at `at`.
namespace before_linking {
std::mutex mutex;
std::string at;
std::function<void()> step;

void arm(const std::string& to, std::function<void()> then) {
    const std::lock_guard lock(mutex);
    at = to;
    step = std::move(then);
}

void run(const char* to) {
    std::function<void()> now;
    {
        const std::lock_guard lock(mutex);
        if (at.empty() || !to || at != to) return;
        now = std::move(step);
        at.clear();
    }
    now();
}
}  // namespace before_linking

// Another program's step run at the moment one thread's SQLite opening of
// `path` has opened the file (or, aimed `before`, is about to), on that
// thread: the opening goes on once it ended.
namespace held_opening {
std::mutex mutex;
std::string path;
std::thread::id thread;
std::function<void()> step;
bool before = false;
sqlite3_syscall_ptr realOpen = nullptr;

// The step aimed at this opening, taken once.
std::function<void()> take(const char* file, bool whenBefore) {
    const std::lock_guard lock(mutex);
    if (path != file || std::this_thread::get_id() != thread || before != whenBefore) return {};
    path.clear();
    return std::move(step);
}

int open(const char* file, int flags, int mode) {
    if (const std::function<void()> now = take(file, true)) now();
    const int descriptor = reinterpret_cast<int (*)(const char*, int, int)>(realOpen)(file, flags, mode);
    if (descriptor < 0) return descriptor;
    if (const std::function<void()> now = take(file, false)) now();
    return descriptor;
}

// Put in SQLite's place while it lives; aim() names the opening.
struct Hook {
    Hook() : vfs_(sqlite3_vfs_find(nullptr)) {
        realOpen = vfs_->xGetSystemCall(vfs_, "open");
        vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&held_opening::open));
    }
    ~Hook() {
        vfs_->xSetSystemCall(vfs_, "open", realOpen);
        aim({}, {});
    }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    // The calling thread's next opening of `at` runs `then` once the file
    // is open, or with `first`, before it is opened.
    static void aim(const std::string& at, std::function<void()> then, bool first = false) {
        const std::lock_guard lock(mutex);
        path = at;
        thread = std::this_thread::get_id();
        step = std::move(then);
        before = first;
    }
    // Whether the step aimed at ran.
    static bool ran() {
        const std::lock_guard lock(mutex);
        return path.empty();
    }

private:
    sqlite3_vfs* vfs_;
};
}  // namespace held_opening

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    takes_the_path::beforeMoving(from);
    return takes_the_path::realRenameat2(fromFolder, from, toFolder, to, flags);
}
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    return renameat2(fromFolder, from, toFolder, to, 0);
}
extern "C" int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }
extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    takes_the_path::beforeMoving(from);
    before_linking::run(to);
    using Call = int (*)(int, const char*, int, const char*, int);
    static const auto call = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "linkat"));
    return call(fromFolder, from, toFolder, to, flags);
}
extern "C" int link(const char* from, const char* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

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
    // `text` typed and saved, then the store closed: what its file holds.
    FileContents typeSavedAtTheEnd(const QString& text) {
        type(text);
        saveNote(*context_, typed_);
        store_.reset();
        return readFile(path());
    }
    // Follows the file, waiting for the keeper's step to end as the window's
    // next look would.
    NoteStoreContainer::FileEvent followNow(StoreError* error, const NotePtr& keptOpen = nullptr) {
        NoteStoreContainer::FileEvent event = store_->followFile(error, [&] { return keptOpen; });
        while (event.kind == NoteStoreContainer::FileEvent::None && store_->followStepUnderWay()) {
            store_->waitForFollowStep();
            *error = {};
            event = store_->followFile(error, [&] { return keptOpen; });
        }
        return event;
    }
    // What the window does before a save.
    NoteStoreContainer::FileEvent follow(const NotePtr& keptOpen = nullptr) {
        StoreError error;
        NoteStoreContainer::FileEvent event = followNow(&error, keptOpen);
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
    // The store closed, as a run that ended leaves it for the next start.
    void endRun() {
        store_.reset();
        context_.reset();
        typed_.reset();
    }
    // A folder for copies that a start with this TMPDIR would not look in.
    std::string anotherTmpdir() const {
        const std::string elsewhere = dir_.file("another TMPDIR");
        fs::create_directories(elsewhere);
        return elsewhere;
    }
    // A store of `count` notes "<prefix><n>", each long enough that they fill
    // several pages, with nothing left in its log.
    static std::string storeOfNotes(const std::string& at, const char* prefix, int count) {
        auto store = NoteStoreContainer::open(at, nullptr);
        EXPECT_TRUE(store);
        auto context = store->newBackgroundContext();
        for (int n = 0; n < count; ++n)
            addNote(*context, QString::fromLatin1(prefix) + QString::number(n), 10 + n,
                    QString(2000, QChar(u'k' + n % 7)));
        saveContext(*context);
        EXPECT_TRUE(store->catchUpWhenIdle());
        return at;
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

    // The window sees its file removed while another program is making a
    // store at the path (an empty file and its journal): it waits.
    void seeRemovalWhileAStoreIsBeingMade(const std::string& at) {
        { std::ofstream(at) << ""; }
        { std::ofstream(at + "-journal") << "being made"; }
        StoreError error;
        EXPECT_EQ(followNow(&error).kind, NoteStoreContainer::FileEvent::None);
        EXPECT_TRUE(error.busy()) << error.description;
        fs::remove(at + "-journal");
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

// How many of this process's descriptors read `file`.
int descriptorsOf(const store_detail::FileId& file) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        struct stat opened {};
        count += ::stat(entry.path().c_str(), &opened) == 0 && opened.st_dev == file.device &&
                 opened.st_ino == file.inode;
    }
    return count;
}

// The file the store left is let go of once followed, by every connection
// and by the descriptor the keeper holds so that its blocks are freed off
// the window's thread: none of this process's descriptors reads it after.
// One that something else here still read at the step's end goes once that
// lets go of the file, also when the store closed before that.
TEST_F(StoreFileChange, NothingHereKeepsTheFileTheStoreLeftOnceItIsFollowed) {
    enum Case { Removed, Merged, ReadHereUntilAfter, ReadHereUntilClosed };
    // The store closes in the last: no keeper is left to look.
    for (const Case what : {Removed, Merged, ReadHereUntilAfter, ReadHereUntilClosed}) {
        const bool merged = what == Merged, readHere = what == ReadHereUntilAfter || what == ReadHereUntilClosed;
        SCOPED_TRACE(merged                       ? "a store put in its place"
                     : what == Removed            ? "removed"
                     : what == ReadHereUntilAfter ? "removed, read here after"
                                                  : "removed, read here after the store closed");
        const store_detail::FileId left = store_detail::FileId::of(path());
        ASSERT_GE(store_detail::openedDescriptor(left), 0);
        const int reader = readHere ? ::open(path().c_str(), O_RDONLY | O_CLOEXEC) : -1;
        ASSERT_TRUE(!readHere || reader >= 0);
        if (merged) fs::rename(otherStore(QStringLiteral("gamma")), path());
        else removeStore(true);
        EXPECT_EQ(follow().kind,
                  merged ? NoteStoreContainer::FileEvent::Merged : NoteStoreContainer::FileEvent::Removed);
        if (reader >= 0) {
            // Closed only once the keeper let go of the rest: the reader's
            // descriptor and the keeper's are all that read the file then.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (descriptorsOf(left) > 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(descriptorsOf(left), 2);
            if (what == ReadHereUntilClosed) {
                context_.reset();
                typed_.reset();
                store_.reset();
            }
            ::close(reader);
        }
        // Let go of off this thread once nothing else reads the file.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (store_detail::openedDescriptor(left) >= 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LT(store_detail::openedDescriptor(left), 0);
    }
}

// The notes of a list or a file, sorted, the id of a note brought over as
// one of its own (a new id) written as <own>.
QStringList withOwnIds(QStringList notes, const QStringList& known) {
    for (QString& note : notes)
        if (!known.contains(note.section(u'=', 0, 0))) note = "<own>=" + note.section(u'=', 1);
    notes.sort();
    return notes;
}

QStringList listed(NoteContext& context) {
    QStringList notes;
    for (const NotePtr& note : fetchNotes(context)) notes.append(note->id.value_or(QString()) + "=" + *note->body);
    return notes;
}

// A store holding notes of the open one put at the path (a backup moved
// back): the two are merged, nothing of either deleted. Where both hold a
// note the later text stays and the other becomes a note of its own; a note
// only the backup holds (deleted here since) shows again; what was typed,
// saved before and held back after, is in the file; and no copy of the
// replaced file is left aside once the merge read back. The window lists
// what the file holds, reading anew the note the backup held later.
TEST_F(StoreFileChange, AStoreSharingNotesPutAtThePathIsMergedBothWays) {
    const QString longBody = QString(70000, u'x');  // kept in chunks
    const std::string backup = dir_.file("backup.sqlite");
    {
        auto store = NoteStoreContainer::open(backup, nullptr);
        ASSERT_TRUE(store);
        auto context = store->newBackgroundContext();
        addNote(*context, "a", 1, QStringLiteral("alpha"));
        addNote(*context, "b", 9, QStringLiteral("beta edited elsewhere"));
        addNote(*context, "c", 3, longBody);
        saveContext(*context);
    }
    typed_->modifiedAt = 5;
    type(QStringLiteral(" typed before"));
    saveNote(*context_, typed_);
    listed(*context_);  // every text read, as a window showing them
    fs::rename(backup, path());
    // Held back, as the window does while the store is away.
    type(QStringLiteral(" typed after"));
    context_->holdBack(typed_);
    const NoteStoreContainer::FileEvent event = follow();
    ASSERT_EQ(event.kind, NoteStoreContainer::FileEvent::Merged);
    EXPECT_TRUE(event.sharedNotes);
    EXPECT_TRUE(event.keptAside.empty()) << event.keptAside;
    const FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    const QStringList expected = {"<own>=beta", "a=alpha typed before typed after", "b=beta edited elsewhere",
                                  "c=" + longBody};
    EXPECT_EQ(withOwnIds(now.notes, {"a", "b", "c"}), expected);
    EXPECT_EQ(withOwnIds(listed(*context_), {"a", "b", "c"}), expected);
    EXPECT_EQ(withOwnIds(listed(*store_->newBackgroundContext()), {"a", "b", "c"}), expected);
    for (const char* kept : {" (", ".remade-"}) EXPECT_TRUE(besidePath(path(), kept).empty()) << kept;
}

// After the window saw its file removed, a note store at the path is merged
// with, whether it was made apart from the open one (the helper's, at a
// capture) or holds notes of it (a backup moved back). Either way every list
// fetched afterwards is what the file at the path holds: texts read from the
// old file are reused only for rows that hold them still.
TEST_F(StoreFileChange, AStoreAtThePathIsMergedAndEveryListIsWhatTheFileHolds) {
    struct Row {
        const char* name;
        const char* id;
        bool shared;
    } rows[] = {{"a capture", "c", false}, {"a backup", "a", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string at = dir_.file(std::string(row.name) + ".sqlite"), made = dir_.file("made.sqlite");
        openWithNotes(at);
        // A note read and then deleted: its texts are still among those read.
        addNote(*context_, "d", 4, QStringLiteral("deleted"));
        saveContext(*context_);
        for (const NotePtr& note : fetchNotes(*context_))
            if (note->id == QStringLiteral("d")) context_->deleteNote(note);
        saveContext(*context_);
        storeWithNote(made, row.id, 5, QStringLiteral("other"));
        listed(*context_);
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(at + suffix);
        seeRemovalWhileAStoreIsBeingMade(at);
        fs::rename(made, at);
        const NoteStoreContainer::FileEvent event = follow();
        EXPECT_EQ(event.kind, NoteStoreContainer::FileEvent::Merged);
        EXPECT_EQ(event.sharedNotes, row.shared);
        QStringList inFile = readFile(at).notes;
        inFile.sort();
        QStringList shown = listed(*context_), fresh = listed(*store_->newBackgroundContext());
        shown.sort();
        fresh.sort();
        EXPECT_EQ(shown, inFile);
        EXPECT_EQ(fresh, inFile);
    }
}

// A store moved to the path while the window is about to take up the step
// that wrote its store again there is not taken for its own: the next look
// follows it (a store made apart: merged), so no save goes into a file that
// is no longer at the path.
TEST_F(StoreFileChange, AStoreMovedToThePathAsAStepEndsIsFollowedNotTakenForTheOwnStore) {
    removeStore(true);
    StoreError error;
    EXPECT_EQ(store_->followFile(&error, nullptr).kind, NoteStoreContainer::FileEvent::None);
    store_->waitForFollowStep();
    const std::string made = dir_.file("made.sqlite");
    storeWithNote(made, "c", 5, QStringLiteral("captured"));
    fs::rename(made, path());
    EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::Removed);
    EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::Merged);
    type(QStringLiteral(" typed"));
    saveNote(*context_, typed_);
    EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::None);
    EXPECT_EQ(readFile(path()).notes, QStringList({"a=alpha typed", "b=beta", "c=captured"}));
}

// A merge whose notes do not all read back from the store at the path keeps
// the copy they came from, named, instead of removing it.
TEST_F(StoreFileChange, AMergeThatDoesNotReadBackKeepsTheCopy) {
    const std::string made = dir_.file("made.sqlite");
    storeWithNote(made, "c", 5, QStringLiteral("capture"));
    // A store that writes other titles than it is given.
    runSql(made, "CREATE TRIGGER skewed AFTER INSERT ON note BEGIN "
                 "UPDATE note SET title = 'skewed' WHERE row = new.row; END");
    removeStore(true);
    seeRemovalWhileAStoreIsBeingMade(path());
    fs::rename(made, path());
    const NoteStoreContainer::FileEvent event = follow();
    ASSERT_EQ(event.kind, NoteStoreContainer::FileEvent::Merged);
    ASSERT_FALSE(event.keptAside.empty());
    EXPECT_NE(event.keptAside.find(" (not merged "), std::string::npos);
    const FileContents kept = readFile(event.keptAside);
    EXPECT_EQ(kept.notes, QStringList({"a=alpha", "b=beta"}));
    // The texts read from the old file are not taken for those of a store
    // that does not hold the notes as they were: a list reads them anew.
    QStringList titles;
    for (const NotePtr& note : fetchNotes(*store_->newBackgroundContext())) titles.append(note->title.value_or(""));
    titles.sort();
    EXPECT_EQ(titles, QStringList({"skewed", "skewed", "title"}));
}

// What a run leaves outside the store's file is found by its record in the
// state folder, wherever the copy lies (a temporary folder that a start
// with another TMPDIR does not search), and finished by the next start, at
// every point a kill can cut it: before its first byte, halfway (every note
// it can still read is merged), once whole, and once linked in as the
// store. A file named like such a copy that no run recorded is the user's
// own, and left as it is.
TEST_F(StoreFileChange, TheNextStartFinishesEveryRecordedCopyAndNothingElse) {
    using store_detail::StoreCopyRecord;
    endRun();
    const std::string elsewhere = anotherTmpdir();
    const std::string halves = storeOfNotes(dir_.file("halves.sqlite"), "h", 300);
    const std::string wholes = storeOfNotes(dir_.file("wholes.sqlite"), "w", 3);
    const std::string users = storeOfNotes(dir_.file("users.sqlite"), "u", 2);

    std::vector<std::string> left;
    {
        // The records as a killed run leaves them: nothing here holds them.
        StoreCopyRecord empty = StoreCopyRecord::begin(path(), elsewhere);
        { std::ofstream(empty.cut()) << ""; }
        StoreCopyRecord half = StoreCopyRecord::begin(path(), elsewhere);
        fs::copy_file(halves, half.cut());
        fs::resize_file(half.cut(), fs::file_size(halves) / 2);
        StoreCopyRecord whole = StoreCopyRecord::begin(path(), elsewhere);
        fs::copy_file(wholes, whole.cut());
        ASSERT_TRUE(whole.becameWhole({elsewhere + "/whole"}));
        StoreCopyRecord linked = StoreCopyRecord::begin(path(), dir_.path());
        ASSERT_EQ(::link(path().c_str(), linked.cut().c_str()), 0);
        ASSERT_TRUE(linked.becameWhole({path() + ".remade-" + linked.tag()}));
        left = {empty.cut(), half.cut(), whole.whole(), linked.whole()};
    }
    const std::vector<std::string> own = {path() + ".remade-4242-ab",
                                          path() + " (kept when Quillarium ended 2026-01-01 10.00.00)"};
    for (const std::string& file : own) fs::copy_file(users, file);

    auto store = openStore();
    const std::string told = store->mergeLeftCopies();
    EXPECT_NE(told.find(elsewhere + "/whole"), std::string::npos) << told;
    EXPECT_NE(told.find("every note that could be read from that copy"), std::string::npos) << told;
    EXPECT_NE(told.find("notes it had not copied yet may be missing"), std::string::npos) << told;
    store.reset();
    const FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    const auto count = [&](const QString& prefix) {
        return std::count_if(now.notes.begin(), now.notes.end(), [&](const QString& note) { return note.startsWith(prefix); });
    };
    EXPECT_EQ(count("a="), 1);
    EXPECT_EQ(count("w"), 3);
    EXPECT_GT(count("h"), 0);
    EXPECT_LT(count("h"), 300);
    EXPECT_EQ(count("u"), 0);
    for (const std::string& gone : left) EXPECT_FALSE(fs::exists(gone)) << gone;
    for (const std::string& file : own) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::is_empty(platform::xdgStateHome() + "/" + platform::kApplicationGroup + "/Kept copies"));
    EXPECT_EQ(openStore()->mergeLeftCopies(), "");
}

// A run killed while it copied a removed store leaves the copy to a child
// that goes on writing it (store_file_copy.cpp) under its lock: a start
// that finds it meanwhile waits for the lock, merges every note, not the
// part written so far, and does not say that notes may be missing.
TEST_F(StoreFileChange, AStartWaitsForACopyStillBeingWrittenAndMergesAllOfIt) {
    using store_detail::StoreCopyRecord;
    endRun();
    const std::string notes = storeOfNotes(dir_.file("notes.sqlite"), "q", 300);
    const auto bytes = static_cast<std::int64_t>(fs::file_size(notes));
    int writer = -1;
    {
        // Let go of as a killed run leaves it; its copier holds the lock.
        const StoreCopyRecord record = StoreCopyRecord::begin(path(), dir_.path());
        fs::copy_file(notes, record.cut());
        fs::resize_file(record.cut(), static_cast<std::uintmax_t>(bytes / 2));
        writer = ::open(record.cut().c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    }
    std::thread copier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int from = ::open(notes.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> rest(static_cast<std::size_t>(bytes - bytes / 2));
        EXPECT_EQ(::pread(from, rest.data(), rest.size(), bytes / 2), static_cast<ssize_t>(rest.size()));
        EXPECT_EQ(::pwrite(writer, rest.data(), rest.size(), bytes / 2), static_cast<ssize_t>(rest.size()));
        ::close(from);
        ::close(writer);
    });
    auto store = openStore();
    const std::string told = store->mergeLeftCopies();
    copier.join();
    EXPECT_NE(told.find("the copy was finished after it"), std::string::npos) << told;
    EXPECT_EQ(told.find("may be missing"), std::string::npos) << told;
    store.reset();
    const FileContents now = readFile(path());
    EXPECT_EQ(now.integrity, "ok");
    EXPECT_EQ(std::count_if(now.notes.begin(), now.notes.end(), [](const QString& note) { return note.startsWith("q"); }),
              300);
}

// A copy cut so short that nothing of it reads is offered beside the store,
// with words that say what it holds, and not tried at every start.
TEST_F(StoreFileChange, ACopyThatCannotBeReadIsOfferedWithWordsSayingWhatItHolds) {
    using store_detail::StoreCopyRecord;
    endRun();
    std::string cut;
    {
        // Left as a killed run leaves it.
        const StoreCopyRecord record = StoreCopyRecord::begin(path(), dir_.path());
        std::ofstream(record.cut()) << "SQLite format 3";
        cut = record.cut();
    }
    const std::string told = openStore()->mergeLeftCopies();
    EXPECT_NE(told.find("it may hold notes that are not in the note store"), std::string::npos) << told;
    const std::vector<std::string> offered = besidePath(path(), " (copy cut short ");
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_NE(told.find(offered.front()), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_EQ(openStore()->mergeLeftCopies(), "");
}

// Recorded copies removed by another program (a person, a cleaner of the
// temporary folder), before the start listed them or once it had: none is
// made again empty and taken for merged or offered as kept; each is said to
// be gone, once. A copy whose notes were already in the store (linked in
// as the store, or merged, by a run killed before its record went) is
// gone with nothing lost: nothing is said of it.
TEST_F(StoreFileChange, ACopyRemovedOnceTheStartListedItIsToldGoneNeverMadeAgain) {
    using store_detail::StoreCopyRecord;
    endRun();
    const std::string elsewhere = anotherTmpdir();
    const std::string notes = storeOfNotes(dir_.file("notes.sqlite"), "w", 3);
    const std::string records = platform::xdgStateHome() + "/" + platform::kApplicationGroup + "/Kept copies";
    const auto wholeCopy = [&] {
        StoreCopyRecord copy = StoreCopyRecord::begin(path(), elsewhere);
        fs::copy_file(notes, copy.cut());
        EXPECT_TRUE(copy.becameWhole({elsewhere + "/whole " + copy.tag()}));
        return copy;
    };
    const struct {
        const char* what;
        // What it leaves: the files a start may find, and the names the
        // start must tell gone.
        std::function<std::vector<std::string>(std::vector<std::string>& removedOnceListed)> leave;
    } rows[] = {
        {"a whole and a cut copy removed once listed",
         [&](std::vector<std::string>& removedOnceListed) -> std::vector<std::string> {
             StoreCopyRecord whole = wholeCopy();
             StoreCopyRecord cut = StoreCopyRecord::begin(path(), elsewhere);
             fs::copy_file(notes, cut.cut());
             fs::resize_file(cut.cut(), fs::file_size(notes) / 2);
             // Merged oldest first: the whole copy's opening is where both go.
             for (const auto& record : fs::directory_iterator(records)) {
                 const bool ofWhole = fs::path(record).string().find(whole.tag()) != std::string::npos;
                 fs::last_write_time(record, fs::file_time_type::clock::now() - std::chrono::hours(ofWhole ? 2 : 1));
             }
             removedOnceListed = {whole.whole(), cut.cut()};
             return removedOnceListed;
         }},
        {"a whole copy removed before the start",
         [&](std::vector<std::string>&) -> std::vector<std::string> {
             StoreCopyRecord whole = wholeCopy();
             fs::remove(whole.whole());
             return {whole.whole()};
         }},
        {"a copy merged by a start killed before its record went",
         [&](std::vector<std::string>&) -> std::vector<std::string> {
             StoreCopyRecord merged = wholeCopy();
             merged.markNotNeeded();
             fs::remove(merged.whole());
             return {};
         }},
        {"a copy linked in as the store by a run killed before its record went",
         [&](std::vector<std::string>&) -> std::vector<std::string> {
             StoreCopyRecord linked = StoreCopyRecord::begin(path(), dir_.path());
             EXPECT_EQ(::link(path().c_str(), linked.cut().c_str()), 0);
             EXPECT_TRUE(linked.becameWhole({path() + ".remade-" + linked.tag()}));
             fs::remove(linked.whole());
             return {};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> removedOnceListed;
        const std::vector<std::string> toldGone = row.leave(removedOnceListed);

        auto store = openStore();
        held_opening::Hook hook;
        if (!removedOnceListed.empty())
            held_opening::Hook::aim(
                removedOnceListed.front(), [&] { for (const std::string& file : removedOnceListed) fs::remove(file); },
                true);
        const std::string told = store->mergeLeftCopies();
        EXPECT_TRUE(removedOnceListed.empty() || held_opening::Hook::ran());
        for (const std::string& file : toldGone) {
            EXPECT_NE(told.find("kept in " + file + " was removed before it could be added"), std::string::npos) << told;
            EXPECT_FALSE(fs::exists(file)) << file;
        }
        EXPECT_TRUE(!toldGone.empty() || told.empty()) << told;
        EXPECT_EQ(told.find("it may hold notes"), std::string::npos) << told;
        EXPECT_TRUE(fs::is_empty(records));
        EXPECT_EQ(store->mergeLeftCopies(), "");
        EXPECT_EQ(readFile(path()).integrity, "ok");
    }
}

// A copy the keeper keeps aside with words ("not merged") is left as it
// is by a start, wherever the run that kept it was killed: before the
// move it is a whole copy of that run's notes, merged as any; once moved,
// it stays under its name, said once, never merged after all.
TEST_F(StoreFileChange, ACopyKeptAsideByAKilledRunIsMergedOnlyBeforeItMoved) {
    using store_detail::StoreCopyRecord;
    endRun();
    const std::string notes = storeOfNotes(dir_.file("notes.sqlite"), "w", 3);
    const std::string records = platform::xdgStateHome() + "/" + platform::kApplicationGroup + "/Kept copies";
    const struct {
        const char* what;
        bool moved;
    } rows[] = {{"killed before the move", false}, {"killed after the move, before its record went", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string keptAside;
        {
            // The record as the run leaves it: the object goes without
            // finishing it.
            StoreCopyRecord copy = StoreCopyRecord::begin(path(), dir_.path());
            fs::copy_file(notes, copy.cut());
            ASSERT_TRUE(copy.becameWhole({path() + ".remade-" + copy.tag()}));
            if (row.moved) keptAside = copy.moveAside(path(), "not merged", false).value_or("");
            ASSERT_TRUE(!row.moved || !keptAside.empty());
        }
        auto store = openStore();
        const std::string told = store->mergeLeftCopies();
        const QStringList merged = readFile(path()).notes.filter(QRegularExpression(QStringLiteral("^w\\d=")));
        if (row.moved) {
            EXPECT_NE(told.find("kept notes aside in " + keptAside), std::string::npos) << told;
            EXPECT_TRUE(merged.isEmpty()) << merged.join(", ").toStdString();
            EXPECT_EQ(readFile(keptAside).notes.size(), 3);
            fs::remove(keptAside);
        } else {
            EXPECT_NE(told.find("were added to it (3 it lacked"), std::string::npos) << told;
            EXPECT_EQ(merged.size(), 3);
        }
        EXPECT_TRUE(fs::is_empty(records));
        EXPECT_EQ(store->mergeLeftCopies(), "");
        store.reset();
        fs::remove(path());
    }
}

// The store's file alone removed ("rm" leaves its -wal and -shm): while
// another program still reads the removed file through them (the window,
// which writes the store again shortly), a store is not made there, since
// SQLite would take that log for the new file's and read it as damaged.
// Left by no one, the log is kept aside and a sound store made.
TEST_F(StoreFileChange, AStoreIsNeverMadeBesideTheLogOfARemovedOne) {
    endRun();
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"), {QString::fromStdString(path())});
    ASSERT_TRUE(reader.waitForStarted());
    reader.write("SELECT count(*) FROM note;\n");
    ASSERT_TRUE(reader.waitForReadyRead(testsupport::kEventCeilingMs));
    ASSERT_TRUE(fs::exists(path() + "-shm"));
    // A log that holds something the removed file lacks.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0; UPDATE note SET body = 'in the log'", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_close(db);
    }
    fs::remove(path());
    StoreError error;
    EXPECT_FALSE(NoteStoreContainer::open(path(), &error));
    EXPECT_TRUE(error.busy()) << error.description;
    EXPECT_FALSE(fs::exists(path()));

    // Killed while it read: its log stays, held by no one.
    reader.kill();
    ASSERT_TRUE(reader.waitForFinished(testsupport::kEventCeilingMs));
    ASSERT_TRUE(fs::exists(path() + "-wal"));
    auto store = NoteStoreContainer::open(path(), &error);
    ASSERT_TRUE(store) << error.description;
    auto context = store->newBackgroundContext();
    addNote(*context, "new", 1, QStringLiteral("new"));
    saveContext(*context);
    store.reset();
    EXPECT_EQ(readFile(path()).integrity, "ok");
    EXPECT_EQ(readFile(path()).notes, QStringList({"new=new"}));
    EXPECT_EQ(besidePath(path(), " (log of a removed store ").size(), 1u);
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
             runSql(put, "CREATE TABLE t(x); INSERT INTO t VALUES(1)");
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

// The helper's store takes the path between the look that found a file
// that is no note store there and the move that keeps that file aside: the
// store is not kept aside in its place, and its capture is merged.
TEST_F(StoreFileChange, AStoreThatTakesThePathWhileAnotherFileIsJudgedThereIsMerged) {
    const std::string put = dir_.file("put"), made = dir_.file("made.sqlite");
    std::ofstream(put) << "id,title,body\n1,t,saved over the store\n";
    storeWithNote(made, "c", 5, QStringLiteral("captured"));
    fs::rename(put, path());
    takes_the_path::arm(path(), made);
    for (int step = 0; step < 4 && follow().kind != NoteStoreContainer::FileEvent::None; ++step) {
    }
    takes_the_path::arm({}, {});
    EXPECT_TRUE(besidePath(path(), " (not a note store").empty());
    const FileContents contents = readFile(path());
    EXPECT_EQ(contents.integrity, "ok");
    EXPECT_EQ(contents.notes, QStringList({"a=alpha", "b=beta", "c=captured"}));
}

// The store moved out, the helper makes its store at the path just as the
// window writes its own again there: whenever SQLite opens the helper's
// file, the window finds it a whole note store (never an empty file it
// takes for no note store and keeps aside) and merges into it, and the
// capture the helper counts as in the file at the path is there.
TEST_F(StoreFileChange, AStoreMadeAtThePathIsWholeWhenAnotherProgramFindsIt) {
    fs::rename(path(), dir_.file("moved.sqlite"));
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false, ended = false, go = false, counted = false;
    std::string helperFailure;
    std::thread helper;
    held_opening::Hook hook;
    // The window's step has copied its notes and is about to link them in.
    before_linking::arm(path(), [&] {
        helper = std::thread([&] {
            // Held where SQLite opened the helper's file at the path.
            held_opening::Hook::aim(path(), [&] {
                std::unique_lock lock(mutex);
                opened = true;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(60), [&] { return go; });
            });
            StoreError error;
            if (const auto store = NoteStoreContainer::open(path(), &error)) {
                auto context = store->newBackgroundContext();
                addNote(*context, "c", 5, QStringLiteral("captured"));
                counted = context->save(&error) && store->fileAtPath();
            }
            const std::lock_guard lock(mutex);
            helperFailure = error.description;
            ended = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return opened || ended; });
    });
    StoreError error;
    const NoteStoreContainer::FileEvent event = followNow(&error);
    {
        const std::lock_guard lock(mutex);
        go = true;
        changed.notify_all();
    }
    if (helper.joinable()) helper.join();
    before_linking::arm({}, {});
    ASSERT_TRUE(opened) << "the helper never opened the path: " << helperFailure;
    EXPECT_EQ(event.kind, NoteStoreContainer::FileEvent::Merged) << error.description;
    EXPECT_TRUE(besidePath(path(), " (not a note store").empty());
    EXPECT_TRUE(counted) << helperFailure;
    const FileContents contents = readFile(path());
    EXPECT_EQ(contents.integrity, "ok");
    EXPECT_EQ(contents.notes, QStringList({"a=alpha", "b=beta", "c=captured"}));
}

// A file that takes the path while a connection opens the store there (a
// backup moved back at that moment) is never taken for the file opened,
// whether that was just made there or stood there: the opening fails as
// busy, to be tried again, and the next one opens the file there.
TEST_F(StoreFileChange, AFileThatTakesThePathWhileItIsOpenedIsNeverTakenForTheOneOpened) {
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "made there" : "already there");
        const std::string at = dir_.file(made ? "made.sqlite" : "there.sqlite"), backup = dir_.file("backup.sqlite");
        if (!made) storeWithNote(at, "t", 1, QStringLiteral("there"));
        storeWithNote(backup, "c", 5, QStringLiteral("backup"));
        StoreError error;
        {
            held_opening::Hook hook;
            held_opening::Hook::aim(at, [&] { fs::rename(backup, at); });
            EXPECT_FALSE(NoteStoreContainer::open(at, &error));
            EXPECT_TRUE(held_opening::Hook::ran());
        }
        EXPECT_TRUE(error.busy()) << error.description;
        const auto store = NoteStoreContainer::open(at, &error);
        ASSERT_TRUE(store) << error.description;
        EXPECT_EQ(listed(*store->newBackgroundContext()), QStringList{"c=backup"});
    }
}

// A connection knows the file SQLite opened, not one that took the path the
// moment after: at its close it would take that one, and its log files,
// for its own.
TEST_F(StoreFileChange, AConnectionKnowsTheFileItOpenedNotOneThatTookThePathAsItOpened) {
    const store_detail::FileId opened = store_detail::FileId::of(path());
    const std::string backup = dir_.file("backup.sqlite");
    storeWithNote(backup, "c", 5, QStringLiteral("backup"));
    StoreError error;
    std::unique_ptr<store_detail::Connection> connection;
    {
        held_opening::Hook hook;
        held_opening::Hook::aim(path(), [&] { fs::rename(backup, path()); });
        connection = store_detail::Connection::open(path(), &error, nullptr, store_detail::Connection::Missing::Fail);
        EXPECT_TRUE(held_opening::Hook::ran());
    }
    ASSERT_TRUE(connection) << error.description;
    EXPECT_TRUE(connection->opened().same(opened));
    EXPECT_FALSE(connection->opened().same(store_detail::FileId::of(path())));
}

// A copy an earlier run left (killed while it wrote a removed store again)
// is never written over by this run's copies, even where that run had this
// run's process id: every copy takes a name of its own.
TEST_F(StoreFileChange, ACopyAnEarlierRunLeftIsNeverWrittenOver) {
    const std::string pid = std::to_string(::getpid());
    std::vector<std::string> left;
    for (const std::string& name : {path() + ".remade-" + pid, path() + ".remade-" + pid + "-0",
                                    path() + ".remade-" + pid + "-1"}) {
        storeWithNote(name, QString::fromStdString("left " + name.substr(name.rfind('-'))), 5, QStringLiteral("left"));
        left.push_back(name);
    }
    std::vector<FileContents> before;
    for (const std::string& name : left) before.push_back(readFile(name));
    for (int removal = 0; removal < 2; ++removal) {
        SCOPED_TRACE(removal);
        type(QStringLiteral(" x"));
        saveNote(*context_, typed_);
        removeStore(true);
        EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::Removed);
    }
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(readFile(left[i]).notes, before[i].notes) << left[i];
    EXPECT_EQ(readFile(path()).notes, QStringList({"a=" + *typed_->body, "b=beta"}));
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

// A file the window cannot use, put at the path, is kept under a free name:
// a file already named as the copy would be (a second one in the same
// second, an hour repeated) is passed over and left as it was.
TEST_F(StoreFileChange, AKeptCopyNeverTakesANameInUse) {
    std::vector<std::string> taken;
    for (int s = 0; s < 4; ++s) {
        taken.push_back(path() + " (not a note store " +
                        QDateTime::currentDateTime().addSecs(s).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString() +
                        ")");
        std::ofstream(taken.back()) << "taken";
    }
    const std::string foreign = dir_.file("foreign.txt");
    std::ofstream(foreign) << "not a store";
    fs::rename(foreign, path());
    const NoteStoreContainer::FileEvent event = follow();
    ASSERT_EQ(event.kind, NoteStoreContainer::FileEvent::Foreign);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), event.foreignKeptAt), 0);
    for (const std::string& name : taken) EXPECT_EQ(bytesOf(name), "taken");
    EXPECT_EQ(bytesOf(event.foreignKeptAt), "not a store");
    EXPECT_EQ(readFile(path()).notes, QStringList({"a=alpha", "b=beta"}));
}

// The note being edited, its change held back while the store put at the
// path is merged with, is saved into that store under the row it has.
TEST_F(StoreFileChange, TheNoteBeingEditedIsSavedIntoAStorePutAtThePath) {
    NotePtr b;
    for (const NotePtr& note : fetchNotes(*context_))
        if (note->id == QStringLiteral("b")) b = note;
    ASSERT_TRUE(b);
    b->body = QStringLiteral("beta typed");
    fs::rename(otherStore(QStringLiteral("gamma")), path());
    EXPECT_EQ(follow(b).kind, NoteStoreContainer::FileEvent::Merged);
    saveNote(*context_, b);
    EXPECT_EQ(readFile(path()).notes, QStringList({"a=alpha", "b=beta typed", "c=gamma"}));
}

// The log removed under the open window: what only it held is copied into
// the file, and saving goes on through a new connection. While another
// program still reads an older state of the store, the saves after it are
// only in the removed log, which cannot be emptied yet: no new connection
// opens meanwhile (it would share the index that counts those saves, and
// look for them in an empty log of its own); the look waits as busy, and
// once the reader ends, saving goes on.
TEST_F(StoreFileChange, ARemovedLogIsCopiedIntoTheFileAndSavingGoesOn) {
    for (const bool anotherReader : {false, true}) {
        SCOPED_TRACE(anotherReader ? "another program reads an older state" : "no other program");
        if (anotherReader) {
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path() + suffix);
            openWithNotes(path());
        }
        QProcess reader;
        if (anotherReader) {
            reader.start(QStringLiteral("sqlite3"), {QString::fromStdString(path())});
            ASSERT_TRUE(reader.waitForStarted());
            reader.write("BEGIN; SELECT count(*) FROM note;\n");
            ASSERT_TRUE(reader.waitForReadyRead(testsupport::kEventCeilingMs));
            store_->setBusyWait(20);
        }
        type(QStringLiteral(" in the log"));
        saveNote(*context_, typed_);
        fs::remove(path() + "-wal");
        if (anotherReader) {
            StoreError error;
            EXPECT_EQ(followNow(&error).kind, NoteStoreContainer::FileEvent::None);
            EXPECT_TRUE(error.busy()) << error.description;
            reader.write("COMMIT;\n.quit\n");
            ASSERT_TRUE(reader.waitForFinished(testsupport::kEventCeilingMs));
        }
        EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::LogRemoved);
        const FileContents contents = typeSavedAtTheEnd(QStringLiteral(" after"));
        EXPECT_EQ(contents.integrity, "ok");
        EXPECT_EQ(contents.notes, QStringList({"a=alpha in the log after", "b=beta"}));
    }
}


// Every opening of the file at `path` by SQLite, on any thread, fails as an
// I/O fault would while it lives.
class FailedOpenings {
public:
    explicit FailedOpenings(const std::string& path) : vfs_(sqlite3_vfs_find(nullptr)) {
        failing() = path;
        real() = vfs_->xGetSystemCall(vfs_, "open");
        vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open));
    }
    ~FailedOpenings() { vfs_->xSetSystemCall(vfs_, "open", real()); }
    FailedOpenings(const FailedOpenings&) = delete;
    FailedOpenings& operator=(const FailedOpenings&) = delete;

private:
    static std::string& failing() {
        static std::string path;
        return path;
    }
    static sqlite3_syscall_ptr& real() {
        static sqlite3_syscall_ptr call = nullptr;
        return call;
    }
    static int open(const char* file, int flags, int mode) {
        if (failing() == file) {
            errno = EIO;
            return -1;
        }
        return reinterpret_cast<int (*)(const char*, int, int)>(real())(file, flags, mode);
    }
    sqlite3_vfs* vfs_;
};

// The log removed under the open file, and opening the file again fails
// (an I/O fault): no save goes into the removed log meanwhile, none is told
// saved, and the fault is told at every look while it lasts; once it is
// gone the file is opened again and the saves that waited land in it.
TEST_F(StoreFileChange, AReopeningThatFailsHoldsTheSavesUntilItCanBeOpened) {
    type(QStringLiteral(" in the log"));
    saveNote(*context_, typed_);
    fs::remove(path() + "-wal");
    type(QStringLiteral(" while it fails"));
    context_->holdBack(typed_);
    {
        const FailedOpenings failing(path());
        for (int look = 0; look < 2; ++look) {
            SCOPED_TRACE("look " + std::to_string(look));
            StoreError error;
            const NoteStoreContainer::FileEvent event = followNow(&error);
            EXPECT_EQ(event.kind, NoteStoreContainer::FileEvent::None);
            EXPECT_TRUE(event.unsaved.empty());
            EXPECT_EQ(error.fault, StoreFault::CannotOpen) << error.description;
            EXPECT_TRUE(context_->hasUnsaved());
        }
    }
    const NoteStoreContainer::FileEvent event = follow();
    EXPECT_EQ(event.kind, NoteStoreContainer::FileEvent::LogRemoved);
    EXPECT_EQ(event.unsaved.size(), 1u);
    const FileContents contents = typeSavedAtTheEnd(QStringLiteral(" after"));
    EXPECT_EQ(contents.integrity, "ok");
    EXPECT_EQ(contents.notes, QStringList({"a=alpha in the log while it fails after", "b=beta"}));
}

// The files of this process that were logs beside `at` and are removed now.
QStringList removedLogsHeld(const std::string& at) {
    QStringList held;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code failed;
        const std::string target = fs::read_symlink(entry.path(), failed).string();
        for (const char* log : {"-wal (deleted)", "-shm (deleted)"})
            if (!failed && target == at + log) held.append(QString::fromStdString(target));
    }
    return held;
}

// The store's file moved out (its log files stay at the path), written again
// there, then moved back (a file manager's undo) while notes are typed: the
// file that came back is never opened beside a log it does not own, though a
// reader or writer of this process kept a statement of its first connection.
// Another program reads the file at the path whole, with every word typed.
TEST_F(StoreFileChange, AStoreMovedOutAndBackIsWrittenThroughItsOwnLogOnly) {
    const std::string out = dir_.file("moved.sqlite");
    addNote(*context_, "n", 4, QStringLiteral("a new note"));
    saveContext(*context_);
    type(QStringLiteral(" one"));
    saveNote(*context_, typed_);
    fs::rename(path(), out);
    type(QStringLiteral(" out"));
    EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::Removed);
    saveNote(*context_, typed_);
    fs::rename(out, path());
    type(QStringLiteral(" back"));
    context_->holdBack(typed_);
    EXPECT_EQ(follow().kind, NoteStoreContainer::FileEvent::Merged);
    saveNote(*context_, typed_);
    EXPECT_EQ(removedLogsHeld(path()).join(u',').toStdString(), "");

    QProcess reader;
    reader.start(QStringLiteral("sqlite3"),
                 {QString::fromStdString(path()), QStringLiteral("PRAGMA integrity_check;"),
                  QStringLiteral("SELECT count(*) FROM note WHERE body LIKE '%one out back';")});
    ASSERT_TRUE(reader.waitForFinished(testsupport::kEventCeilingMs));
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()), QStringLiteral("ok\n1\n"))
        << reader.readAllStandardError().toStdString();
    store_.reset();
    context_.reset();
    const FileContents contents = readFile(path());
    EXPECT_EQ(contents.integrity, "ok");
    EXPECT_TRUE(contents.notes.contains(QStringLiteral("n=a new note")));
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

// The check of a store that an earlier run found damaged while it listed
// the notes finds that damage again, also an index entry whose row the
// table lacks: the start then offers to keep the file aside.
TEST_F(Damage, TheCheckOfAStoreMarkedDamagedFindsAnIndexNamingAMissingRow) {
    {
        auto store = openStore();
        auto context = store->newBackgroundContext();
        addNote(*context, "a", 1, QStringLiteral("alpha"));
        addNote(*context, "b", 2, QStringLiteral("beta"));
        saveContext(*context);
    }
    StoreError error;
    EXPECT_TRUE(notesReadWholeAt(path(), &error)) << error.description;
    deleteBehindTheIndex(path(), "a");
    EXPECT_FALSE(notesReadWholeAt(path(), &error));
    EXPECT_EQ(error.fault, StoreFault::Damaged) << error.description;
}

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
