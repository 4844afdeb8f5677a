/*
 * Builds the store's path, makes its folders and opens it, each function resting on the one
 * before. An empty path or a failed open ends the program, so callers get a container without
 * checking for null.
 */
#include "store/note_store_location.h"

#include "platform/fatal.h"
#include "platform/paths.h"
#include "store/note_store_container.h"
#include "store/store_files.h"

std::string noteStoreLocation() {
    return platform::xdgDataHome() + "/" + platform::kApplicationGroup + "/Library/Application Support/Quillarium.sqlite";
}

std::string noteStorePath() {
    const std::string path = noteStoreLocation();
    // Only the folders are made here; the file itself is left to NoteStoreContainer::open().
    if (!platform::makePath(store_detail::folderOf(path))) return {};
    return path;
}

std::unique_ptr<NoteStoreContainer> makeNoteStoreContainer() {
    const std::string path = noteStorePath();
    if (path.empty()) platform::fatalError("Failed to find Quillarium sqlite directory.");
    StoreError error;
    auto container = NoteStoreContainer::open(path, &error);
    if (!container) platform::fatalError("Unresolved error " + error.description + ", " + error.userInfo);
    return container;
}

// The reference stays owned by the static, so callers must not delete it.
NoteStoreContainer& noteStoreContainer() {
    // Built once, thread-safely, and kept for the whole run.
    static const std::unique_ptr<NoteStoreContainer> container = makeNoteStoreContainer();
    return *container;
}
