#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void fatalError(const std::string& message) {
    std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
