#include "platform/workspace.h"

#include "platform/log.h"
#include "platform/session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

QString bundleExecutablePath(const QString& bundlePath) {
    QString path = bundlePath;
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QString name = QFileInfo(path).completeBaseName();
    return path + QStringLiteral("/Contents/MacOS/") + name;
}

bool DBusWorkspace::claimBundleIdentifier(const QString& bundleIdentifier) {
    if (!sessionBusAvailable()) return true;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // No queueing: a second instance learns at once that it is second.
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        bundleIdentifier, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        systemLog("WARNING: Cannot claim the bus name " + bundleIdentifier.toStdString() + ": " +
                  reply.error().message().toStdString());
        return true;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool DBusWorkspace::isRunning(const QString& bundleIdentifier) {
    if (!sessionBusAvailable()) return false;
    QDBusReply<bool> reply =
        QDBusConnection::sessionBus().interface()->isServiceRegistered(bundleIdentifier);
    return reply.isValid() && reply.value();
}

std::optional<qint64> DBusWorkspace::processIdentifier(const QString& bundleIdentifier) {
    if (!sessionBusAvailable()) return std::nullopt;
    QDBusReply<uint> reply = QDBusConnection::sessionBus().interface()->servicePid(bundleIdentifier);
    if (!reply.isValid() || reply.value() == 0) return std::nullopt;
    return static_cast<qint64>(reply.value());
}

bool DBusWorkspace::forceTerminate(const QString& bundleIdentifier) {
    const std::optional<qint64> pid = processIdentifier(bundleIdentifier);
    if (!pid) return false;
    if (::kill(static_cast<pid_t>(*pid), SIGKILL) != 0) return false;
    // The bus frees the name once the process is gone; wait for that (briefly)
    // so that a replacement launched right after can claim it.
    QDeadlineTimer deadline(2000);
    while (isRunning(bundleIdentifier) && !deadline.hasExpired()) QThread::msleep(10);
    return true;
}

bool DBusWorkspace::launchApplication(const QString& bundlePath) {
    const QByteArray executable = QFile::encodeName(bundleExecutablePath(bundlePath));
    const QByteArray folder = QFile::encodeName(QFileInfo(bundlePath).absolutePath());
    if (::access(executable.constData(), X_OK) != 0) return false;
    // posix_spawn does not copy this process: fork() would mark every page
    // of a window holding many notes copy-on-write, and the writes after it
    // would each take a fault. A short-lived shell starts the program in the
    // background and ends, so the program is nobody's child and no zombie
    // stays behind.
    const char* argv[] = {"sh", "-c", "cd \"$1\" && exec \"$0\" &", executable.constData(), folder.constData(),
                          nullptr};
    // A session of its own (Ctrl+C in the terminal that started us does not
    // reach it), default signal handling and no blocked signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t shell = 0;
    const int spawned =
        posix_spawn(&shell, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

DBusWorkspace& DBusWorkspace::instance() {
    static DBusWorkspace workspace;
    return workspace;
}

}  // namespace platform
