#include "store/logs_look_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace store_detail {
namespace {

// A look and its move take a few file operations; a holder slower than
// this makes the opening busy, to be tried again, never a wait of the
// window's thread.
constexpr auto kWaitForHolder = std::chrono::milliseconds(50);

}  // namespace

LogsLookLock::LogsLookLock(const std::string& storeFile) {
    const std::string::size_type slash = storeFile.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : storeFile.substr(0, slash);
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened holds no store SQLite could open
    // either; the look goes on as before.
    if (folder_ < 0) {
        mayLook_ = true;
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kWaitForHolder;
    while (true) {
        if (::flock(folder_, LOCK_EX | LOCK_NB) == 0) {
            mayLook_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            mayLook_ = true;  // locks not kept by this file system
            return;
        }
        if (std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LogsLookLock::~LogsLookLock() {
    if (folder_ >= 0) ::close(folder_);
}

}  // namespace store_detail
