#include "clipboard/double_copy.h"

#include "clipboard/elapsed.h"
#include "platform/log.h"

#include <QRandomGenerator>
#include <utility>

namespace clipboard::Pasteboard {
namespace {

// Unicode canonical equivalence: a precomposed letter equals its
// decomposed form.
bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

TextPrint printOf(const QString& text) {
    // Seeded once per process: a text made to match another's print on
    // purpose would need this process's seeds.
    static const std::array<std::size_t, 2> seeds{QRandomGenerator::system()->generate64(),
                                                  QRandomGenerator::system()->generate64()};
    // Shared, not copied, when the text is composed already.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    return {composed.size(), {qHash(QStringView(composed), seeds[0]), qHash(QStringView(composed), seeds[1])}};
}

// The copy as the rule remembers it until the next one.
Item remembered(double now, const QString& text) {
    if (text.size() <= kLargeCopy) return Item{now, text, false, std::nullopt};
    return Item{now, QString(), false, printOf(text)};
}

bool sameText(const Item& item, const QString& text) {
    return item.print ? *item.print == printOf(text) : canonicallyEqual(item.value, text);
}

// The heap a large copy's read grew is handed back once its text is gone,
// whatever the watcher is doing by then: a change read again and again (an
// owner that never answers) would otherwise keep it for good.
void letGoLater(DoubleCopyWatch& watch, platform::TimerService& timers) {
    watch.letGo = timers.after(kLetGoAfter, [&watch] { watch.releaseMemory(); });
}

}  // namespace

void detectDoubleCopy(const QString& text, const CopyTimes& times, Box& box, const Callback& callback,
                      const platform::Clock& clock) {
    const double now = times.changeTime.value_or(clock.monotonicSeconds());
    if (times.unreadBefore && times.changeTime &&
        *times.changeTime - times.unreadBefore->time >= kOneCopySpan) {
        // The copy before this one was never read (the helper was held up,
        // or its owner never answered): its text is gone, so nothing says
        // the two were the same text, even from one window (an editor
        // copying "A" and then "B"). No pair.
        if (elapsedMicroseconds(times.unreadBefore->time, now) <= kOneSecond) {
            const CopyTimes::Unread& unread = *times.unreadBefore;
            platform::systemLog(
                unread.refused ? "[QuillariumClipboard] INFO: Two copies within a second, but the program that "
                                 "made the first refused to give its text, having copied again by then, so no "
                                 "note is made"
                : unread.ownerSilent ? "[QuillariumClipboard] INFO: Two copies within a second, but the program "
                                       "that made the first never gave its text, so no note is made"
                : unread.crowdedOut ? "[QuillariumClipboard] INFO: Two copies within a second, but the first came "
                                      "while other programs kept many reads waiting, so it was not read and no "
                                      "note is made"
                                    : "[QuillariumClipboard] INFO: Two copies within a second were read late; the "
                                      "first one's text is unknown, so no note is made");
        }
        box = remembered(now, text);
        return;
    }
    if (box && sameText(*box, text) && elapsedMicroseconds(box->timestamp, now) <= kOneSecond) {
        if (box->noted && times.answeredLate) {
            // The pair's text again, given once a newer change was known:
            // an owner answering with what it holds now, already noted.
            box->timestamp = now;
            return;
        }
        if (box->noted) {
            // A third copy, answered in time: the first of a new pair.
            box = remembered(now, text);
            return;
        }
        // A large text is not kept for that.
        if (text.size() > kLargeCopy) {
            box.reset();
        } else {
            box = Item{now, text, true, std::nullopt};
        }
        callback(text, times);
        return;
    }
    box = remembered(now, text);
}

std::unique_ptr<DoubleCopyWatch> watchDoubleCopy(platform::GeneralPasteboard& pasteboard,
                                                 platform::TimerService& timers, const platform::Clock& clock,
                                                 Callback callback) {
    auto watch = std::make_unique<DoubleCopyWatch>();
    watch->box = std::make_shared<Box>();
    watch->watcher = std::make_unique<PasteboardWatcher>(
        pasteboard, pasteboard.changeCount(), timers,
        [watched = watch.get(), callback = std::move(callback), &clock, &timers](const QString& text,
                                                                                  const CopyTimes& times) {
            Box& box = *watched->box;
            if (times.takenAhead) {
                box.reset();
            } else {
                detectDoubleCopy(text, times, box, callback, clock);
            }
            if (text.size() <= kLargeCopy) return;
            letGoLater(*watched, timers);
        });
    watch->watcher->takesAhead = [watched = watch.get()](const QString& text, const CopyTimes& times) {
        if (!watched->claim || times.changeCount <= watched->claimedAfter ||
            !platform::changedAfter(times.changeTime, watched->claimedAfterTime))
            return false;
        std::exchange(watched->claim, nullptr)(text, times);
        return true;
    };
    watch->watcher->start(0.1);
    return watch;
}

}  // namespace clipboard::Pasteboard
