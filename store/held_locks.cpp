#include "store/held_locks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace store_detail {
namespace {

// Whether process `pid` has `file` open. The table names a file by the
// device of its file system, which for a subvolume (btrfs) is not the one
// stat() tells: a lock on the same inode number elsewhere is told apart by
// the holder's own descriptors. One that cannot be looked at (another
// user's, another pid namespace's) counts as holding it: waiting is safe,
// taking a log in use is not.
bool mayHaveOpen(long pid, const FileId& file) {
    if (pid <= 0) return true;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* descriptors = ::opendir(folder.c_str());
    if (!descriptors) return true;
    bool found = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        struct stat opened {};
        if (entry->d_name[0] != '.' && ::stat((folder + "/" + entry->d_name).c_str(), &opened) == 0 &&
            opened.st_dev == file.device && opened.st_ino == file.inode) {
            found = true;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

}  // namespace

std::optional<bool> lockedByAnotherProcess(const FileId& file, off_t byte) {
    std::ifstream table("/proc/locks");
    if (!table) return std::nullopt;
    const long self = ::getpid();
    std::string line;
    while (std::getline(table, line)) {
        // "<n>: [-> ]<POSIX|OFDLCK|FLOCK> <ADVISORY> <READ|WRITE> <pid> <maj>:<min>:<inode> <start> <end|EOF>"
        std::istringstream fields(line);
        std::string number, kind, mode, access, where, start, end;
        long pid = 0;
        fields >> number >> kind;
        if (kind == "->") continue;  // waits for the lock, holds none
        if (!(fields >> mode >> access >> pid >> where >> start >> end) || pid == self) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != file.inode) continue;
        const long long first = std::atoll(start.c_str());
        if (byte < first || (end != "EOF" && byte > std::atoll(end.c_str()))) continue;
        if (::makedev(major, minor) == file.device || mayHaveOpen(pid, file)) return true;
    }
    return false;
}

}  // namespace store_detail
