#include "store/busy_wait.h"

#include "platform/log.h"
#include "store/note_context.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace store_detail {
namespace {

int waitForLock(void* budget, int attempt) {
    using Clock = std::chrono::steady_clock;
    // SQLite counts attempts from 0 within one wait on one thread.
    thread_local Clock::time_point started;
    if (attempt == 0) started = Clock::now();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    if (waited.count() >= reinterpret_cast<std::intptr_t>(budget)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

}  // namespace

void setBusyWait(Connection& connection, int milliseconds) {
    // With no wait SQLite answers busy at once, without a handler to ask.
    if (milliseconds <= 0)
        sqlite3_busy_handler(connection.handle(), nullptr, nullptr);
    else
        sqlite3_busy_handler(connection.handle(), waitForLock,
                             reinterpret_cast<void*>(static_cast<std::intptr_t>(milliseconds)));
    connection.rememberBusyWait(milliseconds);
}

ScopedBusyWait::ScopedBusyWait(Connection& connection, int milliseconds)
    : connection_(connection), previous_(connection.busyWait()) {
    if (milliseconds != previous_) setBusyWait(connection_, milliseconds);
}

ScopedBusyWait::~ScopedBusyWait() {
    if (connection_.busyWait() != previous_) setBusyWait(connection_, previous_);
}

}  // namespace store_detail

bool saveWaitingWhileBusy(NoteContext& context, StoreError* error) {
    bool told = false;
    // A failed save writes nothing and keeps the changes, so the whole
    // transaction can simply run again.
    while (!context.save(error)) {
        if (!error->busy()) return false;
        if (!told) platform::logInfo("The note store is busy; waiting for the other writer to finish.");
        told = true;
    }
    return true;
}
