#pragma once
#include <QByteArray>
#include <QString>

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

// "disk full", "read-only" or the system's own words for errno `code`.
QString describeWriteErrno(int code);

}  // namespace platform
