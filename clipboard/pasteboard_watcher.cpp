#include "clipboard/pasteboard_watcher.h"

#include <algorithm>

namespace clipboard {

PasteboardWatcher::PasteboardWatcher(platform::GeneralPasteboard& pasteboard, long changeCount,
                                     platform::TimerService& timers, OnCopy onCopy)
    : pasteboard_(pasteboard), changeCount_(changeCount), timers_(timers), onCopy_(std::move(onCopy)) {}

void PasteboardWatcher::start(double interval) {
    stop();
    timer_ = timers_.every(interval, [this] { poll(); });
}

void PasteboardWatcher::stop() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

void PasteboardWatcher::poll() {
    const long count = pasteboard_.changeCount();
    if (count == changeCount_) return;
    // The answer for this change is on its way.
    if (reading_ && readingCount_ == count) return;
    // An older copy's text is still arriving: a new read would throw it
    // away, and with it the first copy of a pair. The newer change is read
    // once it is in.
    if (reading_ && pasteboard_.readUnderway()) return;
    // A newer change. Starting its read ends the older one, with that one's
    // text if its answer is already here: the older copy is still reported,
    // so the first copy of a pair is never overtaken by the second.
    reading_ = true;
    readingCount_ = count;
    std::weak_ptr<int> alive = alive_;
    // Taken with the count: the time of the change this read answers for.
    CopyTimes times;
    times.changeCount = count;
    times.changeTime = pasteboard_.changeTime();
    pasteboard_.readPlainText([this, alive, count, times](std::optional<QString> text) mutable {
        if (alive.expired()) return;
        if (readingCount_ == count) reading_ = false;
        // A change taken as reported meanwhile, or older than one reported,
        // stays reported.
        if (count <= changeCount_) return;
        if (!text) {
            // An owner that offers no text (an image, a file list) is not
            // asked again until the next change; one that did not answer is.
            if (!pasteboard_.readWentUnanswered()) changeCount_ = count;
            return;
        }
        // Known only now: the change before this one may have been read by
        // an older read that ended meanwhile.
        // A change that left the clipboard without an owner (the program
        // that copied ended) is no copy: the copy read before it still is the
        // last one. A change not known any more is taken for a copy.
        for (long unread = count - 1; unread > changeCount_; --unread) {
            const auto before = pasteboard_.change(unread);
            if (before && before->owner == 0) continue;
            times.unreadBefore = CopyTimes::Unread{before ? before->time : 0};
            break;
        }
        times.replacedBytes = pasteboard_.readReplacedBytes();
        onCopy_(*text, times);
        // The count read before the text: a copy that lands while onCopy
        // runs is still seen by the next poll.
        changeCount_ = std::max(changeCount_, count);
    });
}

}  // namespace clipboard
