#include "app/notes/store_start.h"

#include "app/notes/busy_wait_for.h"
#include "app/notes/damaged_store_offer.h"
#include "app/notes/kept_copies_words.h"
#include "app/notes/store_opening.h"
#include "app/notes/store_wait_box.h"
#include "app/notes/work_behind_box.h"
#include "platform/fatal.h"
#include "platform/log.h"
#include "platform/quit_signals.h"
#include "platform/timers.h"
#include "store/store_fault.h"

#include <QEventLoop>

std::unique_ptr<NoteStoreContainer> openStoreWaiting(const std::string& path, platform::Alerts* alerts,
                                                     std::string* notice) {
    StoreOpening opening(path, platform::QtTimerService::instance());
    bool quit = false;
    const bool waited = !opening.ended();
    if (waited) {
        platform::logInfo("The note store cannot be opened yet; waiting: " +
                          (opening.problem().empty() ? opening.error().description : opening.problem()));
        // The application's own loop has not started yet: this one runs the
        // box and the tries until the wait ends.
        StoreWaitBox box;
        QEventLoop loop;
        opening.onTell = [&](const QString& cause) {
            box.tell(cause);
            if (!box.isVisible()) box.show();
        };
        opening.onEnded = [&] { loop.quit(); };
        const auto stop = [&] {
            quit = true;
            opening.stop();
            loop.quit();
        };
        QObject::connect(&box, &QMessageBox::finished, &loop, stop);
        if (platform::QuitSignals* quitSignals = platform::QuitSignals::current())
            QObject::connect(quitSignals, &platform::QuitSignals::received, &loop, stop);
        loop.exec();
    }
    std::unique_ptr<NoteStoreContainer> store = opening.takeStore();
    if (store && waited) platform::logInfo("The note store is open.");
    StoreError error = opening.error();
    if (!store && quit) {
        platform::logInfo("Quit while waiting for the note store.");
        return nullptr;
    }
    if (alerts && store && !notesCanBeListed(*store, &error, &quit)) store.reset();
    if (quit) {
        platform::logInfo("Quit while the note store was mended.");
        return nullptr;
    }
    std::string told;
    if (!store && isDamage(error) && alerts) return offerDamagedStoreRescue(path, error, *alerts, notice ? notice : &told);
    if (!store && isDamage(error)) platform::fatalError(damagedStoreMessage(path, error));
    if (!store) platform::fatalError("Unresolved error " + error.description + ", " + error.userInfo);
    // Copies of the notes an earlier run kept when it could not write the
    // store, or left when it was killed writing it again, come back first:
    // seconds on a large store, behind the box; Quit leaves them for the
    // next start.
    std::string merged;
    workBehindBox(
        [&](const std::atomic<bool>& stop) {
            BusyWaitFor wait(*store, kStartBusyWaitMs);
            merged = store->mergeLeftCopies(&stop);
        },
        keptWhileAddingWords(KeptCopies::of(path), path),
        &quit);
    if (quit) {
        platform::logInfo("Quit while the notes an earlier run kept were added to the note store.");
        return nullptr;
    }
    if (!merged.empty() && notice) *notice += (notice->empty() ? "" : " ") + merged;
    return store;
}
