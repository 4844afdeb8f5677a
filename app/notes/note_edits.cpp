// Creating, editing and pinning notes: every change is saved at once, and an
// edited note moves to the top of its group (pinned or not) in the list.
#include "app/notes/language_names.h"
#include "app/notes/notes_model.h"
#include "platform/clock.h"
#include "store/note_context.h"

#include <QUndoStack>
#include <QUuid>
#include <algorithm>

size_t NotesModel::groupTopIndex(const Note& note) const {
    if (note.pinned) {
        return 0;
    }
    // Below the pinned notes, also when every other note is pinned.
    const auto firstUnpinned = std::find_if(notes_->begin(), notes_->end(), [](const NotePtr& n) { return !n->pinned; });
    return static_cast<size_t>(firstUnpinned - notes_->begin());
}

void NotesModel::moveToGroupTop(const NotePtr& note) {
    // While typing, the note is there already.
    const size_t top = groupTopIndex(*note);
    if (top < notes_->size() && (*notes_)[top] == note) {
        return;
    }
    std::vector<NotePtr>& notes = editNotes();
    notes.erase(std::remove(notes.begin(), notes.end(), note), notes.end());
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(groupTopIndex(*note)), note);
}

void NotesModel::insertListed(size_t at, const NotePtr& note) {
    if (notes_.use_count() == 1) {
        notes_->insert(notes_->begin() + static_cast<std::ptrdiff_t>(at), note);
        return;
    }
    // A list holds these notes: one copy with the note in place, not a copy
    // and then a second one to make room, over every note listed.
    auto notes = std::make_shared<std::vector<NotePtr>>();
    notes->reserve(notes_->size() + 1);
    const auto split = notes_->cbegin() + static_cast<std::ptrdiff_t>(at);
    notes->insert(notes->end(), notes_->cbegin(), split);
    notes->push_back(note);
    notes->insert(notes->end(), split, notes_->cend());
    notes_ = std::move(notes);
}

void NotesModel::createNote(const QString& body) {
    const OnboardingState priorState = onboardingState();
    if (priorState == OnboardingState::welcome) {
        setOnboardingState(OnboardingState::firstNote);
    }
    // The list of every note is shown already unless a search narrowed it.
    const bool searched = !query_.isEmpty();
    query_.clear();
    changed();
    if (searched) reload(false);
    insertNote(body, priorState);
}

void NotesModel::insertNote(const QString& body, OnboardingState priorState) {
    const double timestamp = now();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const NotePtr note = Note::init(*currentContext_, id, timestamp, timestamp, body, QStringLiteral("Plain Text"), QString());
    insertListed(groupTopIndex(*note), note);
    if (priorState != OnboardingState::welcome) {
        selectedId_ = id;
    }
    changed();
    save(note);
}

void NotesModel::editBody(const QString& text) {
    const NotePtr note = findNote(selectedId_);
    if (!note || note->body == text) {
        changed();
        return;
    }
    note->body = text;
    note->modifiedAt = now();
    moveToGroupTop(note);
    save(note);
    deletionHistory().clear();
    changed();
}

void NotesModel::setTitle(const QString& text) {
    if (const NotePtr note = findNote(selectedId_)) {
        note->title = text;
        moveToGroupTop(note);
        save(note);
        deletionHistory().clear();
    }
    changed();
}

void NotesModel::setLanguage(qint64 index) {
    const NotePtr note = findNote(selectedId_);
    if (!note || index < 0 || index >= languageNames().size()) {
        changed();
        return;
    }
    note->language = languageNames()[index];
    save(note);
    deletionHistory().clear();
    changed();
}

bool NotesModel::togglePin(const QString& id) {
    const NotePtr note = findNote(id);
    if (!note) {
        return false;
    }
    note->pinned = !note->pinned;
    note->modifiedAt = now();
    save(note);
    reload(true);
    return note->pinned;
}
