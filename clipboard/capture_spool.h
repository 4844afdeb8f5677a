#pragma once
#include "clipboard/capture_store.h"

#include <QString>
#include <vector>

namespace clipboard {

// Captures not yet in the note store, one small file each, so that a text
// whose save fails, or a helper that ends before the save, loses nothing.
// Written before the save and removed after it.
class CaptureSpool {
public:
    // An empty folder keeps nothing.
    explicit CaptureSpool(QString folder) : folder_(std::move(folder)) {}
    // "Capture Spool" beside the note store in the group container.
    static QString defaultFolder();

    // Writes the capture whole and checks it reached the disk, or leaves no
    // file at all. False with *why (the folder, "disk full", "read-only")
    // when it could not be kept.
    bool keep(const CapturedNote& note, QString* why) const;
    void remove(const QString& id) const;
    // Every kept capture, oldest first. A file that cannot be read is moved
    // to "Unreadable" beside the others, once, and logged; a capture whose
    // date cannot be read keeps the time its file was written.
    std::vector<CapturedNote> pending() const;

private:
    QString fileFor(const QString& id) const;
    void setAside(const QString& path) const;
    QString folder_;
};

}  // namespace clipboard
