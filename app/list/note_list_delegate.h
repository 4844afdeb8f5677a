#pragma once
#include "app/list/note_list_item.h"

#include <QStyledItemDelegate>

class NoteListModel;

// Draws each row as a NoteListItem: one item is kept and filled with the
// row's values for every paint, so rows cost no widgets of their own.
class NoteListDelegate final : public QStyledItemDelegate {
public:
    NoteListDelegate(const NoteListModel& model, QObject* parent);
    ~NoteListDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The item's values for a row; empty for a row out of range.
    NoteListItem::Parameters rowParameters(int row) const;
    // The selected row's fill: app0 while the list has the focus of the
    // active window, app1 otherwise.
    static QColor selectionColor(const QWidget* list);

private:
    const NoteListModel& model_;
    std::unique_ptr<NoteListItem> item_;
};
