#pragma once
#include <functional>
#include <memory>

namespace platform {

// A scheduled callback; destroying or cancelling it stops it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

// One-shot and repeating timers on the main run loop, behind an interface so
// that tests drive time with a fake.
class TimerService {
public:
    virtual ~TimerService() = default;
    virtual std::unique_ptr<TimerHandle> after(double seconds, std::function<void()> action) = 0;
    virtual std::unique_ptr<TimerHandle> every(double seconds, std::function<void()> action) = 0;
};

// QTimer-backed timers; needs a running Qt event loop.
class QtTimerService final : public TimerService {
public:
    std::unique_ptr<TimerHandle> after(double seconds, std::function<void()> action) override;
    std::unique_ptr<TimerHandle> every(double seconds, std::function<void()> action) override;
    static QtTimerService& instance();
};

}  // namespace platform
