/*
 * Moves store files aside together with their logs, and tells from a file's header what stands at
 * a path. Free names are first proposed by looking, then taken by a rename that refuses to
 * replace, so a name lost in between shows as EEXIST and the next one is tried. The moves report
 * failure through errno, which has to be read before another call changes it.
 */
#include "store/kept_aside_file.h"

#include "platform/log.h"
#include "store/lock_safe_read.h"
#include "store/note_schema.h"

#include <QDateTime>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store_detail {

namespace {

// lstat() looks at the name itself, so a link that leads nowhere still counts as taken.
bool exists(const std::string& path) {
    struct stat file {};
    return ::lstat(path.c_str(), &file) == 0;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

bool moveWithLogs(const std::string& from, const std::string& to) {
    // The file and its logs stand under one name or the other, never split:
    // a log left at the old name would be taken for the next file's, and the
    // file without its log reads older than it is.
    std::vector<const char*> moved;
    int cause = 0;
    // The file goes first: when its new name is taken, nothing has moved yet. If "-wal" then
    // fails, the list holds only "" and the file alone goes back.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (*suffix && !exists(from + suffix)) continue;
        if (!renameNoReplace(from + suffix, to + suffix)) {
            cause = errno;
            break;
        }
        moved.push_back(suffix);
    }
    if (cause == 0) return true;
    for (auto back = moved.rbegin(); back != moved.rend(); ++back)
        if (!renameNoReplace(to + *back, from + *back))
            platform::logWarning("Could not move " + to + *back + " back to " + from + *back + ": " +
                                 std::strerror(errno) + "; the two belong together.");
    // The renames back and the log line may have changed errno, and moveUnderFirstFree() goes on
    // to another name only for EEXIST.
    errno = cause;
    return false;
}

namespace {

// SQLite's header stores numbers with the high byte first: 00 00 01 02 is 258 on any machine.
std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

}  // namespace

std::vector<std::string> freeNames(const std::string& base, const std::string& why, int count) {
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString();
    std::vector<std::string> names;
    // With the plain name and " 2" taken, a count of 2 gives " 3" and " 4". After 999 tries the
    // list stays shorter than asked, or empty.
    for (int n = 1; n < 1000 && static_cast<int>(names.size()) < count; ++n) {
        const std::string name = base + " (" + why + " " + stamp + (n > 1 ? " " + std::to_string(n) : "") + ")";
        if (!exists(name) && !exists(name + "-wal") && !exists(name + "-shm")) names.push_back(name);
    }
    return names;
}

std::optional<std::string> moveUnderFirstFree(const std::string& from, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (moveWithLogs(from, name)) return name;
        if (errno != EEXIST) return std::nullopt;  // else taken meanwhile
    }
    // Set here because an empty list renames nothing and would leave an older errno; EEXIST makes
    // moveAsideUnderFreeName() look for names anew, under a new time.
    errno = EEXIST;
    return std::nullopt;
}

std::optional<std::string> moveAsideUnderFreeName(const std::string& from, const std::string& base,
                                                  const std::string& why) {
    for (int tries = 0; tries < 100; ++tries) {
        const std::optional<std::string> moved = moveUnderFirstFree(from, freeNames(base, why, 10));
        if (moved || errno != EEXIST) return moved;
    }
    errno = EEXIST;
    return std::nullopt;
}

StoreFileKind judgeStoreFile(const std::string& path, std::string* what) {
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0 && file.st_size == 0) {
        // SQLite writes a new store's first page at the end of the creating
        // transaction, whose journal stands beside it until then.
        if (exists(path + "-journal")) return StoreFileKind::BeingMade;
        *what = "an empty file";
        return StoreFileKind::Foreign;
    }
    // Read through SQLite: the file may be one a connection of this process
    // has open, whose locks a descriptor closed here would drop.
    unsigned char header[100] = {};
    const std::unique_ptr<LockSafeRead> in = LockSafeRead::open(path);
    const bool read = in && in->read(header, sizeof header, 0);
    static const char kMagic[] = "SQLite format 3";
    if (!read || std::string(reinterpret_cast<const char*>(header), 15) != kMagic) {
        *what = "a file that is not a note store";
        return StoreFileKind::Foreign;
    }
    // The application id at byte 68 is checked before the schema number at byte 60, since another
    // program may count its own versions there.
    if (bigEndian(header + 68) != static_cast<std::uint32_t>(kApplicationId)) {
        *what = "another program's database";
        return StoreFileKind::Foreign;
    }
    const std::uint32_t version = bigEndian(header + 60);
    if (version > static_cast<std::uint32_t>(kNoteSchemaVersion)) {
        *what = "a note store of a newer version of Quillarium (schema " + std::to_string(version) + ")";
        return StoreFileKind::Foreign;
    }
    return StoreFileKind::NoteStore;
}

std::string linkTarget(const std::string& path) {
    std::string at = path;
    // Links that lead in a circle end after 40 steps, with the path reached by then.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat file {};
        if (::lstat(at.c_str(), &file) != 0 || !S_ISLNK(file.st_mode)) return at;
        char buffer[4096];
        const ssize_t length = ::readlink(at.c_str(), buffer, sizeof buffer - 1);
        if (length <= 0) return at;
        const std::string target(buffer, static_cast<size_t>(length));
        // A relative target starts from the link's folder: "/a/b/link" to "../c" gives
        // "/a/b/../c". In a path without a slash, rfind() + 1 wraps to 0 and the target stands
        // alone.
        at = target.front() == '/' ? target : at.substr(0, at.rfind('/') + 1) + target;
    }
    return at;
}

}  // namespace store_detail
