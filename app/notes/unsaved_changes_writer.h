#pragma once
#include "app/notes/unsaved_changes_file.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Rewrites the unsaved-changes file on a thread of its own, so that a flush
// to a busy disk (a tenth of a second and more) never holds the window: of
// the changes handed over while a write runs, only the newest is written
// after it. What became of each write reaches the handing thread through
// onWritten; file() is the file as last known there.
class UnsavedChangesWriter final : public QObject {
public:
    using Change = UnsavedChangesFile::Change;

    explicit UnsavedChangesWriter(const std::string& storePath);
    // Writes what was handed over, then ends.
    ~UnsavedChangesWriter() override;
    UnsavedChangesWriter(const UnsavedChangesWriter&) = delete;
    UnsavedChangesWriter& operator=(const UnsavedChangesWriter&) = delete;

    // Written soon, in place of anything handed over and not yet written;
    // none: the file goes.
    void keepSoon(std::vector<Change> changes);
    // Written now, as UnsavedChangesFile::keep, once the write under way
    // ended; what was handed over before is older and passed over.
    bool keepNow(const std::vector<Change>& changes, bool lastResort);
    const UnsavedChangesFile& file() const { return shown_; }
    // Called after each write handed over, with where the changes were
    // kept before it and why they could not be.
    std::function<void(const QString& pathBefore, const QString& whyBefore)> onWritten;

private:
    void run();

    UnsavedChangesFile file_;   // the writing thread's while it writes
    UnsavedChangesFile shown_;  // the handing thread's
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::vector<Change>> next_;
    int written_ = 0;      // writes ended, counted on the writing side
    int shownWritten_ = 0;  // the last of them shown
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
