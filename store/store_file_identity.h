#pragma once
#include <string>
#include <sys/types.h>

namespace store_detail {

// What became of the store's files since the connection opened them. A
// connection keeps reading and writing the files it opened, so without this
// it would go on saving into a file nobody can reach any more.
enum class StoreFileChange {
    None,
    Removed,     // nothing at the path
    Replaced,    // another file at the path (moved there, or made anew)
    LogRemoved,  // the file is the same, its write-ahead log is gone or another
};

class StoreFileIdentity {
public:
    // Remembers the files at `path` as they are now.
    void remember(const std::string& path);
    StoreFileChange check() const;
    // Removes the log files at the path when they are still the ones
    // remembered: a file that takes the path must not take them for its own.
    void removeRememberedLogFiles() const;
    const std::string& path() const { return path_; }
    // Whether a file was at the path when remembered.
    bool holdsFile() const { return store_.exists; }
    // Whether both remember one store file.
    bool sameStoreFile(const StoreFileIdentity& other) const {
        return store_.exists && other.store_.exists && store_.device == other.store_.device &&
               store_.inode == other.store_.inode;
    }
    // A name under which the remembered store file can be opened again,
    // removed or not: one of this process's descriptors of it, in /proc.
    // Empty when it has none.
    std::string openFileName() const;

private:
    struct Id {
        dev_t device = 0;
        ino_t inode = 0;
        bool exists = false;
    };
    static Id of(const std::string& path);
    std::string path_;
    Id store_, log_, index_;
};

}  // namespace store_detail
