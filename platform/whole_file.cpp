#include "platform/whole_file.h"

#include "platform/log.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

WriteFault faultFor(int code) {
    switch (code) {
        case ENOSPC:
        case EDQUOT: return WriteFault::DiskFull;
        case EROFS:
        case EACCES:
        case EPERM: return WriteFault::ReadOnly;
        default: return WriteFault::Other;
    }
}

WriteOutcome failed(const QString& path, int code, const QString& temporary, int fd) {
    if (fd >= 0) ::close(fd);
    if (!temporary.isEmpty()) ::unlink(QFile::encodeName(temporary).constData());
    return {false, faultFor(code), QStringLiteral("Could not write \"%1\": %2").arg(path, describeWriteErrno(code))};
}

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
    return 022;
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

WriteFailureHandler& failureHandler() {
    static WriteFailureHandler handler;
    return handler;
}

}  // namespace

void setWriteFailureHandler(WriteFailureHandler handler) { failureHandler() = std::move(handler); }

void reportWrite(const QString& path, const WriteOutcome& outcome) {
    static std::set<QString> failing;
    if (outcome.ok) {
        failing.erase(path);
        return;
    }
    if (!failing.insert(path).second) return;
    systemLog("ERROR: " + outcome.error.toStdString());
    if (failureHandler()) failureHandler()(outcome.error);
}

QString describeWriteErrno(int code) {
    switch (faultFor(code)) {
        case WriteFault::DiskFull: return QStringLiteral("disk full");
        case WriteFault::ReadOnly: return QStringLiteral("read-only");
        default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

WriteOutcome writeWholeFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    QByteArray pattern = QFile::encodeName(target.absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return failed(path, errno, {}, -1);
    const QString temporary = QFile::decodeName(pattern);

    // A new file takes the usual mode; a replaced one keeps its own.
    struct stat old {};
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &old) == 0 ? (old.st_mode & 07777)
                                                                                : mode_t(0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) return failed(path, errno, temporary, fd);
    if (!writeAll(fd, bytes.constData(), bytes.size())) return failed(path, errno, temporary, fd);
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(fd) != 0) return failed(path, errno, temporary, fd);
    struct stat written {};
    if (::fstat(fd, &written) != 0) return failed(path, errno, temporary, fd);
    if (written.st_size != bytes.size()) return failed(path, ENOSPC, temporary, fd);
    if (::close(fd) != 0) return failed(path, errno, temporary, -1);
    if (::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        return failed(path, errno, temporary, -1);
    // The rename itself reaches the disk with its folder.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, WriteFault::None, {}};
}

}  // namespace platform
