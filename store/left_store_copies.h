#pragma once
#include <string>
#include <vector>

namespace store_detail {

// Copies of the note store that a run makes outside the store's file: while
// it writes a removed store again ("<name>.remade-<pid>-<tag>", beside the
// store), and at its end when the store could not be written at its path
// ("<name> (kept when Quillarium ended <date time>)", beside the store, else
// in the state folder, else in a temporary one), and where a link's target
// could not be written ("<name> (kept beside the link <date time>)", beside
// the link, saved into for the rest of that run). Each copy is the record of
// its own step: a run killed midway leaves it where the next start looks,
// and that start merges it into the store at the path.

// The folders such copies go to, in the order tried: the store's own (the
// folder a link at the path leads to, when it is one), then the state
// folder, then the temporary and runtime folders.
std::vector<std::string> storeCopyFolders(const std::string& storePath);
// "<folder>/<name>.remade-<pid>-<tag>": a name no run used before.
std::string newCopyName(const std::string& folder, const std::string& storePath);
// The copies left in those folders, oldest first (never their -wal, -shm or
// -journal, nor anything that is not a plain file).
std::vector<std::string> leftStoreCopies(const std::string& storePath);

constexpr const char* kKeptAtEnd = "kept when Quillarium ended";

}  // namespace store_detail
