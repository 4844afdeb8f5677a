#pragma once
#include "store/note.h"
#include "store/store_error.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class NoteContext;
class NoteStoreContainer;
class StoreFileWatcher;
class StoreRepairRun;

// The notes window's reads of the store: the list of a search, a part at a
// time or whole, and the work done ahead of the next search. None waits
// for another process's lock longer than the connection's busy wait, and
// the work done ahead does not wait at all; a read that fails is tried
// again by the caller.
class StoreReads final : public QObject {
public:
    StoreReads(NoteStoreContainer& store, StoreFileWatcher& watcher, StoreRepairRun& repair)
        : store_(store), watcher_(watcher), repair_(repair) {}

    // Whether saves wait: the work done ahead is left until they are done.
    std::function<bool()> savesWait;
    // After an I/O fault: true when the connection is being opened again.
    std::function<bool(const StoreError& error)> recover;
    // Damage that could not be mended.
    std::function<void(const StoreError& error)> foundDamage;

    // The notes of a search; nothing when they cannot be read now (what
    // NoteStoreAccess::fetch tells of the cases).
    std::optional<std::vector<NotePtr>> fetch(NoteContext& context, const QString& searchText);
    std::optional<bool> fetchPart(NoteContext& context, size_t rows, const QString& searchText);
    // Work ahead of the next search, done only when the store is free at
    // once; `then` runs from the event loop, dropped once this is gone.
    void catchUpWhenIdle(std::function<void()> then);
    bool prepareOrderPart(NoteContext& context, size_t rows);
    bool prepareFetchPart(NoteContext& context, size_t rows);

private:
    NoteStoreContainer& store_;
    StoreFileWatcher& watcher_;
    StoreRepairRun& repair_;
};
