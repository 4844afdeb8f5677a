#pragma once
#include "platform/pasteboard.h"
#include "platform/timers.h"

#include <QString>
#include <functional>
#include <optional>
#include <memory>

namespace clipboard {

// Polls the general pasteboard and reports each new plain text once, with
// the time of its change when the pasteboard knows it.
// Several changes between two polls are seen as one copy of the latest text.
// The text is read without waiting, so an owner that never answers holds up
// nothing: its read ends as "no text" and a later poll reads again.
class PasteboardWatcher {
public:
    using OnCopy = std::function<void(const QString& text, std::optional<double> changeTime)>;
    PasteboardWatcher(platform::GeneralPasteboard& pasteboard, long changeCount, platform::TimerService& timers,
                      OnCopy onCopy);
    PasteboardWatcher(const PasteboardWatcher&) = delete;
    PasteboardWatcher& operator=(const PasteboardWatcher&) = delete;

    // Polls every `interval` seconds from now on, replacing an earlier timer.
    void start(double interval);
    void stop();
    void poll();
    // Takes the pasteboard's present content as already reported.
    void skipCurrentChange() { changeCount_ = pasteboard_.changeCount(); }

private:
    platform::GeneralPasteboard& pasteboard_;
    long changeCount_;
    platform::TimerService& timers_;
    std::unique_ptr<platform::TimerHandle> timer_;
    OnCopy onCopy_;
    // The read in flight, if any, and the change count it answers for.
    bool reading_ = false;
    long readingCount_ = 0;
    // Reads that answer after the watcher is gone find it expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace clipboard
