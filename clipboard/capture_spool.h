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
    // Every kept capture, in the order taken (one an earlier build wrote
    // without an order by its date). A file that cannot be read is moved
    // to "Unreadable" beside the others, once, and logged; a capture whose
    // date cannot be read keeps the time its file was written. Only what
    // the spool could have written is read: an entry that is no regular
    // file (a link, a folder, a pipe) or is larger than the largest capture
    // is left where it is and logged. A folder that is itself a link holds
    // nothing: whatever it leads to is not the spool's own.
    std::vector<CapturedNote> pending() const;
    // Takes up what a writer ended mid-write left (<id>.json.XXXXXX): a
    // complete capture becomes <id>.json, anything else goes to
    // "Unreadable". Only at start, while nothing is being written.
    void takeUpLeftovers() const;

    // The largest spool file read: the JSON of the largest text the helper
    // takes from the clipboard, every character escaped.
    static qint64 largestFile();

private:
    QString fileFor(const QString& id) const;
    void setAside(const QString& path) const;
    bool folderIsLink() const;
    QString folder_;
};

}  // namespace clipboard
