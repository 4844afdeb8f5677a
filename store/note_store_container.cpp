#include "store/note_store_container.h"

#include "platform/fatal.h"
#include "platform/paths.h"
#include "store/busy_wait.h"
#include "store/note_schema.h"
#include "store/note_text_cache.h"
#include "store/sqlite_db.h"

std::unique_ptr<NoteStoreContainer> NoteStoreContainer::open(const std::string& path,
                                                             StoreError* error) {
    std::shared_ptr<store_detail::Connection> connection =
        store_detail::Connection::open(path, error);
    if (!connection) return nullptr;
    if (!store_detail::prepareNoteStore(*connection, error)) return nullptr;
    return std::unique_ptr<NoteStoreContainer>(new NoteStoreContainer(path, std::move(connection)));
}

NoteStoreContainer::NoteStoreContainer(std::string path,
                                       std::shared_ptr<store_detail::Connection> connection)
    : path_(std::move(path)),
      connection_(std::move(connection)),
      cache_(std::make_shared<store_detail::NoteTextCache>()) {}

NoteStoreContainer::~NoteStoreContainer() = default;

std::shared_ptr<NoteContext> NoteStoreContainer::newBackgroundContext() const {
    return std::make_shared<NoteContext>(connection_, cache_);
}

void NoteStoreContainer::setBusyWait(int milliseconds) { store_detail::setBusyWait(*connection_, milliseconds); }

std::string noteStorePath() {
    const std::string container = platform::applicationGroupContainer(platform::kApplicationGroup);
    if (container.empty()) return {};
    const std::string folder = container + "/Library/Application Support";
    if (!platform::makePath(folder)) return {};
    return folder + "/Quillarium.sqlite";
}

std::unique_ptr<NoteStoreContainer> makeNoteStoreContainer() {
    const std::string path = noteStorePath();
    if (path.empty()) platform::fatalError("Failed to find Quillarium sqlite directory.");
    StoreError error;
    auto container = NoteStoreContainer::open(path, &error);
    if (!container) platform::fatalError("Unresolved error " + error.description + ", " + error.userInfo);
    return container;
}

NoteStoreContainer& noteStoreContainer() {
    // Built once, thread-safely, and kept for the whole run.
    static const std::unique_ptr<NoteStoreContainer> container = makeNoteStoreContainer();
    return *container;
}
