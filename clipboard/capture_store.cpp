#include "clipboard/capture_store.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "store/note.h"
#include "store/note_store_location.h"

#include <utility>

namespace clipboard {

void SharedNoteStore::letGo() {
    if (!persistentContainer_) return;
    if (!persistentContainer_->fileAtPath()) readBackSaved();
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
    // Only adds notes: a large capture's pages go to the log as they come
    // rather than staying in memory beside its text until the commit.
    persistentContainer_->spillLongSaves();
    return persistentContainer_.get();
}

SaveOutcome SharedNoteStore::insertAndSave(const CapturedNote& note, StoreError* error) {
    NoteStoreContainer* notes = container(error);
    if (!notes) return SaveOutcome::Failed;
    SaveOutcome outcome = insertAndSave(*notes, note, error);
    const bool inFile = outcome == SaveOutcome::Saved || outcome == SaveOutcome::AlreadyStored;
    if (inFile && !notes->fileAtPath()) {
        // Written into (or found in) a file that went from the path
        // meanwhile: kept until it is in the one there.
        *error = {"The note store's file was moved while a capture was saved",
                  "{path = \"" + notes->path() + "\"}", StoreFault::Busy};
        letGo();
        return SaveOutcome::Unconfirmed;
    }
    if (inFile) saved_.push_back({note.id, note.order});
    if (outcome == SaveOutcome::Saved) notes->emptyLogWhenFree();
    // A store that failed other than busy is opened afresh next time: the
    // connection may keep what made it fail (a log it could not write).
    if (outcome == SaveOutcome::Failed && !error->busy()) letGo();
    return outcome;
}

void SharedNoteStore::letGoOfRemovedFile() {
    if (persistentContainer_ && !persistentContainer_->fileAtPath()) letGo();
}

std::vector<CapturedNote> SharedNoteStore::takeLeftBehind() { return std::exchange(leftBehind_, {}); }

void SharedNoteStore::readBackSaved() {
    // Through the open connection: the file may be unlinked, and what is at
    // the path now is another file. Notes deleted from it meanwhile stay so.
    const std::shared_ptr<NoteContext> context = persistentContainer_->newBackgroundContext();
    int unread = 0;
    StoreError error;
    for (const auto& [id, order] : std::exchange(saved_, {})) {
        const std::optional<std::optional<Note>> stored = context->readStored(id, &error);
        if (!stored) {
            ++unread;
            continue;
        }
        if (!*stored) continue;
        const Note& note = **stored;
        leftBehind_.push_back(
            {id, note.createdAt.value_or(note.modifiedAt.value_or(0)), note.body.value_or(""), true, order});
    }
    if (unread > 0)
        platform::logWarning(std::to_string(unread) +
                             " captures could not be read back from a note store file that is no longer at its path: " +
                             error.description + " " + error.userInfo);
}

void SharedNoteStore::releaseMemory() {
    if (persistentContainer_) persistentContainer_->releaseMemory();
}

SaveOutcome SharedNoteStore::insertAndSave(NoteStoreContainer& notes, const CapturedNote& note, StoreError* error) {
    const std::shared_ptr<NoteContext> context = notes.newBackgroundContext();
    Note::init(*context, note.id, note.date, note.date, note.body, QStringLiteral("Plain Text"), QString(""));
    if (!note.mayBeStored) return context->save(error) ? SaveOutcome::Saved : SaveOutcome::Failed;
    // Looked up in the save's own transaction: the window's merge may bring
    // the same capture over between a look and the insert.
    const std::optional<bool> inserted = context->saveUnlessStored(error);
    if (!inserted) return SaveOutcome::Failed;
    return *inserted ? SaveOutcome::Saved : SaveOutcome::AlreadyStored;
}

}  // namespace clipboard
