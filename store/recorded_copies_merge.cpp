#include "store/recorded_copies_merge.h"

#include "platform/log.h"
#include "store/damaged_store_rescue.h"
#include "store/kept_aside_file.h"
#include "store/kept_log_read.h"
#include "store/notes_merge.h"
#include "store/sqlite_db.h"
#include "store/store_copy_record.h"
#include "store/store_fault.h"
#include "store/store_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store_detail {
namespace {

// Removed since it was listed (by a person, a cleaner of the temporary
// folder): nothing of it can be read any more.
bool isGone(const std::string& path) {
    struct stat file {};
    return ::lstat(path.c_str(), &file) != 0 && errno == ENOENT;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat one {}, other {};
    return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

// Whether the copy holds notes at all: a copy made by SQLite and cut short
// is rolled back to an empty file when it is first read.
std::optional<bool> holdsNotes(const std::string& copy, StoreError* error) {
    std::unique_ptr<Connection> connection = Connection::open(copy, error, nullptr, Connection::Missing::Fail);
    if (!connection) return std::nullopt;
    Statement table(*connection, "SELECT count(*) FROM sqlite_master WHERE name = 'note'", error);
    if (!table.ok() || !table.step(error)) return std::nullopt;
    return table.integer(0) > 0;
}

// A byte copy cut short is shorter than its header says: made as long, the
// pages it lacks read as damage, and every page it holds reads again.
// Whether it was short (or its header could not be read).
bool lengthenToItsHeader(const std::string& copy) {
    const int file = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) return true;
    bool cut = true;
    unsigned char header[100] = {};
    struct stat status {};
    if (::pread(file, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && ::fstat(file, &status) == 0) {
        const std::uint32_t pageSize = header[16] << 8 | header[17];
        const std::uint64_t pages = std::uint64_t(header[28]) << 24 | header[29] << 16 | header[30] << 8 | header[31];
        const std::uint64_t bytes = (pageSize == 1 ? 65536 : pageSize) * pages;
        cut = pages == 0 || bytes > static_cast<std::uint64_t>(status.st_size);
        if (bytes > static_cast<std::uint64_t>(status.st_size) && bytes < (std::uint64_t(1) << 40))
            ::ftruncate(file, static_cast<off_t>(bytes));
    }
    ::close(file);
    return cut;
}

class Merging {
public:
    Merging(Connection& into, const std::string& storePath, const std::atomic<bool>* stop)
        : into_(into), storePath_(storePath), stop_(stop) {}

    void whole(const RecordedCopy& copy) {
        // Linked in at the path already: a second name of the store itself.
        if (sameFile(copy.whole, storePath_)) {
            markNotNeeded(copy);
            ::unlink(copy.whole.c_str());
            dropRecord(copy);
            return;
        }
        StoreError failure;
        const std::optional<bool> notes = holdsNotes(copy.whole, &failure);
        if (notes && !*notes) {
            platform::logInfo("A copy of the note store holds no note; removed: " + copy.whole);
            markNotNeeded(copy);
            removeWithLogs(copy.whole);
            dropRecord(copy);
            return;
        }
        MergeCount count;
        const MergeOutcome merged = notes ? mergeNotesFrom(into_, copy.whole, &count, &failure, Rows::Choose, stop_)
                  : MergeOutcome::NotDone;
        if (merged == MergeOutcome::NotDone && stopped()) return;  // the next start merges it
        if (merged == MergeOutcome::NotDone && isGone(copy.whole)) {
            gone(copy, copy.whole);
            return;
        }
        if (merged == MergeOutcome::NotDone && isDamage(failure)) {
            // Whole when written, damaged since: what reads is saved.
            salvage(copy, copy.whole);
            return;
        }
        if (merged == MergeOutcome::NotDone) {
            platform::logWarning("The notes of " + copy.whole + " could not be added to the note store now (" +
                                 failure.description + "); the next start tries again.");
            told_ += "The notes kept in " + copy.whole + " when Quillarium could not write the note store could not " +
                     "be added to it yet (" + failure.description + "); they stay there, and the next start tries "
                     "again. ";
            return;
        }
        if (merged == MergeOutcome::NotReadBack) {
            notReadBack(copy, copy.whole, failure);
            return;
        }
        markNotNeeded(copy);
        removeWithLogs(copy.whole);
        dropRecord(copy);
        platform::logWarning("The notes a run of Quillarium kept in " + copy.whole + " when it could not write the " +
                             "note store were added to it: " + std::to_string(count.added) + " it lacked, " +
                             std::to_string(count.updated) + " it held older.");
        told_ += "The notes Quillarium kept in " + copy.whole + " while the note store could not be written were " +
                 "added to it (" + std::to_string(count.added) + " it lacked, " + std::to_string(count.updated) +
                 " it held older). ";
    }

    // A copy cut short, or damaged: every note it can still read is saved
    // in a store made in its place, and that store merged.
    void salvage(const RecordedCopy& copy, const std::string& path) {
        struct stat file {};
        if (isGone(path)) {
            gone(copy, path);
            return;
        }
        if (::stat(path.c_str(), &file) == 0 && file.st_size == 0) {
            // Cut before its first byte: it holds nothing.
            markNotNeeded(copy);
            removeWithLogs(path);
            dropRecord(copy);
            return;
        }
        // The killed run's copier may still be writing it: it lets go of
        // its lock once every byte is there.
        if (!waitForItsWriter(path)) return;  // the next start salvages it
        const bool cut = lengthenToItsHeader(path);
        StoreError failure;
        const std::optional<StoreRescue> rescue = rescueDamagedStore(path, &failure);
        MergeCount count;
        MergeOutcome merged = MergeOutcome::NotDone;
        if (rescue && rescue->moved == 0)
            failure.description = "not one note in it could be read";
        else if (rescue)
            merged = mergeNotesFrom(into_, path, &count, &failure, Rows::Choose, stop_);
        if (merged == MergeOutcome::NotDone && stopped()) {
            // The next start salvages the copy again from what it was.
            if (rescue) {
                removeWithLogs(path);
                moveWithLogs(rescue->keptAt, path);
            }
            return;
        }
        if (merged == MergeOutcome::NotDone && !rescue && isGone(path)) {
            gone(copy, path);
            return;
        }
        if (merged == MergeOutcome::NotDone) {
            // The copy as it was is kept where a person finds it, with words
            // that say what it holds.
            if (rescue) removeWithLogs(path);
            offerCut(copy, rescue ? rescue->keptAt : path, failure);
            return;
        }
        if (merged == MergeOutcome::NotReadBack) {
            removeWithLogs(rescue->keptAt);
            notReadBack(copy, path, failure);
            return;
        }
        markNotNeeded(copy);
        removeWithLogs(path);
        removeWithLogs(rescue->keptAt);
        dropRecord(copy);
        const std::string counts = std::to_string(rescue->moved) + " notes read, " + std::to_string(count.added) +
                                   " the note store lacked, " + std::to_string(count.updated) + " it held older" +
                                   (rescue->unreadable > 0 ? ", " + std::to_string(rescue->unreadable) +
                                                                 " that could not be read"
                                                           : std::string());
        if (!cut && rescue->unreadable == 0) {
            // Its copier went on to the last byte after the run ended.
            platform::logWarning("A copy of the note store that a run of Quillarium was writing when it ended was "
                                 "finished after it; its notes were added to the note store (" + counts +
                                 "), and it was removed.");
            told_ += "Quillarium last ended while it copied the notes; the copy was finished after it, and every "
                     "note of it was added to the note store (" + counts + "). ";
            return;
        }
        platform::logWarning("A copy of the note store that a run of Quillarium was writing when it ended was cut "
                             "short; what it held was added to the note store (" + counts + "), and it was removed.");
        // The copy stopped where the run did: what it had not reached yet
        // may have been in no other file.
        told_ += "Quillarium last ended while it copied the notes, before the copy was whole; every note that could "
                 "be read from that copy was added to the note store (" + counts + "), and notes it had not copied "
                 "yet may be missing. ";
    }

    // A log a removed store left at the path: its saves are added once they
    // read whole with the store's file; else it is kept, with words that
    // say what it may hold.
    void log(const RecordedCopy& copy) {
        StoreError failure;
        const std::unique_ptr<KeptLogReading> reading =
            KeptLogReading::read(storePath_, copy.whole, copy.logOf, &failure, stop_);
        MergeCount count;
        const MergeOutcome merged =
            reading ? mergeNotesFrom(into_, reading->path(), &count, &failure, Rows::Choose, stop_)
                    : MergeOutcome::NotDone;
        if (merged == MergeOutcome::NotDone && stopped()) return;  // the next start reads it
        if (merged == MergeOutcome::NotDone && isGone(copy.whole)) {
            gone(copy, copy.whole);
            return;
        }
        if (merged == MergeOutcome::Done) {
            markNotNeeded(copy);
            removeWithLogs(copy.whole);
            dropRecord(copy);
            const std::string counts = std::to_string(count.added) + " it lacked, " + std::to_string(count.updated) +
                                       " it held older";
            platform::logWarning("The saves a removed note store left in its log, kept in " + copy.whole +
                                 ", were added to the note store (" + counts + "); the log was removed.");
            if (count.added + count.updated > 0)
                told_ += "A note store that was removed or replaced while in use left saves in its log; the notes in "
                         "them were added to the note store (" + counts + "). ";
            return;
        }
        if (merged == MergeOutcome::NotReadBack) {
            // Read whole: the store read with it holds its saves, and is
            // what is kept.
            const std::optional<std::string> kept =
                moveAsideUnderFreeName(reading->path(), storePath_, "not merged");
            if (kept) {
                markNotNeeded(copy);
                removeWithLogs(copy.whole);
                dropRecord(copy);
                platform::logWarning("The saves a removed note store left in its log, kept in " + copy.whole +
                                     ", did not all read back from the note store (" + failure.description +
                                     "); the store they were read with is kept in " + *kept + ".");
                told_ += "Some notes a removed note store left in its log did not read back from the note store (" +
                         failure.description + "): they are kept in " + *kept + ". ";
                return;
            }
        }
        if (merged != MergeOutcome::NotDone || !isDamage(failure)) {
            // Read whole (the store busy or full, or its notes did not read
            // back), or not read at all.
            const std::string what = reading ? "could not be added to the note store" : "could not be read";
            platform::logWarning("The saves a removed note store left in its log, kept in " + copy.whole + ", " +
                                 what + " now (" + failure.description + "); the next start tries again.");
            told_ += "The saves a removed note store left in its log, kept in " + copy.whole + ", " + what +
                     " yet (" + failure.description + "); they stay there, and the next start tries again. ";
            return;
        }
        dropRecord(copy);
        platform::logWarning("The log a removed note store left, kept in " + copy.whole + ", was not read into the "
                             "note store: " + failure.description +
                             (copy.logAllInItsFile ? "; every save in it had been written into the file it belonged "
                                                     "to before it was kept."
                                                   : "."));
        // Saves its file held already are no loss the log could make good.
        if (copy.logAllInItsFile) return;
        told_ += "A note store that was removed or replaced while in use left its log, kept in " + copy.whole +
                 ": it may hold notes saved shortly before that file went, which are not in the note store. It reads "
                 "only with the file it belonged to: " + failure.description + ". ";
    }

    bool stopped() const { return stop_ && *stop_; }

    // Whether no process writes the copy any more (store_file_copy.cpp
    // holds a lock on it while it does); false when stopped first.
    bool waitForItsWriter(const std::string& path) const {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return true;
        while (::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && !stopped()) ::usleep(50'000);
        ::close(file);
        return !stopped();
    }

    // Kept aside by a run that ended before it could say so: said now,
    // and left where it is.
    void keptAside(const RecordedCopy& copy) {
        dropRecord(copy);
        platform::logWarning("A run of Quillarium ended just after it kept notes aside in " + copy.keptAside +
                             "; they are left there, not added to the note store.");
        told_ += "Quillarium last ended just after it kept notes aside in " + copy.keptAside +
                 ": they are left there, not added to the note store. ";
    }

    // Whether it held notes the store lacks cannot be known any more: it
    // is said to be gone, once, and its record goes.
    void gone(const RecordedCopy& copy, const std::string& path) {
        dropRecord(copy);
        platform::logWarning("A copy of the notes kept in " + path + " was removed before it was added to the note "
                             "store; its record is dropped.");
        told_ += "A copy of the notes Quillarium kept in " + path + " was removed before it could be added to the "
                 "note store: notes that only it held are not in the note store. ";
    }

    std::string told() {
        if (!told_.empty()) told_.pop_back();
        return told_;
    }

private:
    void offerCut(const RecordedCopy& copy, const std::string& cut, const StoreError& failure) {
        markNotNeeded(copy);  // kept under a name no record gives it
        const std::optional<std::string> kept = moveAsideUnderFreeName(cut, storePath_, "copy cut short");
        const std::string where = kept ? *kept : cut;
        dropRecord(copy);
        platform::logWarning("A copy of the note store that a run of Quillarium was writing when it ended could not "
                             "be read into the note store (" + failure.description + "); it is kept in " + where + ".");
        told_ += "Quillarium last ended while it copied the notes, and the notes of that copy could not be added to "
                 "the note store (" + failure.description + "). The copy is kept in " + where +
                 ": it may hold notes that are not in the note store. ";
    }

    void notReadBack(const RecordedCopy& copy, const std::string& path, const StoreError& failure) {
        markNotNeeded(copy);  // kept under a name no record gives it
        const std::optional<std::string> kept = moveAsideUnderFreeName(path, storePath_, "not merged");
        const std::string where = kept ? *kept : path;
        if (kept) dropRecord(copy);
        platform::logWarning("The notes of " + path + " did not all read back from the note store (" +
                             failure.description + "); they are kept in " + where + ".");
        told_ += "Some notes kept when Quillarium could not write the note store did not read back from it (" +
                 failure.description + "): they are kept in " + where + ". ";
    }

    Connection& into_;
    const std::string& storePath_;
    const std::atomic<bool>* stop_;
    std::string told_;
};

}  // namespace

std::string mergeRecordedCopies(Connection& into, const std::string& storePath, const std::atomic<bool>* stop) {
    KeptLogReading::removeLeftByEndedRuns(storePath);
    Merging merging(into, storePath, stop);
    std::vector<RecordedCopy> copies = recordedCopies(storePath);
    // Logs first: the file one was made with may be a recorded copy, which
    // is gone once merged.
    std::stable_partition(copies.begin(), copies.end(),
                          [](const RecordedCopy& copy) { return !copy.logOf.empty() && !copy.whole.empty(); });
    for (const RecordedCopy& copy : copies) {
        if (merging.stopped()) break;
        if (!copy.logOf.empty() && !copy.whole.empty())
            merging.log(copy);
        else if (!copy.whole.empty())
            merging.whole(copy);
        else if (!copy.cut.empty())
            merging.salvage(copy, copy.cut);
        else if (!copy.keptAside.empty())
            merging.keptAside(copy);
        else if (!copy.missing.empty())
            merging.gone(copy, copy.missing);
        else
            dropRecord(copy);  // needed no more, or never whole
    }
    return merging.told();
}

}  // namespace store_detail
