/*
 * Runs callbacks once or repeatedly from Qt's event loop. The handle returned to the caller owns
 * its QTimer, so dropping the handle ends the schedule; the service keeps no list of timers.
 */
#include "platform/timers.h"

#include <QTimer>
#include <cmath>

namespace platform {
namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(double seconds, bool repeating, std::function<void()> action)
        : action_(std::move(action)) {
        timer_.setSingleShot(!repeating);
        timer_.setTimerType(Qt::PreciseTimer);
        // Rounded to whole milliseconds: 0.0004 seconds becomes 0, which fires as soon as the loop
        // gets to it.
        timer_.setInterval(static_cast<int>(std::lround(seconds * 1000.0)));
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Copy first: the action may destroy this handle.
            auto action = action_;
            if (action) action();
        });
        timer_.start();
    }
    void cancel() override {
        timer_.stop();
        // Frees what the action captured without waiting for the handle's end.
        action_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> action_;
};

}  // namespace

std::unique_ptr<TimerHandle> QtTimerService::after(double seconds, std::function<void()> action) {
    return std::make_unique<QtTimerHandle>(seconds, false, std::move(action));
}

std::unique_ptr<TimerHandle> QtTimerService::every(double seconds, std::function<void()> action) {
    return std::make_unique<QtTimerHandle>(seconds, true, std::move(action));
}

QtTimerService& QtTimerService::instance() {
    static QtTimerService service;
    return service;
}

}  // namespace platform
