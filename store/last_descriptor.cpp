#include "store/last_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace store_detail {

LastDescriptor::LastDescriptor(const std::string& name) {
    if (name.empty()) return;
    descriptor_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ >= 0) file_ = FileId::ofDescriptor(descriptor_);
}

LastDescriptor::~LastDescriptor() {
    if (descriptor_ < 0 || openedDescriptor(file_, descriptor_) >= 0) return;
    ::close(descriptor_);
}

}  // namespace store_detail
