#pragma once
#include "store/store_file_identity.h"

#include <string>

namespace store_detail {

// A descriptor of the open store file kept outside SQLite while the file is
// followed away from its path, so that it is the last to close. The kernel
// frees a removed file's blocks inside the close of its last descriptor
// (tens of milliseconds for a large store): in SQLite's close, that holds
// the lock its unix files share across every connection of the process,
// and the window's next read waits on it. Let go of on a thread that may
// wait, once SQLite's connections to the file closed.
class LastDescriptor {
public:
    // `name`: the file, by one of this process's descriptors (openedHere).
    explicit LastDescriptor(const std::string& name);
    // Left open while another descriptor of this process still reads the
    // file: a process's locks on a file go with the close of any of its
    // descriptors of it, SQLite's included.
    ~LastDescriptor();
    LastDescriptor(const LastDescriptor&) = delete;
    LastDescriptor& operator=(const LastDescriptor&) = delete;
    const FileId& file() const { return file_; }

private:
    int descriptor_ = -1;
    FileId file_;
};

}  // namespace store_detail
