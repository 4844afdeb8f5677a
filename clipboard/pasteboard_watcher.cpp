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
    auto text = pasteboard_.plainText();
    // Not plain text: keep the old count, so the next poll reads again.
    if (!text) return;
    onCopy_(*text);
    // The count read before the text: a copy that lands while onCopy runs
    // is still seen by the next poll.
    changeCount_ = count;
}

}  // namespace clipboard
