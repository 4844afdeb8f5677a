#pragma once
#include <optional>
#include <string>
#include <vector>

namespace store_detail {

// Moves `from`, with its -wal and -shm files when it has them, to the first
// free name "<base> (<why> <date time>)", then " 2", " 3"... in the same
// folder. Never replaces a file, never unlinks one to make room: a name
// another program takes meanwhile is passed over. The name it now has;
// nothing (errno set) when it could not be moved, and then nothing moved.
std::optional<std::string> moveAsideUnderFreeName(const std::string& from, const std::string& base,
                                                  const std::string& why);

// The first `count` names "<base> (<why> <date time>)", then " 2", " 3"...
// that no file (nor its -wal or -shm) takes now.
std::vector<std::string> freeNames(const std::string& base, const std::string& why, int count);
// Moves `from` with its logs to the first of `names` still free, replacing
// nothing; the name it took, or nothing (errno set).
std::optional<std::string> moveUnderFirstFree(const std::string& from, const std::vector<std::string>& names);

// Moves `from`, with its -wal and -shm files when it has them, to `to`,
// replacing nothing; when one cannot follow, what moved goes back and it is
// false, errno saying why.
bool moveWithLogs(const std::string& from, const std::string& to);

// What the file at `path` is, read from its first page alone (SQLite is
// not asked: opening a file that is not ours may write to it).
enum class StoreFileKind {
    NoteStore,  // one this build can open (an older one is brought up to date)
    Foreign,    // empty, not SQLite, another program's SQLite file, a newer schema
    BeingMade,  // empty while another program creates a store in it
};
StoreFileKind judgeStoreFile(const std::string& path, std::string* what);

// Where a link at `path` leads, links followed to the end; `path` itself
// when it is no link. The target need not exist.
std::string linkTarget(const std::string& path);

}  // namespace store_detail
