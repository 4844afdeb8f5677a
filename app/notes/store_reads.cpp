#include "app/notes/store_reads.h"

#include "app/notes/busy_wait_for.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/store_repair_run.h"
#include "platform/fatal.h"
#include "platform/log.h"
#include "store/note_context.h"
#include "store/note_store_container.h"
#include "store/store_fault.h"

#include <QCoreApplication>
#include <QPointer>

std::optional<std::vector<NotePtr>> StoreReads::fetch(NoteContext& context, const QString& searchText) {
    watcher_.check();
    // The list stays as it is while the store is mended; it is read again
    // once that ends (onRepaired).
    if (repair_.runs()) return std::nullopt;
    StoreError error;
    std::optional<std::vector<NotePtr>> notes = context.fetch(searchText, &error);
    if (notes) return notes;
    // Read again, as any list that could not be, once it is open.
    if (recover(error)) return std::nullopt;
    if (isDamage(error)) {
        if (repair_.startFor(error)) {
            platform::logWarning("The note store could not be read (" + error.description +
                                 "); it is checked and mended on a thread of its own, and read again after.");
            return std::nullopt;
        }
        foundDamage(error);
        return std::nullopt;
    }
    if (error.fault == StoreFault::Io) {
        platform::logWarning("The note store could not be read now; trying again: " + error.description);
        return std::nullopt;
    }
    if (!error.canPass())
        platform::fatalError("Failed to fetch notes: " + error.description + " " + error.userInfo);
    platform::logWarning("The note store could not be read now; trying again: " + error.description);
    return std::nullopt;
}

void StoreReads::catchUpWhenIdle(std::function<void()> then) {
    if (savesWait()) return;
    BusyWaitFor noWait(store_, 0);
    // Answered on the store's thread: handed to this one's event loop, and
    // dropped there once this is gone.
    store_.catchUpSoon([self = QPointer<StoreReads>(this), then = std::move(then)] {
        if (!then || !QCoreApplication::instance()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, then] {
                if (self) then();
            },
            Qt::QueuedConnection);
    });
}

std::optional<bool> StoreReads::fetchPart(NoteContext& context, size_t rows, const QString& searchText) {
    watcher_.check();
    if (repair_.runs()) return std::nullopt;
    StoreError error;
    return context.fetchPart(rows, searchText, &error);
}

bool StoreReads::prepareOrderPart(NoteContext& context, size_t rows) {
    if (savesWait()) return true;
    BusyWaitFor noWait(store_, 0);
    StoreError ignored;  // the fetch itself reads again
    return context.prepareOrderPart(rows, &ignored).value_or(true);
}

bool StoreReads::prepareFetchPart(NoteContext& context, size_t rows) {
    if (savesWait()) return true;
    BusyWaitFor noWait(store_, 0);
    StoreError ignored;  // the fetch itself reads again
    return context.prepareFetchPart(rows, &ignored).value_or(true);
}
