// The notes menu: which actions may run, and running them.
#include "app/editor/note_view.h"
#include "app/notes/notes_model.h"
#include "app/notes/view_controller.h"
#include "platform/pasteboard.h"

#include <QUndoStack>

// Decides whether a menu action may run now and carries it out; perform asks validate again, so a
// call for a disabled action does nothing. Undo and redo draw on two histories, the deletion
// history and the editor's own, and are enabled when either has a step. Exports and imports are
// refused while one is running, and an action without a case here is allowed.
bool ViewController::validate(Action action) const {
    switch (action) {
    case Action::undo: return noteView_->canUndo() || NotesModel::deletionHistory().canUndo();
    case Action::redo: return noteView_->canRedo() || NotesModel::deletionHistory().canRedo();
    case Action::findNext:
    case Action::findPrevious: return noteSearchEnabled_;
    case Action::newFromClipboard: return services_.pasteboard.plainText().has_value();
    case Action::exportToCSV:
    case Action::exportToJSON:
    case Action::importFromJSON: return !exchangeRunning();
    default: return true;
    }
}

// An empty name while undo is enabled means the next step is the editor's, not a deletion.
QString ViewController::undoActionName() const {
    return NotesModel::deletionHistory().canUndo() ? NotesModel::deletionHistory().undoText() : QString();
}

QString ViewController::redoActionName() const {
    return NotesModel::deletionHistory().canRedo() ? NotesModel::deletionHistory().redoText() : QString();
}

// Takes one step, from the deletion history first. That is the latest step only as long as any
// edit empties that history.
void ViewController::performUndoOrRedo(bool undo) {
    QUndoStack& history = NotesModel::deletionHistory();
    if (undo ? history.canUndo() : history.canRedo()) {
        undo ? history.undo() : history.redo();
        return;
    }
    // The editor reports the text it undid to, which saves it like an edit.
    if (undo ? noteView_->canUndo() : noteView_->canRedo()) {
        undo ? noteView_->undo() : noteView_->redo();
    }
}

void ViewController::perform(Action action) {
    if (!validate(action)) {
        return;
    }
    switch (action) {
    case Action::addNote: createNote(QString()); return;
    case Action::newFromClipboard:
        // Read again rather than assumed, since the clipboard can change after validate looked at
        // it.
        if (const std::optional<QString> text = services_.pasteboard.plainText()) {
            createNote(*text);
        }
        return;
    case Action::deleteNote:
        // validate lets this action through without a selection, so the check here makes it do
        // nothing then.
        if (model_->selectedId()) {
            deleteNote(model_->selectedId());
        }
        return;
    case Action::undo: performUndoOrRedo(true); return;
    case Action::redo: performUndoOrRedo(false); return;
    case Action::showWelcomeView: showWelcome(); return;
    case Action::showFindHeader: showFindBar(); return;
    case Action::findNext: findInDirection(false); return;
    case Action::findPrevious: findInDirection(true); return;
    case Action::toggleNoteList: toggleNoteListAnimated(); return;
    case Action::exportToCSV: exportNotes(false); return;
    case Action::exportToJSON: exportNotes(true); return;
    case Action::importFromJSON: importNotes(); return;
    }
}
