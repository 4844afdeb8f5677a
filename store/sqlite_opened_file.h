#pragma once
#include "store/store_file_identity.h"

namespace store_detail {

// The file SQLite opens on this thread while one lives, as its own
// descriptor reads it: the path may name another file a moment later, so
// looking there once the opening returned could take that one for it.
// SQLite's unix files look at each file they open through the descriptor
// (fstat); that look is noted here. Nothing seen (another files layer):
// file() holds no file.
class SqliteOpenedFile {
public:
    SqliteOpenedFile();
    ~SqliteOpenedFile();
    SqliteOpenedFile(const SqliteOpenedFile&) = delete;
    SqliteOpenedFile& operator=(const SqliteOpenedFile&) = delete;
    const FileId& file() const { return file_; }

private:
    FileId file_;
    FileId* outer_;  // one noting on this thread before
};

}  // namespace store_detail
