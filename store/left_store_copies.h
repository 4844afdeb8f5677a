#pragma once
#include <string>
#include <vector>

namespace store_detail {

// Copies of the note store that a run makes outside the store's file: while
// it writes a removed store again ("<name>.remade-<pid>-<tag>", beside the
// store), at once while the store cannot be written at its path, and at its
// end when that lasted ("<name> (kept while it could not be written <date time>)",
// beside the store, else in the state folder, else in a temporary one), and
// where a link's target could not be written ("<name> (kept beside the link
// <date time>)", beside the link, saved into for the rest of that run). Each
// is written under a record (store/store_copy_record.h) that the next start
// finds, and that start merges it into the store at the path.

// The folders such copies go to, in the order tried: the store's own (the
// folder a link at the path leads to, when it is one), then the state
// folder, then the temporary and runtime folders.
std::vector<std::string> storeCopyFolders(const std::string& storePath);


}  // namespace store_detail
