#include "app/list/note_list_view.h"

#include "app/list/note_list_delegate.h"
#include "app/list/note_list_model.h"
#include "viewkit/colors.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// Far more than a screen shows, few enough to place in about a millisecond.
constexpr int kRowsPlacedAtOnce = 10000;
}  // namespace

QString NoteListView::MenuItem::title() const {
    switch (kind) {
    case copy: return QStringLiteral("Copy Text");
    case deleteNote: return QStringLiteral("Delete");
    case pin: return QStringLiteral("Pin to Top");
    case unpin: return QStringLiteral("Unpin");
    case separator: break;
    }
    return QString();
}

void NoteListTableView::contextMenuEvent(QContextMenuEvent* event) {
    if (!onMenu) {
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    std::unique_ptr<QMenu> menu(onMenu(index.isValid() ? index.row() : -1));
    if (menu) {
        menu->exec(event->globalPos());
    }
}

void NoteListTableView::mousePressEvent(QMouseEvent* event) {
    // A right click opens its row's menu without selecting the row.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

NoteListView::NoteListView(std::vector<NotePtr> notes, std::optional<QString> selectedId,
                           viewkit::Callback<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent),
      onSelectNote(std::move(onSelect)),
      selectedId_(std::move(selectedId)),
      model_(new NoteListModel(this)),
      tableView_(new NoteListTableView(this)),
      delegate_(new NoteListDelegate(*model_, this)) {
    model_->setNotes(std::make_shared<const std::vector<NotePtr>>(std::move(notes)));
    tableView_->setModel(model_);
    // Any change the model announces repaints rows beyond updateRow's sight.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { rowRepainted_.reset(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { rowRepainted_.reset(); });
    tableView_->setItemDelegate(delegate_);
    tableView_->setUniformItemSizes(true);  // every row is as tall: scrolling stays cheap at any count
    // After a reload the list places its first rows at once and the rest
    // while the program waits for input: a search keystroke over many notes
    // does not wait for the positions of rows far below the screen.
    tableView_->setLayoutMode(QListView::Batched);
    tableView_->setBatchSize(kRowsPlacedAtOnce);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette palette = tableView_->palette();
    // The list shows the window's visual-effect fill, so the selection fills
    // stand out from it.
    palette.setColor(QPalette::Base, viewkit::visualEffectFill());
    tableView_->setPalette(palette);
    tableView_->setAutoFillBackground(true);
    tableView_->onMenu = [this](int row) -> QMenu* { return menuForRow(row); };
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });
    // A click on the list repaints the selection in the focused colour.
    QWidget* viewport = tableView_->viewport();
    connect(qApp, &QGuiApplication::focusObjectChanged, viewport, [viewport] { viewport->update(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
    selectRowOfSelectedId();
}

NoteListView::~NoteListView() = default;

const std::vector<NotePtr>& NoteListView::notes() const { return model_->notes(); }

void NoteListView::setNotes(const std::vector<NotePtr>& notes) {
    setNotes(std::make_shared<const std::vector<NotePtr>>(notes));
}

void NoteListView::setNotes(SharedNotes notes) {
    if (model_->setNotes(std::move(notes))) {
        selectRowOfSelectedId();
    }
}

void NoteListView::setNotes(SharedNotes notes, std::optional<QString> selectedId) {
    // The row is found once, in the new list: the previous selection's row
    // there may lie far below the rows placed at once, and placing them all
    // for a selection about to move holds the window.
    const bool sameSelection = selectedId == selectedId_;
    selectedId_ = std::move(selectedId);
    if (model_->setNotes(std::move(notes)) || !sameSelection) {
        selectRowOfSelectedId();
    } else if (selectedId_) {
        updateRow(*selectedId_);
    }
}

void NoteListView::setSelectedId(std::optional<QString> selectedId) {
    if (!selectedId && !selectedId_) {
        return;
    }
    if (selectedId && selectedId == selectedId_) {
        updateRow(*selectedId);
        return;
    }
    selectedId_ = std::move(selectedId);
    selectRowOfSelectedId();
}

void NoteListView::selectRowOfSelectedId() {
    const int row = model_->rowOf(selectedId_);
    if (row < 0) {
        tableView_->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row);
    // The view scrolls to a new current row, once it has a place.
    placeRowsThrough(index);
    tableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void NoteListView::placeRowsThrough(const QModelIndex& index) {
    if (index.row() >= kRowsPlacedAtOnce && !tableView_->visualRect(index).isValid()) {
        // Not placed yet: place every row now.
        tableView_->setLayoutMode(QListView::SinglePass);
        tableView_->doItemsLayout();
        tableView_->setLayoutMode(QListView::Batched);
    }
}

void NoteListView::selectionDidChange() {
    const QModelIndexList selected = tableView_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return;
    }
    const Note* note = model_->noteAt(selected.front().row());
    if (!note || !note->id) {
        return;
    }
    if (note->id != selectedId_ && onSelectNote) {
        onSelectNote(*note->id);
    }
}

void NoteListView::scrollSelectedRowToVisible() {
    const QModelIndexList selected = tableView_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return;
    }
    placeRowsThrough(selected.front());
    tableView_->scrollTo(selected.front());
}

void NoteListView::updateRow(const QString& id) {
    // Repaints the row's rectangle: a change signal of the model would make
    // the list lay out all its rows again, on every keystroke.
    const int row = model_->rowOf(id);
    if (row < 0) {
        return;
    }
    // Most keys leave the row's text as it was (a key past its first lines)
    // and then repaint nothing: a row of colour emoji takes milliseconds.
    NoteListItem::Parameters shown = delegate_->rowParameters(row);
    if (rowRepainted_ && rowRepainted_->id == id && rowRepainted_->shown == shown) {
        return;
    }
    rowRepainted_ = RowRepainted{id, std::move(shown)};
    tableView_->viewport()->update(tableView_->visualRect(model_->index(row)));
}

viewkit::ContextMenu<NoteListView::MenuItem>* NoteListView::menuForRow(int row) {
    const Note* note = model_->noteAt(row);
    if (!note) {
        return nullptr;
    }
    const NotePtr shared = model_->notes()[static_cast<size_t>(row)];
    auto* menu = new viewkit::ContextMenu<MenuItem>();
    menu->setContextMenuItems({{note->pinned ? MenuItem::unpin : MenuItem::pin},
                               {MenuItem::separator},
                               {MenuItem::copy},
                               {MenuItem::separator},
                               {MenuItem::deleteNote}});
    menu->setOnAction([this, shared](const MenuItem& item) { handleMenuItem(item, shared); });
    return menu;
}

void NoteListView::handleMenuItem(const MenuItem& item, const NotePtr& note) {
    switch (item.kind) {
    case MenuItem::copy:
        QGuiApplication::clipboard()->setText(note->body.value_or(QString()), QClipboard::Clipboard);
        return;
    case MenuItem::deleteNote:
        if (note->id && onDeleteNote) {
            onDeleteNote(*note->id);
        }
        return;
    case MenuItem::pin:
    case MenuItem::unpin:
        if (note->id) {
            const QString id = *note->id;
            if (onPinNote) {
                onPinNote(id);
            }
            updateRow(id);
        }
        return;
    case MenuItem::separator:
        return;
    }
}
