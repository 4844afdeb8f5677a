#include "store/left_log_files.h"

#include "platform/log.h"
#include "store/kept_aside_file.h"
#include "store/logs_look_lock.h"
#include "store/store_copy_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace store_detail {
namespace {

// Whether a connection of this process has the file open. F_GETLK never
// reports a lock of the process asking, and a descriptor of the index
// opened and closed here would drop every lock SQLite holds on it: its
// descriptors are looked at instead.
bool openInThisProcess(const std::string& path) { return !openedHere(FileId::of(path)).empty(); }

bool exists(const std::string& path) {
    struct stat file {};
    return ::lstat(path.c_str(), &file) == 0;
}

std::string ownerRecord(const std::string& at) { return at + "-logowner"; }

struct Owner {
    std::string file, log, index;
};

std::optional<Owner> readOwner(const std::string& at) {
    FILE* record = std::fopen(ownerRecord(at).c_str(), "re");
    if (!record) return std::nullopt;
    char file[128] = {}, log[128] = {}, index[128] = {};
    const int read = std::fscanf(record, "file %127s log %127s index %127s", file, log, index);
    std::fclose(record);
    if (read != 3) return std::nullopt;
    return Owner{file, log, index};
}

// Whether the index at the path is the one the record names beside a log
// that is no longer there (removed, or another in its place).
bool indexOfAGoneLog(const Owner& owner, const std::string& log, const std::string& index) {
    const FileId atPath = FileId::of(index);
    return atPath.exists && owner.index == atPath.text() && owner.log != "none" && owner.log != FileId::of(log).text();
}

}  // namespace

namespace {

void writeOwner(const std::string& at, const FileId& file, const LogFiles& logs) {
    const std::string line = "file " + file.text() + " log " + logs.log.text() + " index " + logs.index.text() + "\n";
    // Whole or not at all: a cut record speaks for no log.
    const std::string record = ownerRecord(at), written = record + "." + std::to_string(::getpid());
    FILE* out = std::fopen(written.c_str(), "we");
    if (!out) return;
    const bool whole = std::fputs(line.c_str(), out) >= 0;
    if (std::fclose(out) == 0 && whole && std::rename(written.c_str(), record.c_str()) == 0) return;
    ::unlink(written.c_str());
}

}  // namespace

LogFiles LogFiles::beside(const std::string& path) {
    const std::string at = linkTarget(path);
    return {FileId::of(at + "-wal"), FileId::of(at + "-shm")};
}

bool LogFiles::same(const LogFiles& other) const {
    return log.text() == other.log.text() && index.text() == other.index.text();
}

void recordLogOwner(const std::string& path, const FileId& file) {
    writeOwner(linkTarget(path), file, LogFiles::beside(path));
}

void recordLogOwnerIfUnchanged(const std::string& path, const FileId& file, const LogFiles& seen) {
    const std::string at = linkTarget(path);
    if (FileId::of(at).same(file) && LogFiles::beside(path).same(seen)) writeOwner(at, file, seen);
}

void forgetLogOwnerOnceLogsWent(const std::string& path) {
    const std::string at = linkTarget(path);
    if (!exists(at + "-wal") && !exists(at + "-shm")) ::unlink(ownerRecord(at).c_str());
}

namespace {

// What a look at the log files beside `path` decides without acting on
// them: nothing when they are another file's and left by everyone, to be
// kept aside.
std::optional<bool> judgedWithoutActing(const std::string& path, const FileId& file, const std::optional<Owner>& owner,
                                        StoreError* error) {
    const std::string at = linkTarget(path);
    const std::string log = at + "-wal", index = at + "-shm";
    if (!exists(log) && !exists(index)) return true;
    if (owner && indexOfAGoneLog(*owner, log, index)) {
        // Its header may count saves that are only in that log, still open
        // where it was removed by hand: a connection opened with it would
        // look for them in a log of its own and write after a hole. While
        // anyone maps it, that connection empties its log first; held by
        // no one, SQLite builds it anew from the log at the path.
        if (!openInThisProcess(index) && !indexHeldByAnotherProcess(index)) return true;
        if (error)
            *error = {"The note store's log beside " + path + " was removed while a program still has it open; the "
                      "store is opened once that program has written it into the file",
                      "{path = \"" + path + "\"}", StoreFault::Busy};
        return false;
    }
    if (file.exists) {
        // Only a record that names these very log files says whose they are.
        if (!owner || owner->log != FileId::of(log).text() || owner->index != FileId::of(index).text() ||
            owner->file == file.text())
            return true;
    }
    if (openInThisProcess(log) || openInThisProcess(index) || indexHeldByAnotherProcess(index)) {
        if (error)
            *error = {file.exists ? "The note store's log beside " + path + " belongs to another file that a program "
                                    "still has open; the store is opened once it lets go of it"
                                  : "The note store " + path + " was removed while a program still has it open; it "
                                    "is written again there shortly",
                      "{path = \"" + path + "\"}", StoreFault::Busy};
        return false;
    }
    return std::nullopt;
}

}  // namespace

bool clearLogsNotOf(const std::string& path, const FileId& file, StoreError* error, const KeepLogAside& keepAside) {
    // Most openings find the file's own log: nothing is done, and no other
    // program's look is waited for.
    if (const std::optional<bool> judged = judgedWithoutActing(path, file, readOwner(linkTarget(path)), error))
        return *judged;
    const std::string at = linkTarget(path);
    const std::string log = at + "-wal", index = at + "-shm";
    const LogsLookLock look(at);
    if (!look.mayLook()) {
        if (error)
            *error = {"Another program is looking at the log beside the note store " + path +
                          "; the store is opened once it is done",
                      "{path = \"" + path + "\"}", StoreFault::Busy};
        return false;
    }
    // Looked at again: another program may have kept it aside and opened
    // the store with a log of its own meanwhile.
    const std::optional<Owner> owner = readOwner(at);
    if (const std::optional<bool> judged = judgedWithoutActing(path, file, owner, error)) return *judged;
    struct stat logFile {};
    if (::lstat(log.c_str(), &logFile) == 0 && logFile.st_size == 0) {
        ::unlink(log.c_str());  // an empty log holds nothing to keep
    } else if (exists(log)) {
        // Recorded, so that a start reads it with the store (only a record
        // that names these log files speaks for the file they were made with).
        const bool named = owner && owner->log == FileId::of(log).text();
        const std::optional<std::string> kept = keepAside(path, at, log, named ? owner->file : "unknown");
        if (!kept) {
            const int cause = errno;
            // Gone meanwhile: the other program kept it aside first. A
            // fault that passes; the path is looked at again.
            if (cause == ENOENT) {
                if (error)
                    *error = {"The log beside the note store " + path + " is being kept aside by another program; "
                              "the store is opened once that is done",
                              "{path = \"" + path + "\"}", StoreFault::Busy};
                return false;
            }
            if (error)
                *error = {"The log left by a removed note store could not be moved aside: " +
                              std::string(std::strerror(cause)),
                          "{path = \"" + log + "\"}", StoreFault::CannotOpen, 0, cause};
            return false;
        }
        platform::logWarning((file.exists ? "The log beside the note store " + path + " belongs to another file"
                                          : "The note store " + path + " was removed without its log") +
                             "; the log is kept in " + *kept +
                             " so that the file there does not take it for its own, and a start reads it with that file.");
    }
    ::unlink(index.c_str());
    return true;
}

}  // namespace store_detail
