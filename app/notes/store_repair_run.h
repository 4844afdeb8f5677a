#pragma once
#include "store/note_store_container.h"
#include "store/store_error.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The notes window's repair of damaged data made from the notes, and the
// damage it could not mend. The checks read every page of the tables, the
// copy after a remake the whole file: it runs on a thread of its own, with
// connections of its own, and ends on the GUI thread. Done once per fault:
// a store found with nothing of that kind to remake is not checked again
// until a save goes through.
class StoreRepairRun final : public QObject {
public:
    // What a repair that ended leaves to the window.
    struct Ended {
        // What to tell for a while; empty when nothing was remade.
        QString notice;
        // It could not look: another writer held the store.
        bool busy = false;
    };

    explicit StoreRepairRun(NoteStoreContainer& store);
    // A repair under way ends first, where it only reads or copies.
    ~StoreRepairRun() override;
    StoreRepairRun(const StoreRepairRun&) = delete;
    StoreRepairRun& operator=(const StoreRepairRun&) = delete;

    // After a failure saying the file is damaged: true while a repair runs,
    // started now or before. onStarted is called before a new one starts.
    bool startFor(const StoreError& error);
    bool runs() const { return runs_; }
    std::function<void()> onStarted;
    // Called on the GUI thread once a repair ended.
    std::function<void(const Ended& ended)> onEnded;
    // A save went through: a fault found later is looked at again.
    void saveWentThrough() { foundNothing_ = false; }
    // Ends a repair under way, waiting for its thread.
    void stop();

    // Damage that could not be mended: told in the log and marked for the
    // next start. True when it was not told before: the window is to say so.
    bool foundDamage(const StoreError& error);
    // What the window says of it, with what to do; empty when none.
    const QString& damage() const { return damage_; }

private:
    void ended(const std::vector<std::string>& remade, const StoreError& failure);
    QString toldRemade(const std::vector<std::string>& remade) const;

    NoteStoreContainer& store_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool runs_ = false;
    bool foundNothing_ = false;
    QString damage_;
};
