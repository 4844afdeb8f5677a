#pragma once
#include <string>
#include <sys/types.h>

namespace store_detail {

// One file, as the file system knows it: a name may come to stand for
// another file at any time, and an inode number is given again to a file
// made after one removed; its birth time, where the file system keeps one,
// tells those apart.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    long long bornSeconds = 0;  // both 0: not kept
    long bornNanoseconds = 0;
    bool exists = false;
    // The file `path` names now (a link followed).
    static FileId of(const std::string& path);
    // The file an open descriptor reads.
    static FileId ofDescriptor(int descriptor);
    // "<device>:<inode>:<born>" ("none" when no file): how records name it.
    std::string text() const;
    bool same(const FileId& other) const {
        return exists && other.exists && device == other.device && inode == other.inode &&
               bornSeconds == other.bornSeconds && bornNanoseconds == other.bornNanoseconds;
    }
};

// What became of the store's files since the connection opened them. A
// connection keeps reading and writing the files it opened, so without this
// it would go on saving into a file nobody can reach any more.
enum class StoreFileChange {
    None,
    Removed,     // nothing at the path
    Replaced,    // another file at the path (moved there, or made anew)
    LogRemoved,  // the file is the same, its write-ahead log is gone or another
};

// A name under which `file` can be opened again, removed or not: one of
// this process's descriptors of it, in /proc. Empty when it has none.
std::string openedHere(const FileId& file);
// One of this process's descriptors of `file` other than `except`; -1 when
// it has none.
int openedDescriptor(const FileId& file, int except = -1);

// Whether a connection of another process has the store whose log index
// (its -shm) is at `index` open. Asked through this process's own
// descriptor of it when it has one, else of the kernel's table of locks:
// a descriptor opened and closed here would drop every lock SQLite holds
// on it.
bool indexHeldByAnotherProcess(const std::string& index);

class StoreFileIdentity {
public:
    // Remembers the files at `path` as they are now.
    void remember(const std::string& path);
    StoreFileChange check() const;
    // Removes the log files at the path when they are still the ones
    // remembered: a file that takes the path must not take them for its own.
    // Not while another program has them open (false): removed by name,
    // its saves would go to a log no one reads again.
    bool removeRememberedLogFiles() const;
    const std::string& path() const { return path_; }
    // Whether a file was at the path when remembered.
    bool holdsFile() const { return store_.exists; }
    // Whether both remember one store file.
    bool sameStoreFile(const StoreFileIdentity& other) const { return store_.same(other.store_); }
    // The store file remembered.
    const FileId& storeFile() const { return store_; }
    // A name under which the remembered store file can be opened again,
    // removed or not: one of this process's descriptors of it, in /proc.
    // Empty when it has none.
    std::string openFileName() const { return openedHere(store_); }

private:
    std::string path_;
    FileId store_, log_, index_;
};

}  // namespace store_detail
