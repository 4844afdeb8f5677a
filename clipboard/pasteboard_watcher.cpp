#include "clipboard/pasteboard_watcher.h"

namespace clipboard {

PasteboardWatcher::PasteboardWatcher(platform::GeneralPasteboard& pasteboard, long changeCount,
                                     platform::TimerService& timers, std::function<void(const QString&)> onCopy)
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
    // A newer change: whatever an older read would say is out of date.
    const std::uint64_t generation = ++readGeneration_;
    reading_ = true;
    readingCount_ = count;
    std::weak_ptr<int> alive = alive_;
    pasteboard_.readPlainText([this, alive, generation, count](std::optional<QString> text) {
        if (alive.expired() || generation != readGeneration_) return;
        reading_ = false;
        // Not plain text, or no answer: keep the old count, so the next poll
        // reads again. A change taken as reported meanwhile stays reported.
        if (!text || changeCount_ == count) return;
        onCopy_(*text);
        // The count read before the text: a copy that lands while onCopy
        // runs is still seen by the next poll.
        changeCount_ = count;
    });
}

}  // namespace clipboard
