/*
 * Keeps at most one timer for the next try of a failed save, its delay chosen by how long the
 * store has been busy without a break.
 */
#include "store/store_retry.h"

StoreRetry::StoreRetry(Pace pace, platform::TimerService& timers, const platform::Clock& clock,
                       std::function<void()> tryAgain)
    : pace_(pace), timers_(timers), clock_(clock), tryAgain_(std::move(tryAgain)) {}

void StoreRetry::failed(const StoreError& error) {
    const double now = clock_.monotonicSeconds();
    if (!error.busy())
        busySince_.reset();
    else if (!busySince_)
        busySince_ = now;
    // The busy time above is brought up to date even when a try is already scheduled.
    if (next_) return;
    const bool soon = busySince_ && now - *busySince_ < pace_.busyPatience;
    tryIn(soon ? pace_.busy : pace_.slow);
}

void StoreRetry::succeeded() { busySince_.reset(); }

void StoreRetry::tryIn(double seconds) {
    next_ = timers_.after(seconds, [this] {
        // Done with once it runs: a failure inside schedules the next.
        next_.reset();
        tryAgain_();
    });
}

void StoreRetry::cancel() { next_.reset(); }
