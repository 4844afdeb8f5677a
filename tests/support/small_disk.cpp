/*
 * Mounts a size-limited tmpfs on a fresh temporary folder and lets a test use up, free or
 * write-protect its space. The constructor makes the folder, enters the namespace and mounts, in
 * that order; the first failure leaves its reason and an unmounted disk, and the destructor undoes
 * only what was done. The namespace is entered once, and the outcome is shared by every disk in
 * the process.
 */
#include "tests/support/small_disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>


namespace testsupport {
namespace {

// Once per process: later mounts stay private to this test.
bool enterPrivateMountNamespace(std::string* why) {
    // -1 is untried, 0 failed and 1 entered. A failure is kept with its reason, so later disks
    // report the same one.
    static int result = -1;
    static std::string reason;
    if (result < 0) {
        result = 0;
        // A new namespace can still pass mount events to its parent, so the whole tree has to be
        // made private before anything is mounted.
        if (::unshare(CLONE_NEWNS) != 0)
            reason = std::string("unshare: ") + std::strerror(errno);
        else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason = std::string("make-private: ") + std::strerror(errno);
        else
            result = 1;
    }
    *why = reason;
    return result == 1;
}

}  // namespace

SmallDisk::SmallDisk(long bytes) : bytes_(bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/small-disk.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        why_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    if (!enterPrivateMountNamespace(&why_)) return;
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = std::string("mount: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // Detaching works even while a file on the disk is still open, which a plain unmount would
    // refuse.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
}

void SmallDisk::fill(long leave) {
    const std::string filler = path_ + "/.filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    struct statvfs disk {};
    if (leave > 0 && ::fstatvfs(fd, &disk) == 0) {
        // With 1048576 bytes free and 4096 to leave, 1044480 are reserved, without writing them
        // one by one.
        const long take = long(disk.f_bavail * disk.f_frsize) - leave;
        if (take > 0) ::posix_fallocate(fd, 0, take);
        ::close(fd);
        return;
    }
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last partial block.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::release() { ::unlink((path_ + "/.filler").c_str()); }

bool SmallDisk::setReadOnly(bool readOnly) {
    const std::string options = "size=" + std::to_string(bytes_);
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0), options.c_str()) == 0;
}

}  // namespace testsupport
