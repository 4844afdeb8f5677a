// Creating, editing and pinning notes: every change is saved at once, and an
// edited note moves to the top of its group (pinned or not) in the list.
#include "app/editor/note_view.h"
#include "app/list/note_list_view.h"
#include "app/notes/language_names.h"
#include "app/notes/note_store_access.h"
#include "app/notes/view_controller.h"
#include "store/note_context.h"
#include "app/panels/note_info_footer.h"

#include <QTimer>
#include <QUndoStack>
#include <QUuid>
#include <algorithm>

void ViewController::saveChanges(const NotePtr& edited) {
    storeAccess_->save(currentContext_, edited);
    catchUpWhenIdle();
}

void ViewController::catchUpWhenIdle() {
    if (!idleCheckpoint_) {
        // A pause long enough to be the end of a burst of typing.
        idleCheckpoint_ = new QTimer(this);
        idleCheckpoint_->setSingleShot(true);
        idleCheckpoint_->setInterval(2000);
        connect(idleCheckpoint_, &QTimer::timeout, this, [this] {
            // An import's saves are no pause: the log they fill is copied
            // on the store's own thread, and this once they end.
            if (exchangeRunning()) {
                idleCheckpoint_->start();
                return;
            }
            storeAccess_->catchUpWhenIdle();
            prepareNextSearch();
        });
    }
    idleCheckpoint_->start();
}

size_t ViewController::groupTopIndex(const Note& note) const {
    if (note.pinned) {
        return 0;
    }
    // Below the pinned notes, also when every other note is pinned.
    const auto firstUnpinned = std::find_if(notes_->begin(), notes_->end(), [](const NotePtr& n) { return !n->pinned; });
    return static_cast<size_t>(firstUnpinned - notes_->begin());
}

void ViewController::moveToGroupTop(const NotePtr& note) {
    // While typing, the note is there already.
    const size_t top = groupTopIndex(*note);
    if (top < notes_->size() && (*notes_)[top] == note) {
        return;
    }
    std::vector<NotePtr>& notes = editNotes();
    notes.erase(std::remove(notes.begin(), notes.end(), note), notes.end());
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(groupTopIndex(*note)), note);
}

void ViewController::createNote(const QString& body) {
    const OnboardingState priorState = onboardingState();
    setNoteSearchEnabled(false);
    if (priorState == OnboardingState::welcome) {
        writeOnboardingState(services_.defaults, OnboardingState::firstNote);
    }
    if (!query_.isEmpty()) {
        clearQuery();
    }
    refresh();
    reloadNotes(false, [this, body, priorState] { insertNote(body, priorState); });
}

void ViewController::insertNote(const QString& body, OnboardingState priorState) {
    const double timestamp = now();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const NotePtr note = Note::init(*currentContext_, id, timestamp, timestamp, body, QStringLiteral("Plain Text"), QString());
    const size_t top = groupTopIndex(*note);
    std::vector<NotePtr>& notes = editNotes();
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(top), note);
    if (priorState != OnboardingState::welcome) {
        selectedId_ = id;
    }
    refresh();
    noteView_->grabFocus();
    noteListView_->scrollSelectedRowToVisible();
    saveChanges();
}

void ViewController::noteTextDidChange(const QString& text) {
    const NotePtr note = findNote(selectedId_);
    if (!note || note->body == text) {
        refresh();
        return;
    }
    note->body = text;
    note->modifiedAt = now();
    moveToGroupTop(note);
    saveChanges(note);
    sharedUndoManager().clear();
    refresh();
}

void ViewController::changeTitle(const QString& text) {
    noteInfoFooter_->setTitleText(text);
    if (const NotePtr note = findNote(selectedId_)) {
        note->title = text;
        moveToGroupTop(note);
        saveChanges(note);
        sharedUndoManager().clear();
    }
    refresh();
}

void ViewController::changeLanguage(qint64 index) {
    const NotePtr note = findNote(selectedId_);
    if (!note || index < 0 || index >= languageNames().size()) {
        refresh();
        return;
    }
    note->language = languageNames()[index];
    saveChanges(note);
    sharedUndoManager().clear();
    refresh();
}

void ViewController::togglePin(const QString& id) {
    const NotePtr note = findNote(id);
    if (!note) {
        return;
    }
    note->pinned = !note->pinned;
    note->modifiedAt = now();
    saveChanges();
    const bool pinned = note->pinned;
    reloadNotes(true, [this, pinned] {
        if (pinned) {
            noteListView_->scrollSelectedRowToVisible();
        }
    });
}
