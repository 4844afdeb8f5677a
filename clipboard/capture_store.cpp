#include "clipboard/capture_store.h"

#include "platform/fatal.h"
#include "store/note.h"

namespace clipboard {

NoteStoreContainer* SharedNoteStore::container(StoreError* error) {
    if (persistentContainer_) return persistentContainer_.get();
    const std::string path = noteStorePath();
    if (path.empty()) platform::fatalError("Failed to find Quillarium sqlite directory.");
    persistentContainer_ = NoteStoreContainer::open(path, error);
    if (!persistentContainer_) {
        // A store busy while it is first set up is tried again like a save.
        if (error->busy) return nullptr;
        platform::fatalError("Unresolved error " + error->description + ", " + error->userInfo);
    }
    persistentContainer_->setBusyWait(kBusyWaitMs);
    return persistentContainer_.get();
}

bool SharedNoteStore::insertAndSave(const CapturedNote& note, StoreError* error) {
    NoteStoreContainer* notes = container(error);
    if (!notes) return false;
    const std::shared_ptr<NoteContext> context = notes->newBackgroundContext();
    if (note.mayBeStored) {
        const auto ids = context->knownIds(error);
        if (!ids) return false;
        if (ids->contains(note.id)) return true;
    }
    Note::init(*context, note.id, note.date, note.date, note.body, QStringLiteral("Plain Text"), QString(""));
    return context->save(error);
}

}  // namespace clipboard
