#include "store/last_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace store_detail {
namespace {

// Descriptors whose file another descriptor of this process still read
// when they were let go of: kept, with their file, until it no longer does.
struct Lingering {
    std::mutex mutex;
    std::condition_variable listed;
    std::vector<std::pair<int, FileId>> held;
    bool looking = false;  // lookWhileListed runs
};

Lingering& lingering() {
    static Lingering* all = new Lingering;  // never destroyed: used until the process ends
    return *all;
}

bool closeAlone(int descriptor, const FileId& file) {
    if (openedDescriptor(file, descriptor) >= 0) return false;
    ::close(descriptor);
    return true;
}

// Under the list's mutex: whether some still linger.
bool closeWhatNothingElseReads(Lingering& all) {
    std::erase_if(all.held, [](const std::pair<int, FileId>& held) { return closeAlone(held.first, held.second); });
    return !all.held.empty();
}

// The list's own look, every second while anything is on it: the keeper
// that let go of a descriptor may be gone (the store closed, another
// opened) before what else read the file lets go of it.
void lookWhileListed(Lingering& all) {
    std::unique_lock<std::mutex> lock(all.mutex);
    for (;;) {
        all.listed.wait(lock, [&] { return !all.held.empty(); });
        all.listed.wait_for(lock, std::chrono::seconds(1));
        closeWhatNothingElseReads(all);
    }
}

}  // namespace

LastDescriptor::LastDescriptor(const std::string& name) {
    if (name.empty()) return;
    descriptor_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ >= 0) file_ = FileId::ofDescriptor(descriptor_);
}

LastDescriptor::~LastDescriptor() {
    if (descriptor_ < 0 || closeAlone(descriptor_, file_)) return;
    Lingering& all = lingering();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.held.emplace_back(descriptor_, file_);
    all.listed.notify_all();
    if (all.looking) return;
    // Started once, and never joined: the list lasts as long as the process.
    try {
        std::thread([&all] { lookWhileListed(all); }).detach();
        all.looking = true;
    } catch (const std::system_error&) {
        // No thread now: the keeper's next release looks, and the next
        // descriptor listed tries again.
    }
}

bool closeLingeringDescriptors() {
    Lingering& all = lingering();
    std::lock_guard<std::mutex> lock(all.mutex);
    return closeWhatNothingElseReads(all);
}

}  // namespace store_detail
