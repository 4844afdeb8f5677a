/*
 * Reads files with a firm limit on size. readOwnEntry() opens the path, checks the opened
 * descriptor's type and size, and leaves the reading to readAtMost(), which copes with a file
 * whose size changes meanwhile.
 */
#include "platform/own_entry.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<QByteArray> readAtMost(QFile& file, qint64 size, qint64 largest, QString* why) {
    // One byte more than measured, so a file of unchanged size reaches its end without the buffer
    // growing.
    QByteArray bytes(qsizetype(std::clamp<qint64>(size, 0, largest)) + 1, Qt::Uninitialized);
    qint64 read = 0;
    for (qint64 got = 1; got > 0; read += got) {
        if (read == bytes.size()) {
            // With largest 100 and size 40 the buffer grows from 41 to 82 to 101 bytes; once all
            // 101 are filled, reading stops.
            if (read > largest) break;
            bytes.resize(qsizetype(std::min<qint64>(2 * read, largest + 1)));
        }
        got = file.read(bytes.data() + read, bytes.size() - read);
        if (got < 0) {
            *why = file.errorString();
            return std::nullopt;
        }
    }
    bytes.truncate(qsizetype(read));
    return bytes;
}

bool isLink(const QString& path) {
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

std::optional<QByteArray> readOwnEntry(const QString& path, qint64 largest, QString* why) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("a link") : QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat entry {};
    // Asked of the descriptor, not the path, so the answer holds for the very file being read even
    // if the path is replaced.
    if (::fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    if (entry.st_size > largest) {
        ::close(fd);
        *why = QStringLiteral("%1 bytes, more than it can hold").arg(entry.st_size);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = file.errorString();
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readAtMost(file, entry.st_size, largest, why);
    // Drops the extra byte of a file that grew after the size check.
    if (bytes) bytes->truncate(qsizetype(largest));
    return bytes;
}

}  // namespace platform
