#include "platform/quit_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

int sockets[2] = {-1, -1};  // written by the handler, read by the event loop
QuitSignals* living = nullptr;
constexpr int kSignals[] = {SIGTERM, SIGHUP};

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &number, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
    notifier_ = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
    living = this;
}

QuitSignals::~QuitSignals() {
    if (living != this) return;
    for (const int signal : kSignals) std::signal(signal, SIG_DFL);
    living = nullptr;
    delete notifier_;
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets[0] = sockets[1] = -1;
}

QuitSignals* QuitSignals::current() { return living; }

void QuitSignals::readSignal() {
    unsigned char number = 0;
    if (::read(sockets[1], &number, 1) == 1) emit received(number);
}

}  // namespace platform
