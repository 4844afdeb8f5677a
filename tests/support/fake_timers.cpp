/*
 * Runs timers on a fake clock. Each timer is an entry shared by the service's list and the handle
 * given to the caller. Cancelling only marks the entry as not live; advance() passes over such
 * entries and drops them at its end.
 */
#include "tests/support/fake_timers.h"

#include <algorithm>

namespace testsupport {
namespace {

class FakeHandle final : public platform::TimerHandle {
public:
    explicit FakeHandle(std::shared_ptr<FakeTimerService::Entry> entry) : entry_(std::move(entry)) {}
    // A dropped handle cancels its timer, so the caller must keep it until the timer has fired.
    ~FakeHandle() override { cancel(); }
    void cancel() override { entry_->live = false; }

private:
    std::shared_ptr<FakeTimerService::Entry> entry_;
};

}  // namespace

std::unique_ptr<platform::TimerHandle> FakeTimerService::add(double seconds, double interval,
                                                             std::function<void()> action) {
    auto entry = std::make_shared<Entry>();
    entry->due = clock_.monotonicSeconds() + seconds;
    entry->interval = interval;
    entry->action = std::move(action);
    entry->order = nextOrder_++;
    entries_.push_back(entry);
    return std::make_unique<FakeHandle>(entry);
}

std::unique_ptr<platform::TimerHandle> FakeTimerService::after(double seconds, std::function<void()> action) {
    return add(seconds, 0, std::move(action));
}

std::unique_ptr<platform::TimerHandle> FakeTimerService::every(double seconds, std::function<void()> action) {
    return add(seconds, seconds, std::move(action));
}

void FakeTimerService::advance(double seconds) {
    const double end = clock_.monotonicSeconds() + seconds;
    // The list is searched anew for each firing, so a timer added by an action still fires in this
    // call if due by `end`.
    for (;;) {
        std::shared_ptr<Entry> next;
        for (auto& e : entries_) {
            // The small margin keeps rounding in summed seconds from missing a timer due exactly
            // at `end`.
            if (!e->live || e->due > end + 1e-9) continue;
            if (!next || e->due < next->due || (e->due == next->due && e->order < next->order)) next = e;
        }
        if (!next) break;
        clock_.advance(std::max(0.0, next->due - clock_.monotonicSeconds()));
        if (next->interval > 0) {
            // Counted from the due time and set before the action runs: every(2) under advance(5)
            // fires at 2 and 4, then waits for 6.
            next->due += next->interval;
        } else {
            next->live = false;
        }
        auto action = next->action;
        action();
    }
    clock_.advance(std::max(0.0, end - clock_.monotonicSeconds()));
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return !e->live; }),
                   entries_.end());
}

int FakeTimerService::pendingCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return e->live; }));
}

}  // namespace testsupport
