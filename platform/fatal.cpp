#include "platform/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

std::atomic<FatalErrorPresenter> presenter{nullptr};
// A second failure while the first is being shown (the alert runs an event
// loop) ends the program at once.
std::atomic<bool> presenting{false};

}  // namespace

void setFatalErrorPresenter(FatalErrorPresenter newPresenter) { presenter = newPresenter; }

void fatalError(const std::string& message) {
    const std::string line = "Fatal error: " + message;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (const FatalErrorPresenter show = presenter.load(); show && !presenting.exchange(true)) show(line);
    std::abort();
}

}  // namespace platform
