#include "store/note_store_container.h"

#include "platform/fatal.h"
#include "platform/paths.h"
#include "store/body_reader.h"
#include "store/busy_wait.h"
#include "store/derived_tables.h"
#include "store/log_checkpointer.h"
#include "store/note_schema.h"
#include "store/search_copies.h"
#include "store/note_text_cache.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"
#include "store/store_file_identity.h"
#include "store/store_upkeep.h"
#include "store/kept_aside_file.h"
#include "store/notes_merge.h"
#include "store/room_wait.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::unique_ptr<NoteStoreContainer> NoteStoreContainer::open(const std::string& path, StoreError* error,
                                                             int busyWait) {
    std::shared_ptr<store_detail::Connection> connection =
        store_detail::Connection::open(path, error);
    if (!connection) return nullptr;
    if (busyWait != connection->busyWait()) store_detail::setBusyWait(*connection, busyWait);
    if (!store_detail::prepareNoteStore(*connection, error)) return nullptr;
    return std::unique_ptr<NoteStoreContainer>(new NoteStoreContainer(path, std::move(connection)));
}

NoteStoreContainer::NoteStoreContainer(std::string path,
                                       std::shared_ptr<store_detail::Connection> connection)
    : path_(std::move(path)),
      connection_(std::move(connection)),
      cache_(std::make_shared<store_detail::NoteTextCache>(
          std::make_shared<store_detail::BodyReader>(connection_))),
      checkpointer_(std::make_unique<store_detail::LogCheckpointer>(connection_, store_detail::kWalCheckpointBytes)),
      upkeep_(store_detail::StoreUpkeep::startIfNeeded(*connection_)),
      identity_(std::make_unique<store_detail::StoreFileIdentity>()),
      roomWait_(std::make_unique<store_detail::RoomWait>()) {
    identity_->remember(path_);
}

NoteStoreContainer::~NoteStoreContainer() = default;

std::shared_ptr<NoteContext> NoteStoreContainer::newBackgroundContext() const {
    auto context = std::make_shared<NoteContext>(connection_, cache_);
    std::erase_if(contexts_, [](const std::weak_ptr<NoteContext>& held) { return held.expired(); });
    contexts_.push_back(context);
    return context;
}

std::vector<std::shared_ptr<NoteContext>> NoteStoreContainer::liveContexts() const {
    std::vector<std::shared_ptr<NoteContext>> live;
    for (const auto& held : contexts_)
        if (auto context = held.lock()) live.push_back(std::move(context));
    return live;
}

void NoteStoreContainer::setBusyWait(int milliseconds) { store_detail::setBusyWait(*connection_, milliseconds); }

int NoteStoreContainer::busyWait() const { return connection_->busyWait(); }

bool NoteStoreContainer::isReadOnly() const { return sqlite3_db_readonly(connection_->handle(), "main") == 1; }

bool NoteStoreContainer::reopen(StoreError* error) {
    std::unique_ptr<store_detail::Connection> fresh = openPrepared(path_, error);
    if (!fresh) return false;
    useConnection(std::move(fresh));
    return true;
}

void NoteStoreContainer::useConnection(std::unique_ptr<store_detail::Connection> fresh) {
    // The checkpointer watches one handle: it goes with it and comes back
    // on the new one. Upkeep works on a connection of its own to the path.
    checkpointer_.reset();
    upkeep_.reset();
    // Closing the old handle must not remove the log at the path by name:
    // it may be the new file's.
    int persist = 1;
    sqlite3_file_control(connection_->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    connection_->swap(*fresh);
    fresh.reset();
    // Rows and revisions of another file mean other notes.
    cache_->clear();
    checkpointer_ = std::make_unique<store_detail::LogCheckpointer>(connection_, store_detail::kWalCheckpointBytes);
    upkeep_ = store_detail::StoreUpkeep::startIfNeeded(*connection_);
    identity_->remember(path_);
}

namespace {

// Copies what `from` reads, its log included, into a new file at `to`, a
// name of this process's own.
bool copyStore(store_detail::Connection& from, const std::string& to, StoreError* error) {
    ::unlink(to.c_str());
    std::unique_ptr<store_detail::Connection> copy = store_detail::Connection::open(to, error);
    if (!copy) return false;
    sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", from.handle(), "main");
    if (!backup) {
        if (error) *error = copy->lastError("copying the note store to " + to);
        return false;
    }
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (error) *error = copy->lastError("copying the note store to " + to);
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

// Copies the connection's log into its file and empties it: the log files
// at the path then hold nothing another file could take for its own.
void emptyLog(store_detail::Connection& connection) {
    sqlite3_wal_checkpoint_v2(connection.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

StoreError fileError(const std::string& what, const std::string& path, int cause) {
    return {what + ": " + std::strerror(cause), "{path = \"" + path + "\"}", sortStoreFault(SQLITE_CANTOPEN, cause),
            SQLITE_CANTOPEN, cause};
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool isFolder(const std::string& path) {
    struct stat file {};
    return ::stat(path.c_str(), &file) == 0 && S_ISDIR(file.st_mode);
}

// What a whole copy of the store takes on a disk.
std::uint64_t storeBytes(store_detail::Connection& connection) {
    store_detail::Statement size(connection, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size",
                                 nullptr);
    return size.ok() && size.step(nullptr) ? static_cast<std::uint64_t>(size.integer(0)) : 0;
}

}  // namespace

// A copy of the open store beside `at`, under a name of this process's own:
// made once per event, and never left behind.
class NoteStoreContainer::StoreCopy {
public:
    StoreCopy(store_detail::Connection& from, std::string at) : from_(from), at_(std::move(at)) {}
    ~StoreCopy() {
        if (made_) ::unlink(name().c_str());
    }
    StoreCopy(const StoreCopy&) = delete;
    StoreCopy& operator=(const StoreCopy&) = delete;

    bool make(StoreError* error) {
        if (!made_) made_ = copyStore(from_, name(), error);
        return made_;
    }
    // Links the copy in at `at` while nothing is there; false with errno.
    bool linkIn() {
        if (::link(name().c_str(), at_.c_str()) != 0) return false;
        ::unlink(name().c_str());  // the notes are at the path now
        made_ = false;
        return true;
    }
    bool made() const { return made_; }
    std::optional<std::string> keepAside(const std::string& why) {
        std::optional<std::string> kept = store_detail::moveAsideUnderFreeName(name(), at_, why);
        if (kept) made_ = false;
        return kept;
    }
    std::string path() const { return name(); }
    const std::string& at() const { return at_; }

private:
    std::string name() const { return at_ + ".remade-" + std::to_string(::getpid()); }
    store_detail::Connection& from_;
    std::string at_;
    bool made_ = false;
};

bool NoteStoreContainer::makeCopy(StoreCopy& copy, StoreError* error) {
    if (copy.made()) return true;
    const std::string folder = folderOf(copy.path());
    if (!roomWait_->worthTrying(folder)) {
        if (error) *error = roomError_;
        return false;
    }
    StoreError failure;
    if (copy.make(&failure)) return true;
    if (failure.fault == StoreFault::Full) {
        const std::uint64_t needed = storeBytes(*connection_);
        roomWait_->failed(folder, needed);
        roomError_ = failure;
        roomError_.description = "There is no room on the disk of " + folder + " for a copy of the note store (" +
                                 std::to_string(needed / 1000000 + 1) + " MB)";
        failure = roomError_;
    }
    if (error) *error = failure;
    return false;
}

NoteStoreContainer::Remade NoteStoreContainer::remake(StoreCopy& copy, FileEvent* event, StoreError* error) {
    const std::string folder = folderOf(copy.at());
    if (!isFolder(folder)) {
        if (!platform::makePath(folder)) {
            const int cause = errno;
            if (error) *error = fileError(folderMakeProblem(folder, cause), folder, cause);
            return Remade::Failed;
        }
        event->folderMade = true;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        if (error) *error = fileError("The note store could not be made again", folder, errno);
        return Remade::Failed;
    }
    if (!makeCopy(copy, error)) return Remade::Failed;
    // Linked in only while nothing is there: a file another program made
    // meanwhile is never overwritten.
    if (copy.linkIn()) return Remade::Linked;
    if (errno == EEXIST) return Remade::Taken;
    if (error) *error = fileError("The note store could not be made again", copy.at(), errno);
    return Remade::Failed;
}

std::unique_ptr<store_detail::Connection> NoteStoreContainer::openPrepared(const std::string& path,
                                                                         StoreError* error) const {
    // Waits for another program's lock no longer than this connection does:
    // the merge into a store the helper writes runs on the window's thread.
    std::unique_ptr<store_detail::Connection> fresh = store_detail::Connection::open(path, error);
    if (!fresh) return nullptr;
    store_detail::setBusyWait(*fresh, connection_->busyWait());
    if (!store_detail::prepareNoteStore(*fresh, error)) return nullptr;
    return fresh;
}

NoteStoreContainer::FileEvent NoteStoreContainer::followFile(StoreError* error,
                                                           const std::function<NotePtr()>& keptOpenNow) {
    FileEvent event;
    const store_detail::StoreFileChange change = identity_->check();
    if (change == store_detail::StoreFileChange::None) return event;
    if (change == store_detail::StoreFileChange::LogRemoved) return recover(error);
    if (change == store_detail::StoreFileChange::Removed) removedSeen_ = true;
    // Where the store file is: a link at the path is followed.
    const std::string at = store_detail::linkTarget(path_);
    if (at != path_) event.madeAt = at;
    // The open file's log emptied into it, and removed if still its own:
    // a file that takes the path must not take it.
    emptyLog(*connection_);
    identity_->removeRememberedLogFiles();
    StoreCopy copy(*connection_, at);
    std::unique_ptr<store_detail::Connection> fresh;
    // Each turn settles what is at `at` now; another program may put a file
    // there between two steps.
    for (int turn = 0; turn < 3 && !fresh; ++turn) {
        struct stat there {};
        if (::stat(at.c_str(), &there) != 0) {
            if (errno != ENOENT) {
                if (error) *error = fileError("The note store's path cannot be looked at", at, errno);
                return {};
            }
            StoreError failure;
            const Remade remade = remake(copy, &event, &failure);
            if (remade == Remade::Taken) continue;
            if (remade == Remade::Linked) {
                if (event.kind == FileEvent::None) event.kind = FileEvent::Removed;
                fresh = openPrepared(path_, error);
                if (!fresh) return {};
                break;
            }
            // Waited out: no room (tried again once there is), another
            // program's lock, or the store's own folder.
            if (at == path_ || failure.fault == StoreFault::Full || failure.busy()) {
                if (error) *error = failure;
                return {};
            }
            // Where a link leads cannot be written: the notes are kept beside
            // the link, and saved there from now on.
            StoreCopy beside(*connection_, path_);
            std::optional<std::string> kept;
            if (makeCopy(beside, error)) kept = beside.keepAside("kept beside the link");
            if (!kept) {
                if (error && beside.made()) *error = fileError("The notes could not be kept beside the link", path_, errno);
                return {};
            }
            fresh = openPrepared(*kept, error);
            if (!fresh) return {};
            event.kind = FileEvent::KeptBesideLink;
            event.keptAside = *kept;
            event.cause = failure.description;
            break;
        }
        std::string what;
        const store_detail::StoreFileKind kind = store_detail::judgeStoreFile(at, &what);
        if (kind == store_detail::StoreFileKind::BeingMade) {
            if (error) *error = {"Another program is making a note store at " + at, "{path = \"" + at + "\"}",
                                 StoreFault::Busy};
            return {};
        }
        if (kind == store_detail::StoreFileKind::Foreign) {
            // Kept as it is, and the notes written again at the path.
            const std::optional<std::string> kept = store_detail::moveAsideUnderFreeName(at, at, "not a note store");
            if (!kept) {
                if (error) *error = fileError("The file put at the note store's path could not be moved aside", at, errno);
                return {};
            }
            event.kind = FileEvent::Foreign;
            event.foreign = what;
            event.foreignKeptAt = *kept;
            continue;
        }
        fresh = openPrepared(path_, error);
        if (!fresh) return {};
        if (removedSeen_) {
            // Made after this one was removed (the helper's capture): every
            // note of this one is brought into it from the copy, which goes
            // only once they read back from there.
            if (!makeCopy(copy, error)) return {};
            store_detail::MergeCount count;
            StoreError failure;
            const store_detail::MergeOutcome merged = store_detail::mergeNotesFrom(*fresh, copy.path(), &count, &failure);
            if (merged == store_detail::MergeOutcome::NotDone) {
                if (error) *error = failure;
                return {};
            }
            if (merged == store_detail::MergeOutcome::NotReadBack) {
                const std::optional<std::string> kept = copy.keepAside("not merged");
                if (!kept) {
                    if (error) *error = fileError("The notes that did not read back could not be kept aside", at, errno);
                    return {};
                }
                event.keptAside = *kept;
                event.cause = failure.description;
            }
            event.kind = FileEvent::Merged;
            event.merged = count.added;
            break;
        }
        // Put in place of the open one, which is kept aside; never switched
        // to before the notes shown are safe beside it.
        std::optional<std::string> kept;
        if (makeCopy(copy, error)) kept = copy.keepAside("replaced");
        if (!kept) {
            if (error && copy.made()) *error = fileError("The notes shown could not be kept aside", at, errno);
            return {};
        }
        event.keptAside = *kept;
        event.kind = FileEvent::Replaced;
    }
    if (!fresh) {
        if (error) *error = {"The note store's path kept changing", "{path = \"" + at + "\"}", StoreFault::Busy};
        return {};
    }
    removedSeen_ = false;
    roomWait_->clear();
    // Rows of another file mean other notes: the changed ones are found
    // there again by id.
    const bool otherRows = event.kind == FileEvent::Replaced || event.kind == FileEvent::Merged;
    std::vector<std::shared_ptr<NoteContext>> contexts = liveContexts();
    const NotePtr keptOpen = keptOpenNow ? keptOpenNow() : nullptr;
    if (otherRows)
        for (const auto& context : contexts) context->keepChangedBodies(keptOpen.get());
    useConnection(std::move(fresh));
    for (const auto& context : contexts) {
        // A file made from this connection holds what it held: rows stay.
        if (otherRows && !context->moveToNewFile(error, keptOpen.get())) return {};
        if (context->hasUnsaved()) event.unsaved.push_back(context);
    }
    return event;
}

std::vector<std::string> NoteStoreContainer::remakeDamagedDerivedData(StoreError* error) {
    std::vector<std::string> remade = remakeDamagedDerivedDataAt(path_, error);
    if (!remade.empty()) derivedDataRemade();
    return remade;
}

std::vector<std::string> NoteStoreContainer::remakeDamagedDerivedDataAt(const std::string& path, StoreError* error,
                                                                        const std::atomic<bool>* stop) {
    return store_detail::remakeDamagedDerivedTables(path, error, stop);
}

void NoteStoreContainer::derivedDataRemade() {
    // The upkeep's tables may be among them.
    upkeep_.reset();
    upkeep_ = store_detail::StoreUpkeep::startIfNeeded(*connection_);
}

bool NoteStoreContainer::repairLeftUnfinished() const { return store_detail::repairLeftUnfinished(*connection_); }

void NoteStoreContainer::leaveFileAsItIs() {
    upkeep_.reset();
    // A log holding saves stays beside the file, unread into it; an empty
    // one goes as on any close.
    struct stat log {};
    if (::stat((path_ + "-wal").c_str(), &log) == 0 && log.st_size > 0)
        sqlite3_db_config(connection_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

NoteStoreContainer::FileEvent NoteStoreContainer::recover(StoreError* error) {
    // A removed log still open here holds the last saves: copied into the
    // file before the connection lets go of it.
    emptyLog(*connection_);
    std::unique_ptr<store_detail::Connection> fresh = openPrepared(path_, error);
    if (!fresh) return {};
    useConnection(std::move(fresh));
    FileEvent event;
    event.kind = FileEvent::LogRemoved;
    for (const auto& context : liveContexts()) {
        if (!context->relistLostWrites(error)) return {};
        if (context->hasUnsaved()) event.unsaved.push_back(context);
    }
    return event;
}

bool NoteStoreContainer::catchUpWhenIdle() {
    // A failure here is no loss: the next search or pause tries again.
    StoreError ignored;
    store_detail::refreshSearchCopies(*connection_, &ignored);
    sqlite3* db = connection_->handle();
    int logFrames = 0, copiedFrames = 0;
    // Passive: copies what no reader still needs and never takes a lock that
    // would make the helper's capture wait.
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames) != SQLITE_OK)
        return false;
    if (logFrames == 0) return true;
    if (copiedFrames != logFrames) return false;  // a reader holds old frames: next time
    // Everything is in the file: cutting the log to zero is a moment's work.
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

void NoteStoreContainer::copyLogSoon() { checkpointer_->request(); }

void NoteStoreContainer::releaseMemory() { sqlite3_db_release_memory(connection_->handle()); }

std::string noteStoreLocation() {
    return platform::xdgDataHome() + "/" + platform::kApplicationGroup + "/Library/Application Support/Quillarium.sqlite";
}

std::string noteStorePath() {
    const std::string path = noteStoreLocation();
    if (!platform::makePath(path.substr(0, path.rfind('/')))) return {};
    return path;
}

std::unique_ptr<NoteStoreContainer> makeNoteStoreContainer() {
    const std::string path = noteStorePath();
    if (path.empty()) platform::fatalError("Failed to find Quillarium sqlite directory.");
    StoreError error;
    auto container = NoteStoreContainer::open(path, &error);
    if (!container) platform::fatalError("Unresolved error " + error.description + ", " + error.userInfo);
    return container;
}

NoteStoreContainer& noteStoreContainer() {
    // Built once, thread-safely, and kept for the whole run.
    static const std::unique_ptr<NoteStoreContainer> container = makeNoteStoreContainer();
    return *container;
}
