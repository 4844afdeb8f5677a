#include "store/store_file_keeper.h"

#include "store/store_at_path.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "store/busy_wait.h"
#include "store/kept_aside_file.h"
#include "store/left_store_copies.h"
#include "store/note_schema.h"
#include "store/note_rows.h"
#include "store/notes_merge.h"
#include "store/store_copy_record.h"
#include "store/store_fault.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace store_detail {

StoreError fileError(const std::string& what, const std::string& path, int cause) {
    return {what + ": " + std::strerror(cause), "{path = \"" + path + "\"}", sortStoreFault(SQLITE_CANTOPEN, cause),
            SQLITE_CANTOPEN, cause};
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool isFolder(const std::string& path) {
    struct stat file {};
    return ::stat(path.c_str(), &file) == 0 && S_ISDIR(file.st_mode);
}

void removeWithLogs(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

bool copyFileBytes(const std::string& from, const std::string& to, StoreError* error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error) *error = fileError("The open note store could not be read", from, errno);
        return false;
    }
    struct stat source {};
    ::fstat(in, &source);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (source.st_mode & 0666) | 0600);
    if (out < 0) {
        if (error) *error = fileError("The note store could not be copied", to, errno);
        ::close(in);
        return false;
    }
    int cause = 0;
    std::vector<char> buffer;
    for (;;) {
        ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, 1 << 24, 0);
        if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            // Across file systems on older kernels: by hand.
            buffer.resize(1 << 20);
            moved = ::read(in, buffer.data(), buffer.size());
            for (ssize_t done = 0; moved > 0 && done < moved;) {
                const ssize_t wrote = ::write(out, buffer.data() + done, static_cast<size_t>(moved - done));
                if (wrote < 0) {
                    moved = -1;
                    break;
                }
                done += wrote;
            }
        }
        if (moved < 0) {
            if (errno == EINTR) continue;
            cause = errno;
            break;
        }
        if (moved == 0) break;
    }
    // The copy becomes the store: on the disk before it is linked in.
    if (cause == 0 && ::fdatasync(out) != 0) cause = errno;
    if (::close(out) != 0 && cause == 0) cause = errno;
    ::close(in);
    if (cause == 0) return true;
    ::unlink(to.c_str());
    if (error) {
        *error = fileError("The note store could not be copied", to, cause);
        if (cause == ENOSPC || cause == EDQUOT) error->fault = StoreFault::Full;
    }
    return false;
}

bool vacuumInto(Connection& from, const std::string& to, StoreError* error) {
    Statement vacuum(from, "VACUUM INTO ?1", error);
    if (!vacuum.ok()) return false;
    vacuum.bind(1, QByteArray::fromStdString(to));
    int cause = 0;
    if (!vacuum.step(error)) {
        cause = -1;
    } else if (const int file = ::open(to.c_str(), O_RDONLY | O_CLOEXEC); file < 0 || ::fdatasync(file) != 0) {
        cause = errno;
        if (file >= 0) ::close(file);
    } else {
        ::close(file);
    }
    if (cause == 0) return true;
    ::unlink(to.c_str());
    if (cause > 0 && error) *error = fileError("The note store could not be copied", to, cause);
    return false;
}

}  // namespace store_detail

using store_detail::fileError;
using store_detail::folderOf;

// A copy of the open store beside `at`, under a record the next start
// finds (store/store_copy_record.h): made once per step, written under a
// name no start takes and renamed to "<at>.remade-<tag>" once on the disk,
// and left behind only by a run that is killed, for the next start to
// merge (whole) or salvage (cut short).
class NoteStoreContainer::FileKeeper::Copy {
public:
    Copy(const Step& step, std::string at) : source_(step.source), at_(std::move(at)) {}
    ~Copy() {
        if (made_) store_detail::removeWithLogs(record_->whole());
        if (record_) record_->finish();
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    bool make(StoreError* error) {
        if (made_) return true;
        if (!record_) record_.emplace(store_detail::StoreCopyRecord::begin(at_, folderOf(at_)));
        if (!store_detail::copyFileBytes(source_, record_->cut(), error)) return false;
        if (!record_->becameWhole({at_ + ".remade-" + record_->tag()})) {
            if (error) *error = fileError("The copy of the note store could not be named", record_->cut(), errno);
            ::unlink(record_->cut().c_str());
            return false;
        }
        made_ = true;
        return true;
    }
    // Links the copy in at `at` while nothing is there; false with errno.
    bool linkIn() {
        if (::link(name().c_str(), at_.c_str()) != 0) return false;
        store_detail::syncFolderOf(at_);
        ::unlink(name().c_str());  // the notes are at the path now
        made_ = false;
        return true;
    }
    bool made() const { return made_; }
    // Kept under a name that says what it holds; with `forNextStart`, the
    // next start still merges it.
    std::optional<std::string> keepAside(const std::string& why, bool forNextStart = false) {
        std::optional<std::string> kept = record_->moveAside(at_, why);
        if (!kept) return kept;
        made_ = false;
        if (!forNextStart) record_->finish();
        record_.reset();
        return kept;
    }
    const std::string& name() const { return record_->whole(); }
    const std::string& at() const { return at_; }
    store_detail::StoreFileIdentity identity() const {
        store_detail::StoreFileIdentity made;
        made.remember(name());
        return made;
    }

private:
    std::string source_;
    std::string at_;
    std::optional<store_detail::StoreCopyRecord> record_;
    bool made_ = false;
};

NoteStoreContainer::FileKeeper::FileKeeper(const platform::Clock& clock) : wait_(clock), thread_([this] { run(); }) {}

NoteStoreContainer::FileKeeper::~FileKeeper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NoteStoreContainer::FileKeeper::start(Step step, std::function<void()> ended) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return;
        running_ = true;
        merging_ = false;
        outcome_.reset();
        step_ = std::move(step);
        ended_ = std::move(ended);
    }
    wake_.notify_all();
}

bool NoteStoreContainer::FileKeeper::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool NoteStoreContainer::FileKeeper::merging() const { return merging_; }

bool NoteStoreContainer::FileKeeper::underWay() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || outcome_.has_value();
}

std::optional<NoteStoreContainer::FileKeeper::Outcome> NoteStoreContainer::FileKeeper::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Outcome> outcome = std::move(outcome_);
    outcome_.reset();
    return outcome;
}

void NoteStoreContainer::FileKeeper::waitForStep() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !running_; });
}

void NoteStoreContainer::FileKeeper::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || step_.has_value(); });
        if (stop_) return;
        const Step step = std::move(*step_);
        step_.reset();
        lock.unlock();
        Outcome outcome = follow(step);
        keepOrLetGo(step, outcome);
        lock.lock();
        outcome_ = std::move(outcome);
        running_ = false;
        std::function<void()> ended = std::move(ended_);
        lock.unlock();
        wake_.notify_all();
        if (ended) ended();
        lock.lock();
    }
}

std::optional<std::string> NoteStoreContainer::FileKeeper::keptCopy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_ ? std::optional(kept_->path()) : std::nullopt;
}

void NoteStoreContainer::FileKeeper::keepOrLetGo(const Step& step, const Outcome& outcome) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (outcome.fresh) {
        // The notes are at the path (or beside a link, recorded there).
        if (kept_) kept_->letGo();
        kept_.reset();
        return;
    }
    // Another program's lock, or a file being made there, passes by itself.
    if (outcome.error.busy()) return;
    struct stat source {};
    if (::stat(step.source.c_str(), &source) != 0) return;
    if (kept_ && keptOf_ == std::pair(source.st_dev, source.st_ino)) return;
    // No folder took it last time: tried again once one may.
    const std::string state = platform::xdgStateHome();
    if (!copyWait_.worthTrying(state)) return;
    lock.unlock();
    StoreError failure;
    std::optional<store_detail::KeptWholeCopy> kept = store_detail::KeptWholeCopy::keep(
        step.path, [&](const std::string& to, StoreError* error) { return store_detail::copyFileBytes(step.source, to, error); },
        &failure);
    // The cause is logged where the step's failure is.
    if (kept)
        platform::logWarning("Every note of the note store " + step.path + ", which cannot be written at its path, "
                             "is kept in " + kept->path() + " until it can be; the next start adds them to it.");
    else
        platform::logWarning("No copy of the notes of the note store " + step.path + ", which cannot be written at "
                             "its path, could be kept anywhere yet: " + failure.description);
    lock.lock();
    if (!kept) {
        copyWait_.failed(state, step.bytes);
        return;
    }
    copyWait_.clear();
    if (kept_) kept_->letGo();  // of a file no longer open
    kept_ = std::move(kept);
    keptOf_ = {source.st_dev, source.st_ino};
}

void NoteStoreContainer::FileKeeper::failed(const std::string& folder, std::uint64_t needed, const StoreError& error) {
    wait_.failed(folder, needed);
    waitError_ = error;
}

bool NoteStoreContainer::FileKeeper::make(Copy& copy, const Step& step, StoreError* error) {
    if (copy.made()) return true;
    const std::string folder = folderOf(copy.at());
    if (!wait_.worthTrying(folder)) {
        if (error) *error = waitError_;
        return false;
    }
    StoreError failure;
    if (copy.make(&failure)) return true;
    if (failure.fault == StoreFault::Full) {
        failure.description = "There is no room on the disk of " + folder + " for a copy of the note store (" +
                              std::to_string(step.bytes / 1000000 + 1) + " MB)";
        failed(folder, step.bytes, failure);
    }
    if (error) *error = failure;
    return false;
}


NoteStoreContainer::FileKeeper::Outcome NoteStoreContainer::FileKeeper::follow(const Step& step) {
    Outcome out;
    FileEvent& event = out.event;
    const auto notFollowed = [&](StoreError error) {
        out.error = std::move(error);
        out.event = {};
        out.fresh.reset();
        return std::move(out);
    };
    const std::string& at = step.at;
    if (at != step.path) event.madeAt = at;
    // A failure waits for its cause to change: nothing is done again at
    // every check.
    if (!wait_.worthTrying(folderOf(at))) return notFollowed(waitError_);
    Copy copy(step, at);
    // Each turn settles what is at `at` now; another program may put a file
    // there between two steps.
    for (int turn = 0; turn < 3 && !out.fresh; ++turn) {
        struct stat there {};
        if (::stat(at.c_str(), &there) != 0) {
            if (errno != ENOENT) return notFollowed(fileError("The note store's path cannot be looked at", at, errno));
            // Written again where it was: its folder made again first.
            const std::string folder = folderOf(at);
            StoreError failure;
            if (!store_detail::isFolder(folder)) {
                if (platform::makePath(folder)) {
                    event.folderMade = true;
                } else {
                    const int cause = errno;
                    failure = fileError(folderMakeProblem(folder, cause), folder, cause);
                }
            }
            if (failure.description.empty() && ::access(folder.c_str(), W_OK) != 0)
                failure = fileError("The note store could not be made again", folder, errno);
            if (failure.description.empty() && make(copy, step, &failure)) {
                // Linked in only while nothing is there: a file another
                // program made meanwhile is never overwritten.
                const store_detail::StoreFileIdentity made = copy.identity();
                if (copy.linkIn()) {
                    if (event.kind == FileEvent::None) event.kind = FileEvent::Removed;
                    // Opened only while the copy is what stands at the path:
                    // one moved over it since leaves the open file the only
                    // copy, and the next look follows again.
                    out.fresh = store_detail::openRememberingAt(step.path, step.busyWait, &out.identity, &failure, &made);
                    if (!out.fresh) return notFollowed(failure);
                    break;
                }
                if (errno == EEXIST) continue;
                failure = fileError("The note store could not be made again", at, errno);
            }
            // Waited out: no room (tried again once there is), another
            // program's lock, or the store's own folder.
            if (at == step.path || failure.fault == StoreFault::Full || failure.busy()) {
                if (failure.fault != StoreFault::Full && !failure.busy())
                    failed(folder, std::numeric_limits<std::uint64_t>::max(), failure);
                return notFollowed(failure);
            }
            // Where a link leads cannot be written: the notes are kept beside
            // the link, and saved there from now on.
            Copy beside(step, step.path);
            std::optional<std::string> kept;
            StoreError keptFailure;
            if (make(beside, step, &keptFailure)) kept = beside.keepAside("kept beside the link", true);
            if (!kept) {
                if (beside.made()) keptFailure = fileError("The notes could not be kept beside the link", step.path, errno);
                return notFollowed(keptFailure);
            }
            out.fresh = store_detail::openPreparedAt(*kept, step.busyWait, &keptFailure);
            if (!out.fresh) return notFollowed(keptFailure);
            event.kind = FileEvent::KeptBesideLink;
            event.keptAside = *kept;
            event.cause = failure.description;
            break;
        }
        store_detail::StoreFileIdentity judged;
        judged.remember(at);
        std::string what;
        const store_detail::StoreFileKind kind = store_detail::judgeStoreFile(at, &what);
        if (kind == store_detail::StoreFileKind::BeingMade)
            return notFollowed({"Another program is making a note store at " + at + " (an empty file with a journal)",
                                "{path = \"" + at + "\"}", StoreFault::Busy});
        if (kind == store_detail::StoreFileKind::Foreign) {
            // Kept as it is, and the notes written again at the path.
            const std::optional<std::string> kept = store_detail::moveAsideUnderFreeName(at, at, "not a note store");
            if (!kept) return notFollowed(fileError("The file put at the note store's path could not be moved aside", at, errno));
            // Only the file judged: one that took the path meanwhile (the
            // helper's store, made there) goes back and is judged in turn.
            store_detail::StoreFileIdentity moved;
            moved.remember(*kept);
            if (!moved.sameStoreFile(judged)) {
                if (!store_detail::moveWithLogs(*kept, at))
                    platform::logWarning("A file that took the note store's path while another was judged there is "
                                         "kept in " + *kept + ": " + std::strerror(errno));
                continue;
            }
            event.kind = FileEvent::Foreign;
            event.foreign = what;
            event.foreignKeptAt = *kept;
            continue;
        }
        StoreError failure;
        merging_ = true;
        out.fresh = store_detail::openRememberingAt(step.path, step.busyWait, &out.identity, &failure);
        if (!out.fresh) return notFollowed(failure);
        if (!make(copy, step, &failure)) return notFollowed(failure);
        // Whatever store stands there (one the helper made after a removal,
        // or a copy of this one put back, such as a backup), every note of
        // the open file is merged into it, both ways: nothing of either is
        // deleted, the later text of a note both hold kept and the other
        // made a note of its own. The copy goes only once they read back.
        // Under the rows they have here: the window goes on with the notes
        // it holds, and reads anew only those the store changed.
        store_detail::MergeCount count;
        const store_detail::MergeOutcome merged = store_detail::mergeNotesFrom(
            *out.fresh, copy.name(), &count, &failure, store_detail::Rows::KeepThose);
        if (merged == store_detail::MergeOutcome::NotDone) {
            // Tried again once something changed there, not at every check.
            failed(folderOf(at),
                   failure.fault == StoreFault::Full ? step.bytes : std::numeric_limits<std::uint64_t>::max(), failure);
            return notFollowed(failure);
        }
        if (merged == store_detail::MergeOutcome::NotReadBack) {
            const std::optional<std::string> kept = copy.keepAside("not merged");
            if (!kept) return notFollowed(fileError("The notes that did not read back could not be kept aside", at, errno));
            event.keptAside = *kept;
            event.cause = failure.description;
        }
        event.kind = FileEvent::Merged;
        event.merged = count.added;
        event.sharedNotes = count.shared > 0;
        break;
    }
    if (!out.fresh)
        return notFollowed({"The note store's path kept changing", "{path = \"" + at + "\"}", StoreFault::Busy});
    // A merge leaves its whole size in the log: copied into the file here,
    // so that the window's next save does not find it to copy itself.
    sqlite3_wal_checkpoint_v2(out.fresh->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // A failed walk leaves no order: the fetch walks it then.
    StoreError unwalked;
    if (event.keepsRows()) store_detail::walkOrder(*out.fresh, out.order, &unwalked);
    wait_.clear();
    return out;
}
