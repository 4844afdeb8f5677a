/*
 * Ties the note list, editor, find bar, footer and onboarding panels to one NotesModel. Handlers
 * such as selectNote() and queryDidChange() change the model; its onChange leads back to update(),
 * which fills the widgets and then sets which of them are visible. Handlers that move to another
 * note or search close the find bar before they touch the model, so its selection is collapsed in
 * the note it was made in. Focus and scrolling follow the model call, because they go by the state
 * it leaves.
 */
#include "app/notes/view_controller.h"

#include "app/editor/note_view.h"
#include "app/list/note_list_view.h"
#include "app/notes/language_names.h"
#include "app/notes/notes_model.h"
#include "app/onboarding/first_note.h"
#include "app/onboarding/welcome.h"
#include "app/panels/note_info_footer.h"
#include "app/panels/note_search_header.h"
#include "app/panels/plain_box.h"
#include "platform/log.h"
#include "platform/login_items.h"
#include "platform/settings_store.h"
#include "viewkit/colors.h"
#include "viewkit/controlled_search_field.h"
#include "viewkit/vertical_divider.h"

#include <QApplication>

// The list is built from model_->notes(), so model_ has to stay declared before noteListView_ in
// the class: members are initialized in declaration order, whatever the order written here.
ViewController::ViewController(const NotesWindowServices& services, QWidget* parent)
    : services_(services),
      model_(new NotesModel(services.store, services.defaults, services.clock, services.storeNotice, this)),
      visualEffectView_(new PlainBox(viewkit::visualEffectFill())),
      noteListView_(new NoteListView(model_->notes(), std::nullopt, [this](const QString& id) { selectNote(id); })),
      noteView_(new NoteView(QString(), std::nullopt, [this](const QString& text) { model_->editBody(text); },
                             services.syntaxHighlightingEnabled)),
      verticalDivider_(new viewkit::VerticalDivider),
      welcomeView_(new Welcome),
      firstNoteView_(new FirstNote),
      noteSearchHeaderView_(new NoteSearchHeader),
      noteInfoFooter_(new NoteInfoFooter) {
    if (parent) {
        setParent(parent);
    }
    model_->onChange = [this] { update(); };
    model_->noteHasKeyboard = [this] {
        // The note's own fields: the editor, the title, the language and the
        // find bar (a dropdown's open list is a window of its own, under it).
        const QWidget* focused = QApplication::focusWidget();
        if (!focused || !focused->isActiveWindow()) return false;
        // The focused widget is usually a child deep inside one of the three, so its parents are
        // climbed until one matches or none is left.
        for (const QWidget* widget = focused; widget; widget = widget->parentWidget()) {
            if (widget == noteView_ || widget == noteInfoFooter_ || widget == noteSearchHeaderView_) return true;
        }
        return false;
    };
    // Comes last: the set-up steps are virtual and use the children and callbacks made above, and
    // a base constructor could not reach this class's overrides.
    build();
}

ViewController::~ViewController() {
    // Focus moves while widgets go; it must not reach a controller half gone.
    if (watchedSearchField_) {
        watchedSearchField_->removeEventFilter(this);
    }
    model_->onChange = nullptr;
    model_->noteHasKeyboard = nullptr;
}

NoteStoreAccess& ViewController::storeAccess() const { return model_->storeAccess(); }

void ViewController::setSearchField(viewkit::SearchField* field) {
    // Goes by the QPointer, which turns null by itself when a field is destroyed, so a field
    // already gone is not touched. A null `field` leaves setSearchText() with nothing to do.
    if (watchedSearchField_) {
        watchedSearchField_->removeEventFilter(this);
    }
    searchField_ = field;
    if (searchField_) {
        searchField_->setOnChangeText([this](const QString& text) { queryDidChange(text); });
        // Going to the search field announces a search.
        searchField_->installEventFilter(this);
        watchedSearchField_ = searchField_;
    }
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_ && event->type() == QEvent::FocusIn) {
        model_->prepareNextSearch();
    }
    // The focus event is only observed: the base class's answer is returned, so the field still
    // receives it.
    return QWidget::eventFilter(watched, event);
}

void ViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What the last session or the helper left for search is caught up
    // before the first search, not in it.
    model_->catchUpWhenIdle();
    if (onDidAppear) {
        onDidAppear();
    }
}

void ViewController::reloadNotes(bool selectFirstNote) { model_->reload(selectFirstNote); }

void ViewController::reloadNotesSelectingNewest() { model_->reloadSelectingNewest(); }

void ViewController::refresh() {
    // The shell moves the onboarding on in the settings itself, then refreshes.
    model_->rereadOnboardingState();
    update();
}

void ViewController::update() {
    noteListView_->setNotes(model_->sharedNotes(), model_->selectedId());
    // With no note selected, the footer and the editor keep their last contents; only their
    // visibility may change below.
    if (const NotePtr note = model_->selectedNote()) {
        noteInfoFooter_->setTitleText(note->title.value_or(QString()));
        noteInfoFooter_->setSelectedLanguageIndex(languageIndex(note->language));
        noteView_->update(note->body, note->id, note->language.value_or(QStringLiteral("Plain Text")));
    }
    updateVisibleViews();
}

void ViewController::updateVisibleViews() {
    const NotesModel::Panels shown = model_->panels();
    noteListView_->setHidden(!shown.list);
    verticalDivider_->setHidden(!shown.list);
    noteView_->setHidden(!shown.editor);
    noteInfoFooter_->setHidden(!shown.editor);
    noteSearchHeaderView_->setHidden(!shown.editor || !noteSearchEnabled_);
    welcomeView_->setHidden(!shown.welcome);
    firstNoteView_->setHidden(!shown.firstNote);
    // Has to follow the setHidden() calls above. isHidden() reads the flag they set, not whether
    // the window is on screen, so this holds before the first show too: 41 with the find bar, 0
    // without.
    noteViewTop_ = noteSearchHeaderView_->isHidden() ? 0 : 41;
    layoutContent();
}

void ViewController::setNoteSearchEnabled(bool enabled) {
    // Handlers pass false on each selection and each change of the query; without this return
    // every one of them would reread the onboarding state and update all the views.
    if (enabled == noteSearchEnabled_) {
        return;
    }
    noteSearchEnabled_ = enabled;
    if (!enabled) {
        noteSearchHeaderView_->setQueryText(QString());
        noteView_->collapseSelectionAtCaret();
    }
    refresh();
}

void ViewController::selectNote(const QString& id) {
    setNoteSearchEnabled(false);
    model_->select(id);
}

void ViewController::setSearchText(const QString& text) {
    if (searchField_) {
        searchField_->setTextValue(text);
    }
}

void ViewController::queryDidChange(const QString& text) {
    setNoteSearchEnabled(false);
    setSearchText(text);
    model_->search(text);
}

void ViewController::createNote(const QString& body) {
    setNoteSearchEnabled(false);
    if (!model_->query().isEmpty()) {
        setSearchText(QString());
    }
    // The search text is emptied before this, and the scrolling waits until after it, since it
    // goes to whichever row is selected by then.
    model_->createNote(body);
    noteView_->grabFocus();
    noteListView_->scrollSelectedRowToVisible();
}

void ViewController::changeTitle(const QString& text) {
    noteInfoFooter_->setTitleText(text);
    model_->setTitle(text);
}

void ViewController::togglePin(const QString& id) {
    // The list moves only when the model answers true; otherwise it stays where the user scrolled
    // it.
    if (model_->togglePin(id)) {
        noteListView_->scrollSelectedRowToVisible();
    }
}

void ViewController::deleteNote(const std::optional<QString>& id) {
    // The text history goes while the deleted note is still in the editor, so its typing steps
    // cannot be undone into the note shown next. An empty `id` is handed to the model as it is.
    noteView_->emptyUndoBuffer();
    setNoteSearchEnabled(false);
    model_->deleteNote(id);
}

void ViewController::finishFirstNote() {
    model_->finishFirstNote();
    // The button takes no focus; typing goes on in the note it reveals.
    focusContent();
}

void ViewController::focusContent() {
    // Goes by the flags from updateVisibleViews(). With both editor and list hidden, focus stays
    // where it is.
    if (!noteView_->isHidden()) {
        noteView_->grabFocus();
    } else if (!noteListView_->isHidden()) {
        noteListView_->tableView()->setFocus(Qt::OtherFocusReason);
    }
}

void ViewController::showWelcome() {
    setSearchText(QString());
    model_->showWelcome();
}

void ViewController::showFindBar() {
    // Unhides the bar before it is given focus. While the model shows no editor the bar stays
    // hidden, though the search counts as enabled.
    setNoteSearchEnabled(true);
    if (noteSearchHeaderView_->window()) {
        noteSearchHeaderView_->searchTextInputView->setFocus(Qt::ShortcutFocusReason);
    }
}

void ViewController::findInNote(const QString& text) {
    noteSearchHeaderView_->setQueryText(text);
    // Only a changed query anchors the search anew; submitFindQuery() and findInDirection() leave
    // the anchor and the selections to findAndHighlight().
    noteView_->anchorSearchAndClearSelections();
    noteView_->findAndHighlight(noteSearchHeaderView_->queryText(), false, false);
}

void ViewController::submitFindQuery() { noteView_->findAndHighlight(noteSearchHeaderView_->queryText(), false, true); }

void ViewController::findInDirection(bool backwards) {
    noteView_->findAndHighlight(noteSearchHeaderView_->queryText(), backwards, false);
}

void ViewController::dismissFindBar() {
    setNoteSearchEnabled(false);
    // Hiding a focused field makes Qt pass focus to some other widget, so the editor is given it
    // explicitly, after the bar is gone.
    noteView_->grabFocus();
}

void ViewController::endFooterEditing() {
    QWidget* focused = QApplication::focusWidget();
    // focusWidget() covers the whole application, so the test keeps other windows' fields out. Any
    // focused widget inside this view loses focus, the editor included.
    if (focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
}

void ViewController::setLoginItem(bool enabled) {
    const char* value = enabled ? "true" : "false";
    // The system is asked first, and the setting and the welcome panel follow only on success. If
    // turning it on is refused, the log names "true" while both keep their earlier value.
    if (!services_.loginItems.setLoginItemEnabled(QStringLiteral("com.marlowfen.QuillariumHelper"), enabled)) {
        platform::systemLog(std::string("Quillarium: Failed to update login item to ") + value);
        return;
    }
    services_.defaults.setBool(QString::fromLatin1(kLaunchHelperAtLoginKey), enabled);
    welcomeView_->setServiceEnabled(enabled);
    platform::systemLog(std::string("Quillarium: Login item set to ") + value);
}

void ViewController::setUseTabs(bool useTabs) { noteView_->setUseTabs(useTabs); }

void ViewController::setTabWidth(int tabWidth) { noteView_->setTabWidth(tabWidth); }
