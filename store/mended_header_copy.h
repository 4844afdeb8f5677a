#pragma once
#include <string>

// A copy of a damaged store whose header (the first 100 bytes of its first
// page) is garbage, with the header a note store has written over it, so
// that SQLite reads the rest again. The damaged file is only read; the copy
// lies beside it and goes with this object.
class MendedHeaderCopy {
public:
    // Tries the page sizes a store can have until the copy's list of
    // tables reads; path() is empty when none does.
    explicit MendedHeaderCopy(const std::string& damaged);
    ~MendedHeaderCopy();
    MendedHeaderCopy(const MendedHeaderCopy&) = delete;
    MendedHeaderCopy& operator=(const MendedHeaderCopy&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string made_;  // the copy, whether it reads or not
};

// Whether SQLite reads the file at `path` as a database holding a note
// table, opened read-only.
bool readsAsNoteStore(const std::string& path);
