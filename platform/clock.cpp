/*
 * Reads steady_clock as seconds and system_clock as milliseconds, both as doubles that keep the
 * fraction. Use the first for intervals, since the second follows clock adjustments.
 */
#include "platform/clock.h"

namespace platform {

double SystemClock::monotonicSeconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallMillisecondsSince1970() const {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace platform
