#include "app/notes/damaged_store_offer.h"

#include "app/notes/store_wait_box.h"
#include "platform/alerts.h"
#include "platform/log.h"
#include "platform/quit_signals.h"
#include "store/damaged_store_rescue.h"
#include "store/store_fault.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Quit, which changes nothing, comes first: Escape and closing the alert
// pick it, as does a quit signal that ends the alert.
constexpr int kKeepAside = 1;

std::string notes(int count) { return std::to_string(count) + (count == 1 ? " note" : " notes"); }

// A repair that ends sooner shows no box.
constexpr int kShowWaitAfterMs = 500;


// The checks read every page of the tables, the copy after a remake the
// whole file: seconds on a large store, while a box answers.
std::vector<std::string> remakeWhileTelling(const std::string& path, bool* quit) {
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::vector<std::string> remade;
    StoreError failure;
    QEventLoop loop;
    std::thread work([&] {
        remade = NoteStoreContainer::remakeDamagedDerivedDataAt(path, &failure, &stop);
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    StoreWaitBox box;
    box.tell(QStringLiteral("Part of the note store is damaged: the search copies of the notes are checked and "
                            "made again from the notes. With many notes this takes a while.\n\n%1")
                 .arg(QString::fromStdString(path)));
    QTimer showSoon;
    showSoon.setSingleShot(true);
    QObject::connect(&showSoon, &QTimer::timeout, &box, [&] { box.show(); });
    showSoon.start(kShowWaitAfterMs);
    const auto stopWork = [&] {
        *quit = true;
        stop = true;
    };
    QObject::connect(&box, &QMessageBox::finished, &loop, stopWork);
    if (platform::QuitSignals* quitSignals = platform::QuitSignals::current())
        QObject::connect(quitSignals, &platform::QuitSignals::received, &loop, stopWork);
    // Also ended when the application is told to quit.
    if (!ended) loop.exec();
    if (!ended) stopWork();
    work.join();
    if (!failure.description.empty() && !*quit)
        platform::logWarning("The damaged note store could not be mended: " + failure.description);
    return remade;
}

}  // namespace

// Reads ahead as the window's first fetch would, which then reads nothing
// again.
bool notesCanBeListed(NoteStoreContainer& store, StoreError* error, bool* quit) {
    if (store.newBackgroundContext()->prepareFetch(error)) return true;
    if (!isDamage(*error)) return true;  // the window tells and waits out the rest
    if (error->fault == StoreFault::NotADatabase) return false;  // no table to remake
    platform::logWarning("The note store " + store.path() + " could not be listed (" + error->description +
                         "); data made from the notes is checked and made again.");
    const std::vector<std::string> remade = remakeWhileTelling(store.path(), quit);
    if (remade.empty()) return false;
    std::string names;
    for (const std::string& name : remade) names += (names.empty() ? "" : ", ") + name;
    platform::logWarning("The note store " + store.path() + " was damaged in data made from the notes (" + names +
                         "); it was made again from the notes.");
    store.derivedDataRemade();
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
    std::string lost = rescue->unreadable ? notes(rescue->unreadable) + " could not be read" : std::string();
    if (rescue->unsaved)
        lost += (lost.empty() ? "" : "; ") + notes(rescue->unsaved) + " could be read but not saved in the new one (" +
                rescue->unsavedWhy + ")";
    *notice = "The note store was damaged: a new one was started " + read + (lost.empty() ? "" : " (" + lost + ")") +
              ". The damaged file is kept as " + rescue->keptAt + ".";
    platform::logWarning(*notice);
    return store;
}
