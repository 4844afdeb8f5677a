#pragma once
#include "app/notes/notes_window_services.h"
#include "app/notes/onboarding_state.h"
#include "store/codable_note.h"
#include "store/note.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundRelease;
class FirstNote;
class NoteContext;
class NoteInfoFooter;
class NoteListView;
class NoteSearchHeader;
class NoteStoreAccess;
class NotesExchangeRun;
class NoteView;
class QTimer;
class QUndoStack;
class QVariantAnimation;
class Welcome;
namespace viewkit {
class Component;
class LayoutConstraint;
class SearchField;
class VerticalDivider;
}  // namespace viewkit

// The notes window's content: the note list, the editor, the find bar, the
// footer and the onboarding panels. It holds the fetched notes, the
// selection and the search text, writes every edit back into the store at
// once, and answers the notes menu.
class ViewController final : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(const NotesWindowServices& services, QWidget* parent = nullptr);
    ~ViewController() override;

    // Called each time the view has come on screen.
    std::function<void()> onDidAppear;
    // Called as an export or import goes on; exchangeProgress() tells how far.
    std::function<void()> onExchangeProgress;
    // "Exporting notes: 12,000 of 100,000" once the work has run a second;
    // empty otherwise.
    QString exchangeProgress() const;
    bool exchangeRunning() const;

    // The toolbar's search field; its text is the search query.
    void setSearchField(viewkit::SearchField* field);

    void reloadNotes(bool selectFirstNote, std::function<void()> done = {});
    // After a capture: selects the newest note by createdAt, which a pinned
    // note at the top of the list must not displace.
    void reloadNotesSelectingNewest();
    void refresh();
    // Keyboard focus to the editor when it shows, else to the list.
    void focusContent();

    void setUseTabs(bool useTabs);
    void setTabWidth(int tabWidth);

    // Menu actions. Each checks again that it may run, since shortcuts fire
    // without the menu being opened.
    enum class Action {
        addNote, newFromClipboard, deleteNote, undo, redo, showWelcomeView, showFindHeader,
        findNext, findPrevious, toggleNoteList, exportToCSV, exportToJSON, importFromJSON,
    };
    bool validate(Action action) const;
    void perform(Action action);
    // "Undo Delete Note" and the like; empty when the editor's history serves.
    QString undoActionName() const;
    QString redoActionName() const;

    // State, for the window and for tests.
    const std::vector<NotePtr>& notes() const { return *notes_; }
    const std::optional<QString>& selectedId() const { return selectedId_; }
    const QString& query() const { return query_; }
    bool noteSearchEnabled() const { return noteSearchEnabled_; }
    NoteContext& currentContext() const { return *currentContext_; }
    // Every store call goes through it; its status tells of a store that
    // cannot be written.
    NoteStoreAccess& storeAccess() const { return *storeAccess_; }
    NoteListView* noteListView() const { return noteListView_; }
    NoteView* noteView() const { return noteView_; }
    NoteSearchHeader* noteSearchHeaderView() const { return noteSearchHeaderView_; }
    NoteInfoFooter* noteInfoFooter() const { return noteInfoFooter_; }
    Welcome* welcomeView() const { return welcomeView_; }
    FirstNote* firstNoteView() const { return firstNoteView_; }
    viewkit::VerticalDivider* verticalDivider() const { return verticalDivider_; }
    bool isNoteListVisible() const;

    // Handlers of the children's callbacks, reachable for tests.
    void selectNote(const QString& id);
    void queryDidChange(const QString& text);
    void createNote(const QString& body);
    void noteTextDidChange(const QString& text);
    void changeTitle(const QString& text);
    void changeLanguage(qint64 index);
    void togglePin(const QString& id);
    void deleteNote(const std::optional<QString>& id);
    void finishFirstNote();
    void showWelcome();
    void showFindBar();
    void findInNote(const QString& text);
    void submitFindQuery();
    void findInDirection(bool backwards);
    void dismissFindBar();
    void endFooterEditing();
    void setLoginItem(bool enabled);
    void toggleNoteListAnimated();

    // The deletion history of the process.
    static QUndoStack& sharedUndoManager();

    // Used by the deletion commands.
    struct DeletedNote {
        CodableNote note;
        bool pinned = false;
    };
    void removeNote(const QString& id, bool wasSelected);
    void restoreNote(const DeletedNote& payload, size_t index, bool wasSelected);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using ChooseSelection = std::function<std::optional<QString>(const std::vector<NotePtr>&)>;
    void reloadNotesSelecting(const ChooseSelection& choose);
    void viewDidLoad();
    void setUpViews();
    void setUpConstraints();
    void updateVisibleViews();
    void setNoteSearchEnabled(bool enabled);
    void insertNote(const QString& body, OnboardingState priorState);
    void performUndoOrRedo(bool undo);
    void clearQuery();
    void layoutContent();
    void exportNotes(bool json);
    void importNotes();
    // Saves the current context (only `edited` when given: an edit saves
    // what it changed) and, once saves pause, lets the store catch up.
    void saveChanges(const NotePtr& edited = nullptr);
    // Once nothing has been saved for a moment: folds what waits for search
    // (edits here, captures of the helper), empties the store's log and
    // reads ahead for the next search.
    void catchUpWhenIdle();
    // Hands freed memory back to the system once actions pause.
    void releaseMemorySoon();
    // Reads ahead what the next search would read first after a change of
    // the store (the new order, changed texts), while the user is not
    // waiting for it.
    void prepareNextSearch();
    NotePtr findNote(const std::optional<QString>& id) const;
    // The notes to change in place: a copy first while the list shows them.
    std::vector<NotePtr>& editNotes();
    bool storeHoldsNote(const QString& id);
    size_t groupTopIndex(const Note& note) const;
    void moveToGroupTop(const NotePtr& note);
    OnboardingState onboardingState() const;
    double now() const;

    NotesWindowServices services_;
    NoteStoreAccess* storeAccess_;
    // A reload the store could not answer yet, tried again shortly.
    ChooseSelection reloadLater_;
    QTimer* reloadRetry_ = nullptr;
    bool noteSearchEnabled_ = false;
    // Shared with the note list, which reads it, never changes it.
    std::shared_ptr<std::vector<NotePtr>> notes_ = std::make_shared<std::vector<NotePtr>>();
    std::optional<QString> selectedId_;
    QString query_;
    viewkit::Component* visualEffectView_;
    NoteListView* noteListView_ = nullptr;
    NoteView* noteView_ = nullptr;
    viewkit::VerticalDivider* verticalDivider_;
    Welcome* welcomeView_;
    FirstNote* firstNoteView_;
    NoteSearchHeader* noteSearchHeaderView_;
    NoteInfoFooter* noteInfoFooter_;
    int noteViewTop_ = 41;
    int noteListWidth_ = 300;
    QVariantAnimation* listAnimation_ = nullptr;
    std::shared_ptr<NoteContext> currentContext_;
    viewkit::SearchField* searchField_ = nullptr;
    QPointer<QObject> watchedSearchField_;  // its focus is watched until this goes
    QTimer* idleCheckpoint_ = nullptr;
    QTimer* releaseMemory_ = nullptr;
    // The export or import under way, one at a time.
    QPointer<NotesExchangeRun> exchange_;
    // Lets go of the previous fetch's notes off the main thread.
    std::unique_ptr<BackgroundRelease> release_;

    friend class NotesContentLayout;
};
