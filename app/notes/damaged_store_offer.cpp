/*
 * Decides at start-up whether the note store can be listed, and rescues what it can when it
 * cannot. notesCanBeListed() first tries the plain reading; on damage, a damage mark or an
 * unfinished repair it has the derived tables checked and remade behind a box, then tries again.
 * offerDamagedStoreRescue() puts the choice to the user and, if told to, moves the readable notes
 * to a new store at the same path. Errors travel through the StoreError pointer, and a quit during
 * the check through the quit flag.
 */
#include "app/notes/damaged_store_offer.h"

#include "app/notes/work_behind_box.h"
#include "platform/alerts.h"
#include "platform/log.h"
#include "store/damage_mark.h"
#include "store/damaged_store_rescue.h"
#include "store/note_context.h"
#include "store/store_fault.h"

#include <atomic>
#include <vector>

namespace {

// Quit, which changes nothing, comes first: Escape and closing the alert
// pick it, as does a quit signal that ends the alert.
constexpr int kKeepAside = 1;

std::string notes(int count) { return std::to_string(count) + (count == 1 ? " note" : " notes"); }

// What the start-up check does off the event loop's thread.
struct StartCheck {
    std::vector<std::string> remade;  // derived tables made again
    bool whole = true;                // the notes' own tables read whole (asked only after damage was marked)
    StoreError failure;
};

// The checks read every page of the tables, the copy after a remake the
// whole file: seconds on a large store, while a box answers.
StartCheck checkWhileTelling(const std::string& path, bool checkNotes, bool* quit) {
    StartCheck check;
    // The work writes into check, a local of this function, so this relies on workBehindBox()
    // returning only once the work has ended.
    workBehindBox(
        [&](const std::atomic<bool>& stop) {
            check.remade = NoteStoreContainer::remakeDamagedDerivedDataAt(path, &check.failure, &stop);
            // The notes' own tables are read after the remake, and not at all once a stop is asked
            // for; whole then keeps its initial true, so callers must look at quit before they
            // trust it.
            if (checkNotes && !stop) check.whole = notesReadWholeAt(path, &check.failure, &stop);
        },
        (checkNotes ? QStringLiteral("The note store was found damaged when Quillarium last ran: it is checked, "
                                     "and the search copies of the notes made again where they are damaged. "
                                     "With many notes this takes a while.\n\n%1")
                    : QStringLiteral("Part of the note store is damaged: the search copies of the notes are "
                                     "checked and made again from the notes. With many notes this takes a "
                                     "while.\n\n%1"))
            .arg(QString::fromStdString(path)),
        quit);
    if (!check.failure.description.empty() && !*quit)
        platform::logWarning("The damaged note store could not be mended: " + check.failure.description);
    return check;
}

// Reads the order as the window's first fetch would, which then reads
// nothing again; folds what waits for search only once the notes list.
bool listsAndFolds(NoteStoreContainer& store, StoreError* error) {
    // prepareList() must succeed before prepareFetch() runs: a failure of the first leaves its
    // error for the caller.
    const std::shared_ptr<NoteContext> context = store.newBackgroundContext();
    return context->prepareList(error) && context->prepareFetch(error);
}

// True lets the start go on, even with an error that is not damage; false means either that the
// user quit, which the caller reads from quit, or that the store needs a rescue.
bool canBeListed(NoteStoreContainer& store, StoreError* error, bool* quit) {
    const bool marked = damageMarked(store.path());
    // A marked store or one with an unfinished repair skips the quick attempt: a listing that
    // succeeds does not show that every page reads well.
    if (!marked && !store.repairLeftUnfinished() && listsAndFolds(store, error)) return true;
    if (!error->description.empty() && !isDamage(*error)) return true;  // the window tells and waits out the rest
    if (error->fault == StoreFault::NotADatabase) return false;          // no table to remake
    if (marked)
        platform::logWarning("The note store " + store.path() + " was found damaged when Quillarium last ran; it is "
                             "checked.");
    else if (!error->description.empty())
        platform::logWarning("The note store " + store.path() + " could not be listed (" + error->description +
                             "); data made from the notes is checked and made again.");
    const StartCheck check = checkWhileTelling(store.path(), marked, quit);
    if (*quit) return false;
    if (!check.remade.empty()) {
        std::string names;
        for (const std::string& name : check.remade) names += (names.empty() ? "" : ", ") + name;
        platform::logWarning("The note store " + store.path() + " was damaged in data made from the notes (" + names +
                             "); it was made again from the notes.");
        // The tables were remade through the path, not through this open store, so it has to be
        // told.
        store.derivedDataRemade();
    }
    if (!check.whole) {
        *error = check.failure;
        // Returns before the mark is cleared, so the next start checks the notes again.
        return false;
    }
    if (marked) clearDamageMark(store.path());
    *error = StoreError();
    // Listing is tried once more on the mended tables; only damage fails the store now, any other
    // error lets the start go on.
    return listsAndFolds(store, error) || !isDamage(*error);
}

}  // namespace

// On false the caller has to tell a quit from damage by the quit flag, since the error may be
// empty after a quit.
bool notesCanBeListed(NoteStoreContainer& store, StoreError* error, bool* quit) {
    if (canBeListed(store, error, quit)) return true;
    // Kept as it is for the user's word.
    if (!*quit) store.leaveFileAsItIs();
    return false;
}

// Returns the new store, or null when the user quits or the rescue fails; notice is written only
// along with a store.
std::unique_ptr<NoteStoreContainer> offerDamagedStoreRescue(const std::string& path, const StoreError& damage,
                                                            platform::Alerts& alerts, std::string* notice) {
    platform::logWarning("The note store " + path + " is damaged: " + damage.description + " " + damage.userInfo);
    platform::AlertRequest offer;
    offer.message = "The note store is damaged";
    offer.informativeText =
        "The notes in " + path + " cannot all be read: the file is damaged.\n\nQuillarium can keep the damaged file aside, "
        "next to it under a new name, and start a new note store with every note that can still be read from it. "
        "The damaged file is not deleted or changed.\n\nQuit leaves the file as it is, for example to copy it "
        "first; Quillarium asks again at its next start.";
    offer.buttons = {"Quit", "Keep It Aside and Start a New Store"};
    offer.warning = true;
    // run() answers with a position in buttons, so kKeepAside has to match the second entry; any
    // other answer counts as Quit.
    if (alerts.run(offer) != kKeepAside) {
        platform::logInfo("The damaged note store was left as it is, at the user's word; Quillarium quits.");
        return nullptr;
    }
    StoreError error;
    const std::optional<StoreRescue> rescue = rescueDamagedStore(path, &error);
    // The new store is opened at the old path, and only after a rescue that succeeded; error tells
    // which of the two steps failed.
    std::unique_ptr<NoteStoreContainer> store = rescue ? NoteStoreContainer::open(path, &error) : nullptr;
    if (!store) {
        platform::logWarning("The damaged note store could not be kept aside: " + error.description);
        platform::AlertRequest failed;
        failed.message = "The damaged note store could not be kept aside";
        failed.informativeText = error.description + "\n\nMove " + path +
                                 " elsewhere yourself and keep it; Quillarium then starts with a new note store.";
        failed.buttons = {"Quit"};
        failed.warning = true;
        alerts.run(failed);
        return nullptr;
    }
    // The mark goes by the path, which now holds the new store; left in place, it would have that
    // one checked as damaged at the next start.
    clearDamageMark(path);
    // With 12 moved, 1 unreadable and 2 unsaved, the notice says "with the 12 notes that could be
    // read" and, in brackets, "1 note could not be read; 2 notes could be read but not saved in
    // the new one", followed by the reason. Counts of zero leave their part out.
    const std::string read = rescue->moved ? "with the " + notes(rescue->moved) + " that could be read"
                                           : std::string("but no note could be read from the damaged one");
    std::string lost = rescue->unreadable ? notes(rescue->unreadable) + " could not be read" : std::string();
    if (rescue->unsaved)
        lost += (lost.empty() ? "" : "; ") + notes(rescue->unsaved) + " could be read but not saved in the new one (" +
                rescue->unsavedWhy + ")";
    *notice = "The note store was damaged: a new one was started " + read + (lost.empty() ? "" : " (" + lost + ")") +
              ". The damaged file is kept as " + rescue->keptAt + ".";
    platform::logWarning(*notice);
    return store;
}
