/*
 * Draws the rows of a note list with a single hidden NoteListItem widget. For each row paint fills
 * in the note's texts, fits the width, forces the layouts and renders the widget at the row's
 * place, so the item holds nothing between rows that the next paint relies on.
 */
#include "app/list/note_list_delegate.h"

#include "app/list/note_list_model.h"
#include "app/list/row_text.h"
#include "viewkit/colors.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

NoteListDelegate::NoteListDelegate(const NoteListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), item_(std::make_unique<NoteListItem>()) {
    // Shown but never on screen, so that its layouts run like a real row's;
    // it must not keep the application alive.
    item_->setAttribute(Qt::WA_DontShowOnScreen);
    item_->setAttribute(Qt::WA_QuitOnClose, false);
    // The width is just a start: paint fits it to the row.
    item_->resize(300, NoteListItem::rowHeight);
    item_->show();
}

NoteListDelegate::~NoteListDelegate() = default;

NoteListItem::Parameters NoteListDelegate::rowParameters(int row) const {
    const Note* note = model_.noteAt(row);
    // A row without a note is drawn with default parameters.
    if (!note) {
        return {};
    }
    const RowLines lines = rowLines(*note);
    return {lines.line1, lines.line2, rowDateText(note->createdAt), languageLabel(note->language), note->pinned};
}

QColor NoteListDelegate::selectionColor(const QWidget* list) {
    const bool focused = list && list->hasFocus() && list->isActiveWindow();
    return focused ? viewkit::Colors::app0() : viewkit::Colors::app1();
}

void NoteListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    if (option.state & QStyle::State_Selected) {
        QPainterPath path;
        // Inset by 10 on both sides, so a row 300 wide gets a selection 280 wide.
        path.addRoundedRect(QRectF(option.rect).adjusted(10, 0, -10, 0), 4, 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(path, selectionColor(option.widget));
    }
    item_->setParameters(rowParameters(index.row()));
    if (item_->width() != option.rect.width()) {
        item_->resize(option.rect.width(), NoteListItem::rowHeight);
    }
    // Shown or hidden parts must be laid out before the item is drawn, not
    // at the next turn of the event loop.
    item_->layout()->activate();
    // The outer layout ran first because it sets the sizes these nested ones divide up.
    for (QWidget* child : item_->findChildren<QWidget*>()) {
        if (child->layout()) {
            child->layout()->activate();
        }
    }
    painter->translate(option.rect.topLeft());
    // DrawChildren alone leaves out the item's own background, which would cover the selection
    // painted before.
    item_->render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->restore();
}

QSize NoteListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), NoteListItem::rowHeight};
}
