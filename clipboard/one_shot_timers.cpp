#include "clipboard/one_shot_timers.h"

namespace clipboard {

void OneShotTimers::schedule(double seconds, std::function<void()> action) {
    // A timer must not be destroyed from inside its own action: the ones
    // that have run are dropped here, at the next scheduling.
    pending_.remove_if([](const std::shared_ptr<Pending>& p) { return p->fired; });
    auto pending = std::make_shared<Pending>();
    std::weak_ptr<Pending> weak = pending;
    pending->handle = timers_.after(seconds, [weak, action = std::move(action)] {
        if (auto p = weak.lock()) p->fired = true;
        action();
    });
    pending_.push_back(std::move(pending));
}

}  // namespace clipboard
