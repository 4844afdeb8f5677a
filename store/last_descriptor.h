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
    // Closed only once no other descriptor of this process reads the file:
    // a process's locks on a file go with the close of any of its
    // descriptors of it, SQLite's included. Until then it lingers on a list
    // of the process's own, looked at every second on a thread of the
    // list's while anything is on it: closed once the others are gone,
    // also when the keeper that let go of it is gone by then.
    ~LastDescriptor();
    LastDescriptor(const LastDescriptor&) = delete;
    LastDescriptor& operator=(const LastDescriptor&) = delete;
    const FileId& file() const { return file_; }

private:
    int descriptor_ = -1;
    FileId file_;
};

// Closes the descriptors left lingering whose files nothing else of this
// process reads now (on a thread that may wait: the close frees a removed
// file's blocks), without waiting for the list's next look. Whether some
// still linger.
bool closeLingeringDescriptors();

}  // namespace store_detail
