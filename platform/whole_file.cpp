/*
 * Replaces a file's content by filling a temporary file and renaming it over the target as the
 * last step that can fail. The constructor opens the temporary, append() adds to it, and commit()
 * syncs, checks, closes and renames. The first errno stays in error_, which stops later appends
 * and becomes the outcome of commit(). Apart from the writer, a process-wide handler and a set of
 * failing paths decide which outcomes are announced.
 */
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

// Takes over the descriptor and the temporary file. The errno comes in as a value, so close() and
// unlink() cannot change the reason reported.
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
        // The value is octal: "0022" is read in base 8 and gives 022.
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
        // A write of zero bytes sets no errno, so one is supplied here; otherwise the caller would
        // store a stale code or 0, which means no error.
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
    // insert() tells whether the path is new to the set: a second failure in a row ends here.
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

WholeFileWriter::WholeFileWriter(QString path) : path_(std::move(path)) {
    // Beside the target, because rename() works only within one file system. mkstemp() writes the
    // chosen name over the X's in this buffer.
    QByteArray pattern = QFile::encodeName(QFileInfo(path_).absoluteFilePath()) + ".XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    temporary_ = pattern;
    // A new file takes the usual mode; a replaced one keeps its own.
    struct stat old {};
    // mkstemp() creates the file with mode 0600, so the mode has to be set: with umask 022 a new
    // file gets 0666 & ~022 = 0644.
    const mode_t mode = ::stat(QFile::encodeName(path_).constData(), &old) == 0 ? (old.st_mode & 07777)
                                                                                 : mode_t(0666 & ~currentUmask());
    if (::fchmod(fd_, mode) != 0) error_ = errno;
}

WholeFileWriter::~WholeFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
}

bool WholeFileWriter::append(QByteArrayView bytes) {
    if (error_ != 0) return false;
    if (!writeAll(fd_, bytes.data(), bytes.size())) {
        error_ = errno;
        return false;
    }
    size_ += bytes.size();
    return true;
}

WriteOutcome WholeFileWriter::commit() {
    // Empties both members before handing them to failed(), so that the destructor does not close
    // or unlink a second time.
    const auto fail = [&](int code) {
        const QString temporary = QFile::decodeName(temporary_);
        const int fd = fd_;
        fd_ = -1;
        temporary_.clear();
        return failed(path_, code, temporary, fd);
    };
    if (error_ != 0) return fail(error_);
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(fd_) != 0) return fail(errno);
    struct stat written {};
    if (::fstat(fd_, &written) != 0) return fail(errno);
    if (written.st_size != size_) return fail(ENOSPC);
    const int fd = fd_;
    // Given up before close(), since a descriptor must not be closed again even when close()
    // reports an error.
    fd_ = -1;
    if (::close(fd) != 0) return fail(errno);
    if (::rename(temporary_.constData(), QFile::encodeName(path_).constData()) != 0) return fail(errno);
    temporary_.clear();
    // The rename itself reaches the disk with its folder.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, WriteFault::None, {}};
}

WriteOutcome writeWholeFile(const QString& path, const QByteArray& bytes) {
    WholeFileWriter writer(path);
    // The result can be ignored: a failure stays in error_ and commit() returns it.
    writer.append(bytes);
    return writer.commit();
}

}  // namespace platform
