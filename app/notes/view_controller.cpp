#include "app/notes/view_controller.h"

#include "app/editor/note_view.h"
#include "app/list/note_list_view.h"
#include "app/notes/background_release.h"
#include "app/notes/language_names.h"
#include "app/notes/note_store_access.h"
#include "app/onboarding/first_note.h"
#include "app/onboarding/welcome.h"
#include "app/panels/note_info_footer.h"
#include "app/panels/note_search_header.h"
#include "app/panels/plain_box.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/log.h"
#include "platform/login_items.h"
#include "platform/settings_store.h"
#include "store/note_store_container.h"
#include "viewkit/colors.h"
#include "viewkit/controlled_search_field.h"
#include "viewkit/vertical_divider.h"

#include <QApplication>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

ViewController::ViewController(const NotesWindowServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      storeAccess_(new NoteStoreAccess(services.store, this)),
      visualEffectView_(new PlainBox(viewkit::visualEffectFill())),
      verticalDivider_(new viewkit::VerticalDivider),
      welcomeView_(new Welcome),
      firstNoteView_(new FirstNote),
      noteSearchHeaderView_(new NoteSearchHeader),
      noteInfoFooter_(new NoteInfoFooter),
      currentContext_(services.store.newBackgroundContext()),
      release_(std::make_unique<BackgroundRelease>()) {
    // Read anew once the call that found the change has returned; the note
    // being edited stays open.
    storeAccess_->onStoreFileChanged = [this] {
        QTimer::singleShot(0, this, [this] {
            reloadNotesSelecting([kept = selectedId_](const std::vector<NotePtr>& notes) -> std::optional<QString> {
                for (const NotePtr& note : notes)
                    if (note->id == kept) return kept;
                return notes.empty() ? std::nullopt : notes.front()->id;
            });
        });
    };
    if (!services.storeNotice.empty()) storeAccess_->tell(QString::fromStdString(services.storeNotice));
    storeAccess_->takeUpKept(currentContext_);
    std::optional<std::vector<NotePtr>> notes = storeAccess_->fetch(*currentContext_, query_);
    if (notes) {
        notes_ = std::make_shared<std::vector<NotePtr>>(std::move(*notes));
    }
    if (!notes_->empty()) {
        selectedId_ = notes_->front()->id;
    }
    viewDidLoad();
    if (!notes) {
        reloadNotes(true);  // tried again until the store answers
    }
}

ViewController::~ViewController() {
    // Focus moves while widgets go; it must not reach a controller half gone.
    if (watchedSearchField_) {
        watchedSearchField_->removeEventFilter(this);
    }
    // The deletion history outlives any one window; its steps must not reach
    // a controller that is gone.
    sharedUndoManager().clear();
}

void ViewController::viewDidLoad() {
    noteListView_ = new NoteListView(*notes_, std::nullopt, [this](const QString& id) { selectNote(id); });
    noteListView_->onDeleteNote = [this](const QString& id) { deleteNote(id); };
    noteListView_->onPinNote = [this](const QString& id) { togglePin(id); };
    noteView_ = new NoteView(QString(), std::nullopt, [this](const QString& text) { noteTextDidChange(text); },
                             services_.syntaxHighlightingEnabled);
    setUpViews();
    setUpConstraints();
    refresh();
}

void ViewController::setSearchField(viewkit::SearchField* field) {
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
        prepareNextSearch();
    }
    return QWidget::eventFilter(watched, event);
}

void ViewController::prepareNextSearch() { storeAccess_->prepareFetch(*currentContext_); }

void ViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What the last session or the helper left for search is caught up
    // before the first search, not in it.
    catchUpWhenIdle();
    if (onDidAppear) {
        onDidAppear();
    }
}

OnboardingState ViewController::onboardingState() const { return readOnboardingState(services_.defaults); }

double ViewController::now() const { return services_.clock.wallMillisecondsSince1970(); }

NotePtr ViewController::findNote(const std::optional<QString>& id) const {
    for (const NotePtr& note : *notes_) {
        if (note->id == id) {
            return note;
        }
    }
    return nullptr;
}

std::vector<NotePtr>& ViewController::editNotes() {
    if (notes_.use_count() > 1) {
        notes_ = std::make_shared<std::vector<NotePtr>>(*notes_);
    }
    return *notes_;
}

void ViewController::reloadNotes(bool selectFirstNote, std::function<void()> done) {
    reloadNotesSelecting([selectFirstNote](const std::vector<NotePtr>& notes) {
        return selectFirstNote && !notes.empty() ? notes.front()->id : std::nullopt;
    });
    if (done) {
        done();
    }
}

void ViewController::reloadNotesSelecting(const ChooseSelection& choose) {
    // One context for the window's life: a fetch gives back the notes it
    // holds already, with what another process changed since read anew, so
    // a search keystroke makes no note objects for rows that did not change.
    std::optional<std::vector<NotePtr>> fetched = storeAccess_->fetch(*currentContext_, query_);
    if (!fetched) {
        // The list stays as it is until the store can be read.
        reloadLater_ = choose;
        if (!reloadRetry_) {
            reloadRetry_ = new QTimer(this);
            reloadRetry_->setSingleShot(true);
            reloadRetry_->setInterval(250);
            connect(reloadRetry_, &QTimer::timeout, this, [this] { reloadNotesSelecting(ChooseSelection(reloadLater_)); });
        }
        reloadRetry_->start();
        return;
    }
    if (reloadRetry_) {
        reloadRetry_->stop();
    }
    auto previousNotes = std::exchange(notes_, std::make_shared<std::vector<NotePtr>>(std::move(*fetched)));
    noteListView_->setNotes(notes_);
    // The list holds the new notes now; the previous list goes without
    // holding up the keystroke.
    release_->release(std::move(previousNotes));
    // What the previous list and notes read anew left free goes back to the
    // system once reloads pause.
    releaseMemorySoon();
    selectedId_ = choose(*notes_);
    refresh();
}

void ViewController::releaseMemorySoon() {
    if (!releaseMemory_) {
        releaseMemory_ = new QTimer(this);
        releaseMemory_->setSingleShot(true);
        releaseMemory_->setInterval(500);
        connect(releaseMemory_, &QTimer::timeout, this, [] { platform::releaseFreedMemory(); });
    }
    releaseMemory_->start();
}

void ViewController::reloadNotesSelectingNewest() {
    reloadNotesSelecting([](const std::vector<NotePtr>& notes) -> std::optional<QString> {
        // A note without a creation date is never the newest.
        const auto newer = [](const NotePtr& a, const NotePtr& b) {
            return a->createdAt.value_or(-INFINITY) < b->createdAt.value_or(-INFINITY);
        };
        const auto newest = std::max_element(notes.begin(), notes.end(), newer);
        if (newest == notes.end()) return std::nullopt;
        return (*newest)->id;
    });
}

void ViewController::refresh() {
    noteListView_->setNotes(notes_);
    noteListView_->setSelectedId(selectedId_);
    if (const NotePtr note = findNote(selectedId_)) {
        noteInfoFooter_->setTitleText(note->title.value_or(QString()));
        noteInfoFooter_->setSelectedLanguageIndex(languageIndex(note->language));
        noteView_->update(note->body, note->id, note->language.value_or(QStringLiteral("Plain Text")));
    }
    updateVisibleViews();
}

void ViewController::updateVisibleViews() {
    const OnboardingState state = onboardingState();
    const bool listHidden = state == OnboardingState::welcome || (notes_->empty() && query_.isEmpty());
    const bool editorHidden = !selectedId_ || listHidden || state == OnboardingState::firstNote;
    noteListView_->setHidden(listHidden);
    verticalDivider_->setHidden(listHidden);
    noteView_->setHidden(editorHidden);
    noteInfoFooter_->setHidden(editorHidden);
    noteSearchHeaderView_->setHidden(editorHidden || !noteSearchEnabled_);
    welcomeView_->setHidden(!listHidden);
    firstNoteView_->setHidden(state != OnboardingState::firstNote);
    noteViewTop_ = noteSearchHeaderView_->isHidden() ? 0 : 41;
    layoutContent();
}

void ViewController::setNoteSearchEnabled(bool enabled) {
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
    if (onboardingState() == OnboardingState::firstNote) {
        writeOnboardingState(services_.defaults, OnboardingState::done);
    }
    platform::printLine(("Selected " + id).toStdString());
    selectedId_ = id;
    refresh();
    // Opening a note may have let go of bodies read before.
    releaseMemorySoon();
}

void ViewController::clearQuery() {
    query_.clear();
    if (searchField_) {
        searchField_->setTextValue(QString());
    }
}

void ViewController::queryDidChange(const QString& text) {
    setNoteSearchEnabled(false);
    query_ = text;
    if (searchField_) {
        searchField_->setTextValue(text);
    }
    reloadNotes(true);
}

void ViewController::finishFirstNote() {
    writeOnboardingState(services_.defaults, OnboardingState::done);
    if (!notes_->empty()) {
        selectedId_ = notes_->front()->id;
    }
    refresh();
    // The button takes no focus; typing goes on in the note it reveals.
    focusContent();
}

void ViewController::focusContent() {
    if (!noteView_->isHidden()) {
        noteView_->grabFocus();
    } else if (!noteListView_->isHidden()) {
        noteListView_->tableView()->setFocus(Qt::OtherFocusReason);
    }
}

void ViewController::showWelcome() {
    writeOnboardingState(services_.defaults, OnboardingState::welcome);
    clearQuery();
    selectedId_.reset();
    refresh();
}

void ViewController::showFindBar() {
    setNoteSearchEnabled(true);
    if (noteSearchHeaderView_->window()) {
        noteSearchHeaderView_->searchTextInputView->setFocus(Qt::ShortcutFocusReason);
    }
}

void ViewController::findInNote(const QString& text) {
    noteSearchHeaderView_->setQueryText(text);
    noteView_->anchorSearchAndClearSelections();
    noteView_->findAndHighlight(noteSearchHeaderView_->queryText(), false, false);
}

void ViewController::submitFindQuery() { noteView_->findAndHighlight(noteSearchHeaderView_->queryText(), false, true); }

void ViewController::findInDirection(bool backwards) {
    noteView_->findAndHighlight(noteSearchHeaderView_->queryText(), backwards, false);
}

void ViewController::dismissFindBar() {
    setNoteSearchEnabled(false);
    noteView_->grabFocus();
}

void ViewController::endFooterEditing() {
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
}

void ViewController::setLoginItem(bool enabled) {
    const char* value = enabled ? "true" : "false";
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
