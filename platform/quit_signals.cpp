/*
 * Carries SIGTERM and SIGHUP from the handler to the event loop through a socket pair. The handler
 * writes one byte, the notifier wakes readSignal, and that emits received. `watched` tells the
 * handler whether to write or to end the process.
 */
#include "platform/quit_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// Written by the handler, read by the event loop. Made once and never
// closed: the handler may run on any thread, at any moment.
int sockets[2] = {-1, -1};
std::atomic<bool> watched{false};  // an object lives to read them
QuitSignals* living = nullptr;
bool endingAtOnce = false;
constexpr int kSignals[] = {SIGTERM, SIGHUP};

void onSignal(int signal) {
    if (!watched.load()) ::_exit(0);
    // write may change errno under the interrupted code, which may be about to read it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &number, 1);
    errno = saved;
}

void handleSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

void QuitSignals::endAtOnceMeanwhile() {
    endingAtOnce = true;
    handleSignals();
}

QuitSignals::QuitSignals() {
    if (sockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        sockets[0] = sockets[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    // Set before the handlers go in: a signal arriving between the two would otherwise end the
    // process.
    watched = true;
    handleSignals();
    living = this;
}

QuitSignals::~QuitSignals() {
    // An object whose socket pair could not be made never became the living one and leaves the
    // handlers alone.
    if (living != this) return;
    // The default action returns before `watched` drops, or a signal in between would exit with
    // status 0.
    if (!endingAtOnce)
        for (const int signal : kSignals) std::signal(signal, SIG_DFL);
    watched = false;
    living = nullptr;
    delete notifier_;
}

QuitSignals* QuitSignals::current() { return living; }

void QuitSignals::readSignal() {
    unsigned char number = 0;
    if (::read(sockets[1], &number, 1) == 1) emit received(number);
}

}  // namespace platform
