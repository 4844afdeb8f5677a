#include "app/notes/damaged_store_offer.h"

#include "platform/alerts.h"
#include "platform/log.h"
#include "store/damaged_store_rescue.h"
#include "store/store_fault.h"

namespace {

// Quit, which changes nothing, comes first: Escape and closing the alert
// pick it, as does a quit signal that ends the alert.
constexpr int kKeepAside = 1;

std::string notes(int count) { return std::to_string(count) + (count == 1 ? " note" : " notes"); }

}  // namespace

// Reads ahead as the window's first fetch would, which then reads nothing
// again.
bool notesCanBeListed(NoteStoreContainer& store, StoreError* error) {
    if (store.newBackgroundContext()->prepareFetch(error)) return true;
    if (!isDamage(*error)) return true;  // the window tells and waits out the rest
    StoreError failure;
    if (store.remakeDamagedDerivedData(&failure).empty()) return false;
    *error = StoreError();
    return store.newBackgroundContext()->prepareFetch(error) || !isDamage(*error);
}

std::unique_ptr<NoteStoreContainer> offerDamagedStoreRescue(const std::string& path, const StoreError& damage,
                                                            platform::Alerts& alerts, std::string* notice) {
    platform::logWarning("The note store " + path + " is damaged: " + damage.description + " " + damage.userInfo);
    platform::AlertRequest offer;
    offer.message = "The note store is damaged";
    offer.informativeText =
        "The notes in " + path + " cannot be read: the file is damaged.\n\nQuillarium can keep the damaged file aside, "
        "next to it under a new name, and start a new note store with every note that can still be read from it. "
        "The damaged file is not deleted or changed.\n\nQuit leaves the file as it is, for example to copy it "
        "first; Quillarium asks again at its next start.";
    offer.buttons = {"Quit", "Keep It Aside and Start a New Store"};
    offer.warning = true;
    if (alerts.run(offer) != kKeepAside) {
        platform::logInfo("The damaged note store was left as it is, at the user's word; Quillarium quits.");
        return nullptr;
    }
    StoreError error;
    const std::optional<StoreRescue> rescue = rescueDamagedStore(path, &error);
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
    const std::string read = rescue->moved ? "with the " + notes(rescue->moved) + " that could be read"
                                           : std::string("but no note could be read from the damaged one");
    *notice = "The note store was damaged: a new one was started " + read +
              (rescue->unreadable ? " (" + notes(rescue->unreadable) + " could not be read)" : std::string()) +
              ". The damaged file is kept as " + rescue->keptAt + ".";
    platform::logWarning(*notice);
    return store;
}
