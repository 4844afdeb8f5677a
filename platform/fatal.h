#pragma once
#include <string>

namespace platform {

// Ends the program after an unrecoverable failure: the message goes to
// standard error, then abort() so that a test can watch it as a death.
[[noreturn]] void fatalError(const std::string& message);

}  // namespace platform
