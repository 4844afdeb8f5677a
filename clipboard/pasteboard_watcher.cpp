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
    // A newer change. Starting its read ends the older one, with that one's
    // text if its answer is already here: the older copy is still reported,
    // so the first copy of a pair is never overtaken by the second.
    reading_ = true;
    readingCount_ = count;
    std::weak_ptr<int> alive = alive_;
    // Taken with the count: the time of the change this read answers for.
    const std::optional<double> changeTime = pasteboard_.changeTime();
    pasteboard_.readPlainText([this, alive, count, changeTime](std::optional<QString> text) {
        if (alive.expired()) return;
        if (readingCount_ == count) reading_ = false;
        // Not plain text, or no answer: keep the old count, so the next poll
        // reads again. A change taken as reported meanwhile, or older than
        // one reported, stays reported.
        if (!text || count <= changeCount_) return;
        onCopy_(*text, changeTime);
        // The count read before the text: a copy that lands while onCopy
        // runs is still seen by the next poll.
        changeCount_ = std::max(changeCount_, count);
    });
}

}  // namespace clipboard
