#pragma once
#include "app/notes/notes_window_services.h"
#include "viewkit/component.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class FirstNote;
class NoteInfoFooter;
class NoteListView;
class NoteSearchHeader;
class NoteStoreAccess;
class NotesModel;
class NotesExchangeRun;
class NoteView;
class QVariantAnimation;
class Welcome;
namespace viewkit {
class SearchField;
class VerticalDivider;
}  // namespace viewkit

// The notes window's content: the note list, the editor, the find bar, the
// footer and the onboarding panels, showing a NotesModel. It hands what the
// user does in them to the model, does what only the widgets can (focus,
// scrolling, the editor's find and text history), and answers the notes
// menu. A view-kit component: its children are made, then setUpViews(),
// setUpConstraints() and update(); update() shows the model anew after each
// of its changes.
class ViewController final : public viewkit::Component {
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
    // An import counts until the list shows what it stored.
    bool exchangeRunning() const;

    // The toolbar's search field; its text is the search query.
    void setSearchField(viewkit::SearchField* field);

    void reloadNotes(bool selectFirstNote);
    // After a capture: selects the newest note by createdAt, which a pinned
    // note at the top of the list must not displace; while one of the
    // note's own fields has the keyboard in the active window the capture is
    // only listed.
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

    // What is shown: the notes, the selection, the search.
    NotesModel& model() const { return *model_; }
    // Every store call goes through it; its status tells of a store that
    // cannot be written.
    NoteStoreAccess& storeAccess() const;
    bool noteSearchEnabled() const { return noteSearchEnabled_; }
    NoteListView* noteListView() const { return noteListView_; }
    NoteView* noteView() const { return noteView_; }
    NoteSearchHeader* noteSearchHeaderView() const { return noteSearchHeaderView_; }
    NoteInfoFooter* noteInfoFooter() const { return noteInfoFooter_; }
    Welcome* welcomeView() const { return welcomeView_; }
    FirstNote* firstNoteView() const { return firstNoteView_; }
    viewkit::VerticalDivider* verticalDivider() const { return verticalDivider_; }
    bool isNoteListVisible() const;

protected:
    void setUpViews() override;
    void setUpConstraints() override;
    void update() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Handlers of the children's callbacks.
    void selectNote(const QString& id);
    void queryDidChange(const QString& text);
    void createNote(const QString& body);
    void changeTitle(const QString& text);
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

    void updateVisibleViews();
    void setNoteSearchEnabled(bool enabled);
    void setSearchText(const QString& text);
    void performUndoOrRedo(bool undo);
    void layoutContent();
    void exportNotes(bool json);
    void importNotes();
    // Shared by export and import: the run is the window's one run, and the
    // model holds its idle catch-up while it goes.
    void beginExchange(NotesExchangeRun* run);
    void endExchange();

    NotesWindowServices services_;
    NotesModel* model_;
    bool noteSearchEnabled_ = false;
    viewkit::Component* visualEffectView_;
    NoteListView* noteListView_;
    NoteView* noteView_;
    viewkit::VerticalDivider* verticalDivider_;
    Welcome* welcomeView_;
    FirstNote* firstNoteView_;
    NoteSearchHeader* noteSearchHeaderView_;
    NoteInfoFooter* noteInfoFooter_;
    int noteViewTop_ = 41;
    int noteListWidth_ = 300;
    QVariantAnimation* listAnimation_ = nullptr;
    viewkit::SearchField* searchField_ = nullptr;
    QPointer<QObject> watchedSearchField_;  // its focus is watched until this goes
    // The export or import under way, one at a time.
    QPointer<NotesExchangeRun> exchange_;
};
