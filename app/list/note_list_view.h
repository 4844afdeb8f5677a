#pragma once
#include "app/list/note_list_item.h"
#include "app/list/note_list_model.h"
#include "store/note.h"
#include "viewkit/component.h"
#include "viewkit/context_menu.h"

#include <QListView>
#include <QWidget>
#include <optional>
#include <vector>

class NoteListDelegate;

// The list view: asks its owner for a row's context menu.
class NoteListTableView final : public QListView {
public:
    using QListView::QListView;
    std::function<QMenu*(int row)> onMenu;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The left column of the notes window: one row per note, in the owner's
// order. It mirrors the owner's selection and reports what the user asks
// for through its callbacks; it never changes a note.
class NoteListView final : public QWidget {
    Q_OBJECT
public:
    struct MenuItem {
        enum Kind { separator, copy, deleteNote, pin, unpin };
        Kind kind;
        bool isSeparator() const { return kind == separator; }
        QString title() const;
        bool operator==(const MenuItem&) const = default;
    };

    NoteListView(std::vector<NotePtr> notes, std::optional<QString> selectedId,
                 viewkit::Callback<void(const QString&)> onSelectNote, QWidget* parent = nullptr);
    ~NoteListView() override;

    const std::vector<NotePtr>& notes() const;
    void setNotes(const std::vector<NotePtr>& notes);
    // The same without a copy; the caller must not change the list while the
    // view holds it.
    void setNotes(SharedNotes notes);
    const std::optional<QString>& selectedId() const { return selectedId_; }
    void setSelectedId(std::optional<QString> selectedId);
    // Both at once, the row of `selectedId` looked for in `notes` only.
    void setNotes(SharedNotes notes, std::optional<QString> selectedId);

    viewkit::Callback<void(const QString&)> onSelectNote;
    viewkit::Callback<void(const QString&)> onDeleteNote;
    viewkit::Callback<void(const QString&)> onPinNote;

    NoteListTableView* tableView() const { return tableView_; }
    const NoteListDelegate& delegate() const { return *delegate_; }
    void scrollSelectedRowToVisible();
    // Builds the context menu of a row; null outside the rows. The caller
    // owns the menu.
    viewkit::ContextMenu<MenuItem>* menuForRow(int row);
    void handleMenuItem(const MenuItem& item, const NotePtr& note);
    // Repaints the row of a note in place.
    void updateRow(const QString& id);

private:
    void selectRowOfSelectedId();
    // Rows far down are placed while the program is idle; one asked for
    // before then is placed at once, with all the others.
    void placeRowsThrough(const QModelIndex& index);
    void selectionDidChange();

    std::optional<QString> selectedId_;
    // What updateRow last asked to repaint: asking again for the same
    // text repaints nothing.
    struct RowRepainted {
        QString id;
        NoteListItemParameters shown;
    };
    std::optional<RowRepainted> rowRepainted_;
    NoteListModel* model_;
    NoteListTableView* tableView_;
    NoteListDelegate* delegate_;
};
