#include "clipboard/capture_store.h"

#include "platform/paths.h"
#include "store/note.h"
#include "store/note_store_location.h"

namespace clipboard {

void SharedNoteStore::letGo() {
    if (!persistentContainer_) return;
    // Its file or log is not the store's at the path any more (or may not
    // be): nothing of it is copied into the file there.
    persistentContainer_->closeUntouched();
    persistentContainer_.reset();
}

NoteStoreContainer* SharedNoteStore::container(StoreError* error) {
    const std::string path = noteStorePath();
    if (path.empty()) {
        *error = {"The store's folder cannot be created", "in " + platform::xdgDataHome(),
                  StoreFault::CannotOpen};
        letGo();
        return nullptr;
    }
    if (persistentContainer_ && persistentContainer_->fileAtPath()) return persistentContainer_.get();
    // Saves through a connection to a removed or replaced file would be lost.
    // Let go of first: while it is open, its log at the path would read as
    // this process's own, not as left by a removed store.
    letGo();
    persistentContainer_ = NoteStoreContainer::open(path, error);
    if (!persistentContainer_) return nullptr;
    persistentContainer_->setBusyWait(kBusyWaitMs);
    return persistentContainer_.get();
}

SaveOutcome SharedNoteStore::insertAndSave(const CapturedNote& note, StoreError* error) {
    NoteStoreContainer* notes = container(error);
    if (!notes) return SaveOutcome::Failed;
    SaveOutcome outcome = insertAndSave(*notes, note, error);
    if (outcome == SaveOutcome::Saved && !notes->fileAtPath()) {
        // Written into a file that went from the path meanwhile: kept until
        // it is in the one there.
        *error = {"The note store's file was moved while a capture was saved",
                  "{path = \"" + notes->path() + "\"}", StoreFault::Busy};
        letGo();
        return SaveOutcome::Unconfirmed;
    }
    if (outcome == SaveOutcome::Saved) notes->emptyLogWhenFree();
    // A store that failed other than busy is opened afresh next time: the
    // connection may keep what made it fail (a log it could not write).
    if (outcome == SaveOutcome::Failed && !error->busy()) letGo();
    return outcome;
}

void SharedNoteStore::letGoOfRemovedFile() {
    if (persistentContainer_ && !persistentContainer_->fileAtPath()) letGo();
}

void SharedNoteStore::releaseMemory() {
    if (persistentContainer_) persistentContainer_->releaseMemory();
}

SaveOutcome SharedNoteStore::insertAndSave(NoteStoreContainer& notes, const CapturedNote& note, StoreError* error) {
    const std::shared_ptr<NoteContext> context = notes.newBackgroundContext();
    if (note.mayBeStored) {
        const auto ids = context->knownIds(error);
        if (!ids) return SaveOutcome::Failed;
        if (ids->contains(note.id)) return SaveOutcome::AlreadyStored;
    }
    Note::init(*context, note.id, note.date, note.date, note.body, QStringLiteral("Plain Text"), QString(""));
    return context->save(error) ? SaveOutcome::Saved : SaveOutcome::Failed;
}

}  // namespace clipboard
