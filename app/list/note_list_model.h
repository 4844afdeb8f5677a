#pragma once
#include "store/note.h"

#include <QAbstractListModel>
#include <memory>
#include <vector>

// A list of notes shared between its owner and the note list. Whoever holds
// it never changes it while another holds it too, so the same pointer means
// the same notes: a keystroke's refresh then costs nothing per note.
using SharedNotes = std::shared_ptr<const std::vector<NotePtr>>;

// The notes of the list, in the order the owner gives them. Rows read the
// notes themselves, so a repaint always shows their current values.
class NoteListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Without the base's virtual bounds checks: the list asks for the index
    // of every row each time it lays them out.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<NotePtr>& notes() const { return *notes_; }
    const Note* noteAt(int row) const;
    // Replaces the notes. Answers true when the rows were rebuilt (another
    // count or another id at some position); otherwise the rows only repaint.
    bool setNotes(SharedNotes notes);
    bool setNotes(const std::vector<NotePtr>& notes) {
        return setNotes(std::make_shared<const std::vector<NotePtr>>(notes));
    }
    // The first row whose note has this id (two absent ids are equal); -1.
    int rowOf(const std::optional<QString>& id) const;

private:
    SharedNotes notes_ = std::make_shared<const std::vector<NotePtr>>();
};
