#pragma once
#include "platform/clock.h"
#include "platform/timers.h"
#include "store/store_error.h"

#include <functional>
#include <memory>
#include <optional>

// When a store that failed a save is tried again, for both programs: soon
// while another process holds it, for `busyPatience` seconds from its first
// busy failure, then at the slow pace; at the slow pace for any other fault;
// never given up. One try at a time is scheduled, on the given timers, so
// that tests drive it on virtual time.
class StoreRetry {
public:
    struct Pace {
        double busy;          // seconds between tries while the store is busy
        double busyPatience;  // how long the busy pace lasts
        double slow;          // seconds between tries for any other fault
    };

    StoreRetry(Pace pace, platform::TimerService& timers, const platform::Clock& clock, std::function<void()> tryAgain);
    StoreRetry(const StoreRetry&) = delete;
    StoreRetry& operator=(const StoreRetry&) = delete;

    // A try failed with `error`: the next is scheduled at its pace, unless
    // one already is.
    void failed(const StoreError& error);
    // Everything waiting was saved: the fault is over.
    void succeeded();
    // The next try in `seconds` (0: as soon as the event loop runs), in
    // place of any scheduled one.
    void tryIn(double seconds);
    void cancel();
    bool scheduled() const { return static_cast<bool>(next_); }
    // Whether the fault in progress is another process holding the store.
    bool busy() const { return busySince_.has_value(); }
    const Pace& pace() const { return pace_; }

private:
    Pace pace_;
    platform::TimerService& timers_;
    const platform::Clock& clock_;
    std::function<void()> tryAgain_;
    std::unique_ptr<platform::TimerHandle> next_;
    std::optional<double> busySince_;
};
