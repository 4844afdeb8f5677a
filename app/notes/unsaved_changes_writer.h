#pragma once
#include "app/notes/unsaved_changes_file.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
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
    // none: the file goes. `lastResort` as UnsavedChangesFile::keep;
    // `then` runs on the handing thread once file() shows that write (or
    // one made after it).
    void keepSoon(std::vector<Change> changes, bool lastResort = false, std::function<void()> then = {});
    // Written now, as UnsavedChangesFile::keep, once the write under way
    // ended; what was handed over before is older and passed over. Nothing
    // is written when file() is these very changes written already.
    bool keepNow(const std::vector<Change>& changes, bool lastResort);
    // Whether file() is what writing `changes` gave, with no write after it
    // waiting: they are held there, or no place took them (with
    // `lastResort`, also none of the last places).
    bool shows(const std::vector<Change>& changes, bool lastResort) const;
    const UnsavedChangesFile& file() const { return shown_; }
    // Called after each write handed over, with where the changes were
    // kept before it and why they could not be.
    std::function<void(const QString& pathBefore, const QString& whyBefore)> onWritten;

private:
    struct Handed {
        std::vector<Change> changes;
        bool lastResort = false;
    };
    void run();
    bool showsLocked(const std::vector<Change>& changes, bool lastResort) const;

    UnsavedChangesFile file_;   // the writing thread's while it writes
    UnsavedChangesFile shown_;  // the handing thread's
    Handed shownHanded_;        // what shown_ is the outcome of
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Handed> next_;
    std::vector<std::function<void()>> then_;  // for the write handed over next
    int written_ = 0;      // writes ended, counted on the writing side
    int shownWritten_ = 0;  // the last of them shown
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
