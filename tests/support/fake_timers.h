#pragma once
#include "platform/timers.h"
#include "tests/support/fake_clock.h"

#include <memory>
#include <vector>

namespace testsupport {

// Timers on virtual time: advance() moves the fake clock and fires every
// timer that comes due, in order of due time.
class FakeTimerService final : public platform::TimerService {
public:
    explicit FakeTimerService(FakeClock& clock) : clock_(clock) {}
    std::unique_ptr<platform::TimerHandle> after(double seconds, std::function<void()> action) override;
    std::unique_ptr<platform::TimerHandle> every(double seconds, std::function<void()> action) override;
    void advance(double seconds);
    int pendingCount() const;

    struct Entry {
        double due = 0;
        double interval = 0;  // 0 for one-shot
        std::function<void()> action;
        bool live = true;
        long order = 0;
    };

private:
    std::unique_ptr<platform::TimerHandle> add(double seconds, double interval, std::function<void()> action);
    FakeClock& clock_;
    std::vector<std::shared_ptr<Entry>> entries_;
    long nextOrder_ = 0;
};

}  // namespace testsupport
