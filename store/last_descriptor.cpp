#include "store/last_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

namespace store_detail {
namespace {

// Descriptors whose file another descriptor of this process still read
// when they were let go of: kept, with their file, until it no longer does.
struct Lingering {
    std::mutex mutex;
    std::vector<std::pair<int, FileId>> held;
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
}

bool closeLingeringDescriptors() {
    Lingering& all = lingering();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::erase_if(all.held, [](const std::pair<int, FileId>& held) { return closeAlone(held.first, held.second); });
    return !all.held.empty();
}

}  // namespace store_detail
