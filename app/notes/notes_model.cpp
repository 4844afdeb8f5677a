#include "app/notes/notes_model.h"

#include "app/notes/background_release.h"
#include "app/notes/note_store_access.h"
#include "app/notes/store_file_watcher.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "store/note_store_container.h"

#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

namespace {

// A single-shot timer on `owner` that fires `ms` after it was last started.
template <class Fire>
QTimer* restartingTimer(QObject* owner, int ms, Fire fire) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(fire));
    return timer;
}

}  // namespace

NotesModel::NotesModel(NoteStoreContainer& store, platform::UserDefaults& defaults, platform::Clock& clock,
                       const std::string& storeNotice, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      clock_(clock),
      storeAccess_(new NoteStoreAccess(store, this)),
      currentContext_(store.newBackgroundContext()),
      release_(std::make_unique<BackgroundRelease>()) {
    // Read anew once the call that found the change has returned; the note
    // being edited stays open.
    storeAccess_->onStoreFileChanged = [this] { QTimer::singleShot(0, this, [this] { relistKeepingSelection(); }); };
    storeAccess_->fileWatcher().noteBeingEdited = [this] { return selectedNote(); };
    // A list that waited for the store to be mended is read at once.
    storeAccess_->onRepaired = [this] {
        if (!reloadRetry_ || !reloadRetry_->isActive()) return;
        reloadRetry_->stop();
        relistAfterRepair(0);
    };
    if (!storeNotice.empty()) storeAccess_->tell(QString::fromStdString(storeNotice));
    storeAccess_->takeUpKept(currentContext_);
    std::optional<std::vector<NotePtr>> notes = storeAccess_->fetch(*currentContext_, query_);
    if (notes) {
        notes_ = std::make_shared<std::vector<NotePtr>>(std::move(*notes));
    }
    if (!notes_->empty()) {
        selectedId_ = notes_->front()->id;
    }
    if (!notes) {
        reload(true);  // tried again until the store answers
    }
}

NotesModel::~NotesModel() {
    // The deletion history outlives any one window; its steps must not reach
    // a model that is gone.
    deletionHistory().clear();
}

void NotesModel::changed() {
    if (onChange) {
        onChange();
    }
}

OnboardingState NotesModel::onboardingState() const {
    if (!onboarding_) onboarding_ = readOnboardingState(defaults_);
    return *onboarding_;
}

void NotesModel::setOnboardingState(OnboardingState state) {
    writeOnboardingState(defaults_, state);
    onboarding_ = state;
}

double NotesModel::now() const { return clock_.wallMillisecondsSince1970(); }

NotesModel::Panels NotesModel::panels() const {
    const OnboardingState state = onboardingState();
    const bool listHidden = state == OnboardingState::welcome || (notes_->empty() && query_.isEmpty());
    const bool editorHidden = !selectedId_ || listHidden || state == OnboardingState::firstNote;
    return {!listHidden, !editorHidden, listHidden, state == OnboardingState::firstNote};
}

NotePtr NotesModel::findNote(const std::optional<QString>& id) const {
    for (const NotePtr& note : *notes_) {
        if (note->id == id) {
            return note;
        }
    }
    return nullptr;
}

std::vector<NotePtr>& NotesModel::editNotes() {
    if (notes_.use_count() > 1) {
        notes_ = std::make_shared<std::vector<NotePtr>>(*notes_);
    }
    return *notes_;
}

void NotesModel::reload(bool selectFirstNote) {
    reloadSelecting([selectFirstNote](const std::vector<NotePtr>& notes) {
        return selectFirstNote && !notes.empty() ? notes.front()->id : std::nullopt;
    });
}

void NotesModel::reloadSelecting(const ChooseSelection& choose) {
    reloadInParts_ = nullptr;  // this reload is the newer
    // One context for the window's life: a fetch gives back the notes it
    // holds already, with what another process changed since read anew, so
    // a search keystroke makes no note objects for rows that did not change.
    std::optional<std::vector<NotePtr>> fetched = storeAccess_->fetch(*currentContext_, query_);
    if (!fetched) {
        // The list stays as it is until the store can be read; damage that
        // could not be mended is told, and read again at the next search.
        if (!storeAccess_->damaged().isEmpty()) return;
        reloadLater_ = choose;
        if (!reloadRetry_) {
            reloadRetry_ = restartingTimer(this, 250, [this] { reloadSelecting(ChooseSelection(reloadLater_)); });
        }
        reloadRetry_->start();
        return;
    }
    if (reloadRetry_) {
        reloadRetry_->stop();
    }
    reloadLater_ = nullptr;
    showFetched(std::move(*fetched), choose);
}

void NotesModel::showFetched(std::vector<NotePtr>&& fetched, const ChooseSelection& choose) {
    reloadInParts_ = nullptr;  // what it would show is shown now
    auto previousNotes = std::exchange(notes_, std::make_shared<std::vector<NotePtr>>(std::move(fetched)));
    selectedId_ = choose(*notes_);
    changed();
    // The view holds the new notes now; the previous list goes without
    // holding up the keystroke.
    release_->release(std::move(previousNotes));
    // What the previous list and notes read anew left free goes back to the
    // system once reloads pause.
    releaseMemorySoon();
}

void NotesModel::reloadInParts(bool selectFirstNote) {
    // A note the user picks while the parts are made stays selected.
    reloadInParts_ = [selectFirstNote, before = selectedId_, this](const std::vector<NotePtr>& notes) -> std::optional<QString> {
        if (selectedId_ != before)
            for (const NotePtr& note : notes)
                if (note->id == selectedId_) return selectedId_;
        return selectFirstNote && !notes.empty() ? notes.front()->id : std::nullopt;
    };
    reloadPart(0);
}

void NotesModel::relistKeepingSelection() {
    // The note selected when the list is shown stays so (the user may be
    // typing in it, also while the parts are made); one gone gives way to
    // the first.
    ChooseSelection keep = [this](const std::vector<NotePtr>& notes) -> std::optional<QString> {
        for (const NotePtr& note : notes)
            if (note->id == selectedId_) return selectedId_;
        return notes.empty() ? std::nullopt : std::optional<QString>(notes.front()->id);
    };
    reloadInParts_ = std::move(keep);
    reloadPart(0);
}

void NotesModel::reloadPart(int turn) {
    // A file that keeps changing under the parts is listed in one go, as
    // any other reload; typing here does not change it under them. A search
    // is read in parts too, its matches shown once they are all listed.
    constexpr int kMostTurns = 256;
    QTimer::singleShot(0, this, [this, turn] {
        if (!reloadInParts_) return;  // listed meanwhile
        const std::optional<bool> done = storeAccess_->fetchPart(*currentContext_, rowsPerPart_, query_);
        if (done && !*done && turn < kMostTurns) {
            reloadPart(turn + 1);
            return;
        }
        const ChooseSelection choose = std::move(reloadInParts_);
        if (done && *done)
            showFetched(currentContext_->takeListed(), choose);
        else
            reloadSelecting(choose);  // tells what keeps the store from being read, and tries again
    });
}

void NotesModel::relistAfterRepair(int turn) {
    // The order the repair moved on is walked a slice per turn first, so
    // that the turn of the list (with a search's scan) does not hold the
    // window with it. A file that keeps changing meanwhile is left to the
    // fetch's own walk.
    constexpr int kMostTurns = 64;
    constexpr size_t kOrderRowsPerTurn = 16384;  // a few tens of milliseconds
    QTimer::singleShot(0, this, [this, turn] {
        if (!reloadLater_) return;  // read meanwhile
        if (turn < kMostTurns && !storeAccess_->prepareOrderPart(*currentContext_, kOrderRowsPerTurn)) {
            relistAfterRepair(turn + 1);
            return;
        }
        reloadRetry_->start(0);
    });
}

void NotesModel::releaseMemorySoon() {
    if (!releaseMemory_) {
        // Off this thread: after a step over a large store, walking the
        // heap's free blocks alone would hold the window.
        releaseMemory_ = restartingTimer(this, 500, [this] { release_->giveBackFreedMemory(); });
    }
    releaseMemory_->start();
}

void NotesModel::reloadSelectingNewest() {
    if (noteHasKeyboard && noteHasKeyboard()) {
        // The user is typing, or about to, in the note shown (its text,
        // title, language or find bar): moving the selection would send the
        // next keys into a note they did not pick.
        reloadSelecting([kept = selectedId_](const std::vector<NotePtr>& notes) -> std::optional<QString> {
            for (const NotePtr& note : notes)
                if (note->id == kept) return kept;
            return notes.empty() ? std::nullopt : std::optional<QString>(notes.front()->id);
        });
        return;
    }
    reloadSelecting([](const std::vector<NotePtr>& notes) -> std::optional<QString> {
        // A note without a creation date is never the newest.
        const auto newer = [](const NotePtr& a, const NotePtr& b) {
            return a->createdAt.value_or(-INFINITY) < b->createdAt.value_or(-INFINITY);
        };
        const auto newest = std::max_element(notes.begin(), notes.end(), newer);
        if (newest == notes.end()) return std::nullopt;
        return (*newest)->id;
    });
}

void NotesModel::search(const QString& text) {
    query_ = text;
    reload(true);
}

void NotesModel::select(const QString& id) {
    if (onboardingState() == OnboardingState::firstNote) {
        setOnboardingState(OnboardingState::done);
    }
    platform::printLine(("Selected " + id).toStdString());
    selectedId_ = id;
    changed();
    // Opening a note may have let go of bodies read before.
    releaseMemorySoon();
}

void NotesModel::finishFirstNote() {
    setOnboardingState(OnboardingState::done);
    if (!notes_->empty()) {
        selectedId_ = notes_->front()->id;
    }
    changed();
}

void NotesModel::leaveWelcome() {
    if (onboardingState() == OnboardingState::welcome) setOnboardingState(OnboardingState::done);
}

void NotesModel::showWelcome() {
    setOnboardingState(OnboardingState::welcome);
    query_.clear();
    selectedId_.reset();
    changed();
}

void NotesModel::save(const NotePtr& edited) {
    storeAccess_->save(currentContext_, edited);
    catchUpWhenIdle();
}

void NotesModel::catchUpWhenIdle() {
    if (!idleCheckpoint_) {
        // A pause long enough to be the end of a burst of typing.
        idleCheckpoint_ = restartingTimer(this, 2000, [this] {
            if (exchangeRunning_) {
                idleCheckpoint_->start();
                return;
            }
            // Read ahead once the log started anew: that commit is a change
            // of the file too.
            storeAccess_->catchUpWhenIdle([this] { prepareNextSearch(); });
        });
    }
    idleCheckpoint_->start();
}

void NotesModel::prepareNextSearch() {
    if (preparingNextSearch_) return;  // the parts begun go on
    preparingNextSearch_ = true;
    prepareNextSearchPart(0);
}

void NotesModel::prepareNextSearchPart(int turn) {
    // The order of a large store is tens of milliseconds to walk: one
    // pause in typing would hold the window that long. What is left after
    // the last turn is read by the next search itself; an import or a list
    // read in parts reads ahead for itself.
    constexpr int kMostTurns = 256;
    const bool givenWay = exchangeRunning_ || reloadInParts_;
    if (!givenWay && turn < kMostTurns && !storeAccess_->prepareFetchPart(*currentContext_, preparedRowsPerPart_)) {
        QTimer::singleShot(0, this, [this, turn] { prepareNextSearchPart(turn + 1); });
        return;
    }
    preparingNextSearch_ = false;
}
