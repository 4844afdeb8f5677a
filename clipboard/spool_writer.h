#pragma once
#include "clipboard/capture_spool.h"

#include <QThreadPool>
#include <functional>
#include <optional>

namespace clipboard {

// Writes captures to the spool on a thread of its own, one at a time in
// the order they are handed over: a large capture reaches the disk without
// holding up the thread that hands it over, and without waiting behind the
// save of the one before it.
class SpoolWriter {
public:
    // Told on the writer's thread once a capture is on disk (no fault) or
    // could not be kept (why).
    using Written = std::function<void(const QString& id, const std::optional<QString>& fault)>;

    SpoolWriter(CaptureSpool spool, Written written);
    // Finishes every write handed over: none is dropped half done.
    ~SpoolWriter();
    SpoolWriter(const SpoolWriter&) = delete;
    SpoolWriter& operator=(const SpoolWriter&) = delete;

    void write(CapturedNote note);

private:
    CaptureSpool spool_;
    Written written_;
    QThreadPool thread_;  // of one thread, whose queue keeps the order
};

}  // namespace clipboard
