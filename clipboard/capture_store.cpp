#include "clipboard/capture_store.h"

#include "platform/paths.h"
#include "store/note.h"

#include <sys/stat.h>

namespace clipboard {

NoteStoreContainer* SharedNoteStore::container(StoreError* error) {
    const std::string path = noteStorePath();
    if (path.empty()) {
        *error = {"The store's folder cannot be created", "in " + platform::xdgDataHome(),
                  StoreFault::CannotOpen};
        persistentContainer_.reset();
        return nullptr;
    }
    struct stat file {};
    const bool exists = ::stat(path.c_str(), &file) == 0;
    if (persistentContainer_ && exists && file.st_dev == device_ && file.st_ino == inode_)
        return persistentContainer_.get();
    // Saves through a connection to a removed or replaced file would be lost.
    // Let go of first: while it is open, its log at the path would read as
    // this process's own, not as left by a removed store.
    persistentContainer_.reset();
    persistentContainer_ = NoteStoreContainer::open(path, error);
    if (!persistentContainer_) return nullptr;
    persistentContainer_->setBusyWait(kBusyWaitMs);
    if (::stat(path.c_str(), &file) == 0) {
        device_ = file.st_dev;
        inode_ = file.st_ino;
    }
    return persistentContainer_.get();
}

SaveOutcome SharedNoteStore::insertAndSave(const CapturedNote& note, StoreError* error) {
    NoteStoreContainer* notes = container(error);
    if (!notes) return SaveOutcome::Failed;
    const SaveOutcome outcome = insertAndSave(*notes, note, error);
    // A store that failed other than busy is opened afresh next time: the
    // connection may keep what made it fail (a log it could not write).
    if (outcome == SaveOutcome::Failed && !error->busy()) persistentContainer_.reset();
    return outcome;
}

void SharedNoteStore::letGoOfRemovedFile() {
    if (!persistentContainer_) return;
    struct stat file {};
    if (::stat(persistentContainer_->path().c_str(), &file) == 0 && file.st_dev == device_ && file.st_ino == inode_)
        return;
    persistentContainer_.reset();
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
