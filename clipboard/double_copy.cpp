#include "clipboard/double_copy.h"

#include "clipboard/elapsed.h"

namespace clipboard::Pasteboard {
namespace {

// Unicode canonical equivalence: a precomposed letter equals its
// decomposed form.
bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace

void detectDoubleCopy(const QString& text, std::optional<double> changeTime, Box& box, const Callback& callback,
                      const platform::Clock& clock) {
    const double now = changeTime.value_or(clock.monotonicSeconds());
    if (box && canonicallyEqual(box->value, text) && elapsedMicroseconds(box->timestamp, now) <= kOneSecond) {
        box.reset();
        callback(text);
        return;
    }
    box = Item{now, text};
}

std::unique_ptr<DoubleCopyWatch> watchDoubleCopy(platform::GeneralPasteboard& pasteboard,
                                                 platform::TimerService& timers, const platform::Clock& clock,
                                                 Callback callback) {
    auto watch = std::make_unique<DoubleCopyWatch>();
    watch->box = std::make_shared<Box>();
    watch->watcher = std::make_unique<PasteboardWatcher>(
        pasteboard, pasteboard.changeCount(), timers,
        [box = watch->box, callback = std::move(callback), &clock](const QString& text,
                                                                    std::optional<double> changeTime) {
            detectDoubleCopy(text, changeTime, *box, callback, clock);
        });
    watch->watcher->start(0.1);
    return watch;
}

}  // namespace clipboard::Pasteboard
