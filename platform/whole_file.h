#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace platform {

// What a failed write was stopped by, for a message the user can act on.
enum class WriteFault { None, DiskFull, ReadOnly, Other };

struct WriteOutcome {
    bool ok = false;
    WriteFault fault = WriteFault::None;
    QString error;  // "Could not write \"<path>\": <reason>"; empty when ok
};

// Writes `bytes` as the whole new content of `path`, or leaves the old file
// (or no file) in place. The bytes go to a temporary file beside the
// target; every write, the flush to disk and the file's final size are
// checked before it is renamed over the target, so a full disk, a quota or
// a read-only folder is reported and never leaves a short or empty file
// where a good one stood.
WriteOutcome writeWholeFile(const QString& path, const QByteArray& bytes);

// The same, for content written piece by piece: append() as often as
// needed, then commit() once. Without a commit (or after any failure) the
// temporary file goes and the target stays as it was.
class WholeFileWriter {
public:
    explicit WholeFileWriter(QString path);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // False once any write has failed; commit() then says why.
    bool append(QByteArrayView bytes);
    WriteOutcome commit();

private:
    QString path_;
    QByteArray temporary_;  // the temporary's name until renamed or removed
    int fd_ = -1;
    qint64 size_ = 0;
    int error_ = 0;  // errno of the first failure
};

// "disk full", "read-only" or the system's own words for errno `code`.
QString describeWriteErrno(int code);

// Settings and the autostart entry are written without the user asking for
// each write; a failure among them is logged and told through this handler
// (the notes window shows an alert). Main thread only.
using WriteFailureHandler = std::function<void(const QString& error)>;
void setWriteFailureHandler(WriteFailureHandler handler);
// Logs a failed write and hands it on, once per file until a write to that
// file succeeds again; a success re-arms it.
void reportWrite(const QString& path, const WriteOutcome& outcome);

}  // namespace platform
