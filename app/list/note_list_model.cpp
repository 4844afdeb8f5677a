#include "app/list/note_list_model.h"

int NoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(notes_.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    const Note* note = noteAt(index.row());
    if (!note) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return note->title && !note->title->isEmpty() ? *note->title : note->body.value_or(QString()).left(200);
    }
    return {};
}

const Note* NoteListModel::noteAt(int row) const {
    if (row < 0 || row >= static_cast<int>(notes_.size())) {
        return nullptr;
    }
    return notes_[static_cast<size_t>(row)].get();
}

bool NoteListModel::setNotes(std::vector<NotePtr> notes) {
    bool sameRows = notes.size() == notes_.size();
    for (size_t i = 0; sameRows && i < notes.size(); ++i) {
        sameRows = notes[i]->id == notes_[i]->id;
    }
    if (sameRows) {
        notes_ = std::move(notes);
        if (!notes_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(notes_.size()) - 1));
        }
        return false;
    }
    beginResetModel();
    notes_ = std::move(notes);
    endResetModel();
    return true;
}

void NoteListModel::refreshRow(int row) {
    if (noteAt(row)) {
        emit dataChanged(index(row), index(row));
    }
}

int NoteListModel::rowOf(const std::optional<QString>& id) const {
    for (size_t i = 0; i < notes_.size(); ++i) {
        if (notes_[i]->id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
