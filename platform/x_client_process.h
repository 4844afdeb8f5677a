#pragma once
#include <optional>

typedef struct _XDisplay Display;

namespace platform {

// The process of the client that created a resource, as the X server knows
// it (local clients only); absent without the X-Resource extension.
std::optional<long> xClientProcess(Display* display, unsigned long resource);

}  // namespace platform
