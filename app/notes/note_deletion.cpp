// Deleting a note as an undoable step on the window's own deletion history,
// kept apart from the editor's text history.
#include "app/notes/note_store_access.h"
#include "app/notes/notes_model.h"
#include "store/note_context.h"

#include <QUndoStack>
#include <algorithm>

// Redo removes the note, undo puts it back; the two alternate for as long
// as the history keeps the step.
class DeleteNoteCommand final : public QUndoCommand {
public:
    DeleteNoteCommand(NotesModel& model, NotesModel::DeletedNote payload, size_t index, bool wasSelected)
        : QUndoCommand(QStringLiteral("Delete Note")),
          model_(model),
          payload_(std::move(payload)),
          index_(index),
          wasSelected_(wasSelected) {}

    void redo() override { model_.removeNote(payload_.note.id, wasSelected_); }
    void undo() override { model_.restoreNote(payload_, index_, wasSelected_); }

private:
    NotesModel& model_;
    NotesModel::DeletedNote payload_;
    size_t index_;
    bool wasSelected_;
};

QUndoStack& NotesModel::deletionHistory() {
    static QUndoStack* manager = new QUndoStack();
    return *manager;
}

bool NotesModel::storeHoldsNote(const QString& id) {
    if (findNote(id)) {
        return true;
    }
    if (query_.isEmpty()) {
        return false;  // the list already holds every stored note
    }
    // A search hides the note from the list but not from the store.
    const std::optional<std::vector<NotePtr>> stored = storeAccess_->fetch(*currentContext_, QString());
    return stored && std::any_of(stored->begin(), stored->end(), [&](const NotePtr& note) { return note->id == id; });
}

void NotesModel::deleteNote(const std::optional<QString>& id) {
    const NotePtr note = findNote(id);
    if (!note) {
        return;
    }
    const bool wasSelected = note->id == selectedId_;
    if (!note->id || !note->createdAt || !note->modifiedAt || !note->body || !note->language) {
        return;
    }
    const DeletedNote payload{CodableNote::init(*note), note->pinned};
    const size_t index = static_cast<size_t>(std::find(notes_->begin(), notes_->end(), note) - notes_->begin());
    deletionHistory().push(new DeleteNoteCommand(*this, payload, index, wasSelected));
}

void NotesModel::removeNote(const QString& id, bool wasSelected) {
    // Only a listed note: one hidden by the search is not deleted unseen.
    const NotePtr note = findNote(id);
    if (!note) {
        return;
    }
    std::vector<NotePtr>& notes = editNotes();
    notes.erase(std::remove(notes.begin(), notes.end(), note), notes.end());
    currentContext_->deleteNote(note);
    save(note);
    if (wasSelected) {
        selectedId_ = notes.empty() ? std::nullopt : notes.front()->id;
    }
    changed();
}

void NotesModel::restoreNote(const DeletedNote& payload, size_t index, bool wasSelected) {
    // The note may be back already (its removal found nothing to remove),
    // listed or hidden by the search; restoring it again would store it twice.
    const CodableNote& saved = payload.note;
    if (storeHoldsNote(saved.id)) {
        return;
    }
    const NotePtr note = Note::init(*currentContext_, saved.id, saved.createdAt, saved.modifiedAt, saved.body,
                                    saved.language, saved.title.value_or(QString()));
    note->title = saved.title;
    note->pinned = payload.pinned;
    std::vector<NotePtr>& notes = editNotes();
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(std::min(index, notes.size())), note);
    save(note);
    if (wasSelected) {
        selectedId_ = saved.id;
    }
    changed();
}
