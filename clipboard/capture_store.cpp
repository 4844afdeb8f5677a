#include "clipboard/capture_store.h"

#include "store/note.h"

namespace clipboard {

NoteContext& SharedNoteStore::context() {
    if (!persistentContainer_) persistentContainer_ = makeNoteStoreContainer();
    if (!context_) context_ = persistentContainer_->newBackgroundContext();
    return *context_;
}

bool SharedNoteStore::insertAndSave(const CapturedNote& note, StoreError* error) {
    NoteContext& notes = context();
    Note::init(notes, note.id, note.date, note.date, note.body, QStringLiteral("Plain Text"),
                                  QString(""));
    if (!notes.hasChanges()) return true;
    if (notes.save(error)) return true;
    // The save failed: the context still holds the note as pending. A fresh
    // context for the next capture keeps it from being written later, after
    // its toast and notification were left out.
    context_.reset();
    return false;
}

}  // namespace clipboard
