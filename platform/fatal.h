#pragma once
#include <string>

namespace platform {

// Ends the program after an unrecoverable failure: the message goes to
// standard error, then to the presenter when one is set, then abort() so
// that a test can watch it as a death.
[[noreturn]] void fatalError(const std::string& message);

// Shows the line fatalError wrote to a person before the program ends (a
// program with a window sets one). Called at most once per process, on
// whatever thread failed; it decides itself whether it can show anything.
using FatalErrorPresenter = void (*)(const std::string& line);
void setFatalErrorPresenter(FatalErrorPresenter presenter);

}  // namespace platform
