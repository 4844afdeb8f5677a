/*
 * Makes a damaged store's derived data again on a separate thread and brings the result back to
 * this object's thread. startFor() starts the thread, which posts ended() when it is through;
 * ended() joins it, updates the container and calls onEnded. Between the two runs_ stays set, and
 * foundNothing_ bars another start after a run that mended nothing for a reason other than a lock.
 */
#include "app/notes/store_repair_run.h"

#include "platform/log.h"
#include "store/damage_mark.h"
#include "store/store_fault.h"
#include "store/store_file_identity.h"

#include <QMetaObject>

StoreRepairRun::StoreRepairRun(NoteStoreContainer& store) : store_(store) {}

StoreRepairRun::~StoreRepairRun() { stop(); }

void StoreRepairRun::stop() {
    // Set before the join, so the work can end early instead of being waited for in full. The
    // thread uses members of this object, so the destructor has to join it too.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool StoreRepairRun::startFor(const StoreError& error) {
    if (error.fault != StoreFault::Damaged) return false;
    // A run under way answers for this error as well, so the caller waits for its end.
    if (runs_) return true;
    if (foundNothing_) return false;
    runs_ = true;
    if (onStarted) onStarted();
    // Assigning to a std::thread that is still joinable terminates the program.
    if (thread_.joinable()) thread_.join();
    // Path and file are copied here on the caller's thread, so the new thread does not read
    // store_.
    thread_ = std::thread([this, path = store_.path(), file = store_.openFile()] {
        StoreError failure;
        std::vector<std::string> remade = NoteStoreContainer::remakeDamagedDerivedDataAt(path, &failure, &stop_, &file);
        QMetaObject::invokeMethod(
            this, [this, remade = std::move(remade), failure] { ended(remade, failure); }, Qt::QueuedConnection);
    });
    return true;
}

void StoreRepairRun::ended(const std::vector<std::string>& remade, const StoreError& failure) {
    if (thread_.joinable()) thread_.join();
    // Cleared before onEnded: while it is set, startFor() answers true without starting anything.
    runs_ = false;
    Ended result;
    if (remade.empty()) {
        if (!failure.description.empty())
            platform::logWarning("The damaged note store could not be mended: " + failure.description);
        // Checked again only when it could not look (another writer held it).
        foundNothing_ = !failure.busy();
        result.busy = failure.busy();
    } else {
        store_.derivedDataRemade();
        // Emptied so that foundDamage() reports damage found after this repair.
        damage_.clear();
        result.notice = toldRemade(remade);
    }
    if (onEnded) onEnded(result);
}

QString StoreRepairRun::toldRemade(const std::vector<std::string>& remade) const {
    std::string names;
    for (const std::string& name : remade) names += (names.empty() ? "" : ", ") + name;
    platform::logWarning("The note store " + store_.path() + " was damaged in data made from the notes (" + names +
                         "); it was made again from the notes.");
    return "Part of the note store " + QString::fromStdString(store_.path()) +
           " was damaged: the search copies of the notes. They were made again; no note was lost.";
}

bool StoreRepairRun::foundDamage(const StoreError& error) {
    // Only the first damage is worded, logged and marked; later calls return false until a repair
    // empties the text.
    if (!damage_.isEmpty()) return false;
    damage_ = QStringLiteral("The note store %1 is damaged: some of its notes cannot be read or saved. Quit "
                             "Quillarium and start it again: it then offers to keep the damaged file aside and start "
                             "a new note store with every note that can still be read.")
                  .arg(QString::fromStdString(store_.path()));
    platform::logWarning(damage_.toStdString() + " (" + error.description + ", " + error.userInfo + ")");
    // The notes may still list at the next start: what it checks then.
    markDamageFound(store_.path(), error.description);
    return true;
}
