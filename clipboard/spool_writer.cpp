#include "clipboard/spool_writer.h"

namespace clipboard {

SpoolWriter::SpoolWriter(CaptureSpool spool, Written written)
    : spool_(std::move(spool)), written_(std::move(written)) {
    thread_.setMaxThreadCount(1);
    thread_.setObjectName("capture spool");
}

SpoolWriter::~SpoolWriter() { thread_.waitForDone(); }

void SpoolWriter::write(CapturedNote note) {
    thread_.start([this, note = std::move(note)]() mutable {
        QString why;
        const bool kept = spool_.keep(note, &why);
        const QString id = note.id;
        // The text goes now, not when the pool gets round to freeing the task.
        note = {};
        written_(id, kept ? std::nullopt : std::optional<QString>(why));
    });
}

}  // namespace clipboard
