#pragma once

namespace testsupport {

// How long a test waits for an event (a signal, a window, a key press, a
// clipboard change) before it calls it missing: an outer bound for a loaded
// machine running the sanitizer build, never a speed.
constexpr int kEventCeilingMs = 30000;

}  // namespace testsupport
