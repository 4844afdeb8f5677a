#pragma once
#include "app/notes/onboarding_state.h"
#include "store/codable_note.h"
#include "store/note.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BackgroundRelease;
class NoteContext;
class NoteStoreAccess;
class NoteStoreContainer;
class QTimer;
class QUndoStack;
namespace platform {
class Clock;
class UserDefaults;
}  // namespace platform

// The notes window's state and its rules, without a widget: the fetched
// notes, the selection, the search text and the onboarding step. Every
// change is written back into the store at once; once saves pause the
// store catches up. A deletion is a step of the deletion history, kept
// apart from the editor's text history. The view shows the state anew after
// each change (onChange).
class NotesModel final : public QObject {
public:
    NotesModel(NoteStoreContainer& store, platform::UserDefaults& defaults, platform::Clock& clock,
               const std::string& storeNotice = {}, QObject* parent = nullptr);
    ~NotesModel() override;

    // Called after each change of what is shown: the notes, their order,
    // the selection, the search or the onboarding step.
    std::function<void()> onChange;

    const std::vector<NotePtr>& notes() const { return *notes_; }
    // The same notes for a list to hold without a copy; it must not change
    // them. An edit copies them first while a list holds them.
    std::shared_ptr<const std::vector<NotePtr>> sharedNotes() const { return notes_; }
    const std::optional<QString>& selectedId() const { return selectedId_; }
    // The selected note; null when none is selected.
    NotePtr selectedNote() const { return findNote(selectedId_); }
    const QString& query() const { return query_; }
    // Kept from the settings' last reading: a note switch reads no file.
    OnboardingState onboardingState() const;
    // Reads the step again when it is next asked for, after the shell has
    // changed it in the settings itself.
    void rereadOnboardingState() { onboarding_.reset(); }
    NoteContext& currentContext() const { return *currentContext_; }
    // Every store call goes through it; its status tells of a store that
    // cannot be written.
    NoteStoreAccess& storeAccess() const { return *storeAccess_; }

    // Which parts of the window show: the welcome panel stands in for the
    // list until the first note, and while there is nothing to list and no
    // search; the first-note panel covers the editor until it is dismissed.
    struct Panels {
        bool list, editor, welcome, firstNote;
        bool operator==(const Panels&) const = default;
    };
    Panels panels() const;

    // Fetching. A fetch the store cannot answer yet leaves the list as it
    // is and is tried again shortly.
    void reload(bool selectFirstNote);
    // The same, the list (of the search shown) made a part per turn of the
    // event loop and shown at once when it is whole: for a store that has
    // just grown by many notes. A whole reload, a search or a note the user
    // selects meanwhile comes first: the user's selection stays.
    void reloadInParts(bool selectFirstNote);
    bool reloadingInParts() const { return bool(reloadInParts_); }
    // Notes listed (or read ahead) per part; fewer make a short list take
    // several (tests).
    void setRowsPerPart(size_t rows) { rowsPerPart_ = preparedRowsPerPart_ = rows; }
    // After a capture: selects the newest note by createdAt, which a pinned
    // note at the top of the list must not displace. While the user is in
    // one of the note's own fields (noteHasKeyboard), the note there stays
    // selected and the new one only shows in the list, however long typing
    // pauses.
    void reloadSelectingNewest();
    // Whether the editor, the title field, the language picker or the find
    // bar has the keyboard in the active window; none: never.
    std::function<bool()> noteHasKeyboard;
    // The notes of a search (empty: all); the first match is selected.
    void search(const QString& text);
    void select(const QString& id);

    // Edits, saved at once. An edited note moves to the top of its group
    // (pinned or not); a language keeps its place.
    void createNote(const QString& body);
    void editBody(const QString& text);
    void setTitle(const QString& text);
    void setLanguage(qint64 index);
    // False when there is no such note or it is now unpinned.
    bool togglePin(const QString& id);
    // Deletes a listed note as an undoable step; nothing for another.
    void deleteNote(const std::optional<QString>& id);

    // Onboarding.
    void finishFirstNote();
    void showWelcome();
    // An import left notes of its file in the store: the welcome panel
    // gives way to the list, which shows them.
    void leaveWelcome();

    // The deletion history of the process; any edit empties it.
    static QUndoStack& deletionHistory();

    // Saves the current context (only `edited` when given: an edit saves
    // what it changed) and, once saves pause, lets the store catch up.
    void save(const NotePtr& edited = nullptr);
    // Once nothing has been saved for a moment: folds what waits for search
    // (edits here, captures of the helper), empties the store's log and
    // reads ahead for the next search.
    void catchUpWhenIdle();
    // While an export or import runs, its saves are no pause: the log an
    // import fills is copied on the store's own thread once it ends.
    void setExchangeRunning(bool running) { exchangeRunning_ = running; }
    // Reads ahead what the next search would read first after a change of
    // the store (the new order, changed texts), while the user is not
    // waiting for it: a part per turn of the event loop.
    void prepareNextSearch();
    bool preparingNextSearch() const { return preparingNextSearch_; }
    // Hands freed memory back to the system once actions pause.
    void releaseMemorySoon();

private:
    using ChooseSelection = std::function<std::optional<QString>(const std::vector<NotePtr>&)>;
    struct DeletedNote {
        CodableNote note;
        bool pinned = false;
    };
    friend class DeleteNoteCommand;

    void reloadSelecting(const ChooseSelection& choose);
    // Shows what a fetch listed, the selection chosen among it.
    void showFetched(std::vector<NotePtr>&& fetched, const ChooseSelection& choose);
    void reloadPart(int turn);
    // After another file took the store's place: read in parts, the
    // selected note kept.
    void relistKeepingSelection();
    // The list a repair held up, read once the order is read ahead, a
    // slice per turn from `turn`.
    void relistAfterRepair(int turn);
    void changed();
    void insertNote(const QString& body, OnboardingState priorState);
    void removeNote(const QString& id, bool wasSelected);
    void restoreNote(const DeletedNote& payload, size_t index, bool wasSelected);
    NotePtr findNote(const std::optional<QString>& id) const;
    // The notes to change in place: a copy first while a list holds them.
    std::vector<NotePtr>& editNotes();
    // Lists `note` at `at`, copying the list first while one holds it.
    void insertListed(size_t at, const NotePtr& note);
    bool storeHoldsNote(const QString& id);
    size_t groupTopIndex(const Note& note) const;
    void moveToGroupTop(const NotePtr& note);
    double now() const;
    // Stores the step and keeps it.
    void setOnboardingState(OnboardingState state);

    platform::UserDefaults& defaults_;
    mutable std::optional<OnboardingState> onboarding_;
    platform::Clock& clock_;
    NoteStoreAccess* storeAccess_;
    std::shared_ptr<NoteContext> currentContext_;
    std::shared_ptr<std::vector<NotePtr>> notes_ = std::make_shared<std::vector<NotePtr>>();
    std::optional<QString> selectedId_;
    QString query_;
    // A reload the store could not answer yet, tried again shortly.
    ChooseSelection reloadLater_;
    QTimer* reloadRetry_ = nullptr;
    // The selection of a reload done in parts, while it runs.
    ChooseSelection reloadInParts_;
    size_t rowsPerPart_ = 16384;  // a few milliseconds of notes held, or a slice of the order
    QTimer* idleCheckpoint_ = nullptr;
    bool exchangeRunning_ = false;
    void prepareNextSearchPart(int turn);
    bool preparingNextSearch_ = false;
    size_t preparedRowsPerPart_ = 1000;  // texts read ahead, with a slice of the order 16 times as long
    QTimer* releaseMemory_ = nullptr;
    // Lets go of the previous fetch's notes off the main thread.
    std::unique_ptr<BackgroundRelease> release_;
};
