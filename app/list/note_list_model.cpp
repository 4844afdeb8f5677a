/*
 * Serves a shared list of notes to Qt's views as a flat, one-column model. Lookups check the row
 * first and then read the note itself, while setNotes() compares the new list with the old to pick
 * the mildest signal that is still true: none, changed data or a full reset. rowOf() walks the
 * list from the top, so its cost grows with the row's depth.
 */
#include "app/list/note_list_model.h"

int NoteListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : static_cast<int>(notes_->size());
}

QModelIndex NoteListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.isValid() || row >= static_cast<int>(notes_->size())) {
        return {};
    }
    return createIndex(row, column);
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    const Note* note = noteAt(index.row());
    if (!note) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // An empty title counts as none; the body then stands in, cut to 200 UTF-16 units.
        return note->title && !note->title->isEmpty() ? *note->title : note->body.value_or(QString()).left(200);
    }
    return {};
}

const Note* NoteListModel::noteAt(int row) const {
    if (row < 0 || row >= static_cast<int>(notes_->size())) {
        return nullptr;
    }
    return (*notes_)[static_cast<size_t>(row)].get();
}

bool NoteListModel::setNotes(SharedNotes notes) {
    if (!notes) {
        notes = std::make_shared<const std::vector<NotePtr>>();
    }
    // The very same list (every keystroke's refresh) is known without a look
    // at its notes, and changes nothing: the selected note's row repaints
    // through its own refresh, and a change of every row would make the view
    // visit each of them.
    if (notes == notes_) {
        return false;
    }
    const std::vector<NotePtr>& previous = *notes_;
    const std::vector<NotePtr>& next = *notes;
    bool sameNotes = next.size() == previous.size();
    bool sameRows = sameNotes;
    // With ids a, b, c and a new object for b, sameNotes turns false but sameRows holds, and rows
    // 0 to 2 are announced as changed. With a and b swapped, the ids differ at 0 and the loop
    // stops for a reset.
    for (size_t i = 0; sameRows && i < next.size(); ++i) {
        if (next[i] != previous[i]) {
            sameNotes = false;
            sameRows = next[i]->id == previous[i]->id;
        }
    }
    if (sameRows) {
        notes_ = std::move(notes);
        // Two empty lists count as the same notes, so the last row is never -1 here.
        if (!sameNotes) {
            emit dataChanged(index(0), index(static_cast<int>(notes_->size()) - 1));
        }
        return false;
    }
    beginResetModel();
    notes_ = std::move(notes);
    endResetModel();
    return true;
}

int NoteListModel::rowOf(const std::optional<QString>& id) const {
    for (size_t i = 0; i < notes_->size(); ++i) {
        if ((*notes_)[i]->id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
