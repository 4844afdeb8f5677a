#pragma once
#include "platform/timers.h"

#include <functional>
#include <list>
#include <memory>

namespace clipboard {

// Fire-and-forget one-shot timers: keeps each timer alive until it has run
// and forgets it afterwards.
class OneShotTimers {
public:
    explicit OneShotTimers(platform::TimerService& timers) : timers_(timers) {}
    void schedule(double seconds, std::function<void()> action);

private:
    struct Pending {
        std::unique_ptr<platform::TimerHandle> handle;
        bool fired = false;
    };
    platform::TimerService& timers_;
    std::list<std::shared_ptr<Pending>> pending_;
};

}  // namespace clipboard
