#include "clipboard/pasteboard_watcher.h"

#include "clipboard/elapsed.h"

#include <algorithm>

namespace clipboard {
namespace {

// How many silent or refused changes are remembered: as many as the
// pasteboard keeps.
constexpr std::size_t kSilentChangesKept = 4;

void remember(std::deque<long>& changes, long count) {
    changes.push_back(count);
    if (changes.size() > kSilentChangesKept) changes.pop_front();
}

bool among(const std::deque<long>& changes, long count) {
    return std::find(changes.begin(), changes.end(), count) != changes.end();
}

// Whether a change at `later` is too far after one at `earlier` to pair
// with it; unknown times never are.
bool tooFarToPair(const CopyTimes& earlier, const CopyTimes& later) {
    return earlier.changeTime && later.changeTime &&
           elapsedMicroseconds(*earlier.changeTime, *later.changeTime) > kOneSecond;
}

}  // namespace

PasteboardWatcher::PasteboardWatcher(platform::GeneralPasteboard& pasteboard, long changeCount,
                                     platform::TimerService& timers, OnCopy onCopy)
    : pasteboard_(pasteboard), changeCount_(changeCount), timers_(timers), onCopy_(std::move(onCopy)) {}

PasteboardWatcher::~PasteboardWatcher() { stop(); }

void PasteboardWatcher::start(double interval) {
    stop();
    timer_ = timers_.every(interval, [this] { poll(); });
    // Read at once: a request sent once the next change is made would
    // reach the next owner.
    pasteboard_.setOnChange([this] { poll(); });
}

void PasteboardWatcher::stop() {
    pasteboard_.setOnChange(nullptr);
    if (timer_) timer_->cancel();
    timer_.reset();
}

void PasteboardWatcher::poll() {
    const long count = pasteboard_.changeCount();
    if (count == changeCount_) return;
    // The answer for this change is on its way, or waits for an older one;
    // unless its owner stayed silent: a busy one (sending an older change's
    // large text) may answer now, and only while this is the clipboard's
    // change can it be asked again.
    if (const auto read = reads_.find(count); read != reads_.end()) {
        if (!read->second.finished || !read->second.unanswered) return;
        reads_.erase(read);
    }
    if (reads_.size() >= kMostReads) {
        // Said with the copy after it, should they be a pair: the helper
        // was not held up, its reads were all taken.
        crowdedOut_ = count;
        return;
    }
    // Earlier reads go on: a newer change never cuts short the read of the
    // first copy of a pair, nor does a large one arriving in parts hold up
    // the read of a newer one (the pasteboard takes one large text at a
    // time).
    Read& read = reads_[count];
    // Taken with the count: the time of the change this read answers for.
    read.times.changeCount = count;
    read.times.changeTime = pasteboard_.changeTime();
    std::weak_ptr<int> alive = alive_;
    pasteboard_.readPlainText([this, alive, count](std::optional<QString> text) {
        if (!alive.expired()) readFinished(count, std::move(text));
    });
}

void PasteboardWatcher::readFinished(long count, std::optional<QString> text) {
    const auto found = reads_.find(count);
    if (found == reads_.end()) return;
    Read& read = found->second;
    read.finished = true;
    read.unanswered = !text && pasteboard_.readWentUnanswered();
    read.refused = !text && pasteboard_.readWentRefused();
    read.times.replacedBytes = pasteboard_.readReplacedBytes();
    read.times.hold = pasteboard_.readHold();
    read.times.answeredLate = pasteboard_.changeCount() != count;
    read.text = std::move(text);
    // Taken now, it waits for no older read.
    if (read.text && count > changeCount_ && takesAhead && takesAhead(*read.text, read.times))
        read.times.takenAhead = true;
    reportFinishedReads();
}

void PasteboardWatcher::reportFinishedReads() {
    for (auto it = reads_.begin(); it != reads_.end();) {
        if (!it->second.finished) {
            // A newer text waits for an older read that could still pair
            // with it; past a second it cannot, and its answer, should it
            // come, is dropped.
            const auto next = std::next(it);
            if (next == reads_.end() || !tooFarToPair(it->second.times, next->second.times)) return;
            ++it;
            continue;
        }
        const long count = it->first;
        Read read = std::move(it->second);
        it = reads_.erase(it);
        report(count, read);
        // onCopy may have run anything: look again from the oldest.
        it = reads_.begin();
    }
}

void PasteboardWatcher::report(long count, Read& read) {
    // A change taken as reported meanwhile, or older than one reported,
    // stays reported.
    if (count <= changeCount_) return;
    if (!read.text) {
        // An owner that offers no text (an image, a file list) is not asked
        // again until the next change; one that did not answer is. One
        // that refused, having copied again, leaves the change unread: no
        // pair across it.
        if (read.unanswered) {
            remember(silentChanges_, count);
        } else if (read.refused) {
            remember(refusedChanges_, count);
        } else {
            changeCount_ = count;
        }
        return;
    }
    // A change that left the clipboard without an owner (the program that
    // copied ended) is no copy: the copy read before it still is the last
    // one. A change not known any more is taken for a copy.
    CopyTimes times = read.times;
    for (long unread = count - 1; unread > changeCount_; --unread) {
        const auto before = pasteboard_.change(unread);
        if (before && before->owner == 0) continue;
        const bool refused = among(refusedChanges_, unread);
        const bool asked = !refused && (reads_.count(unread) || among(silentChanges_, unread));
        times.unreadBefore = CopyTimes::Unread{before ? before->time : 0, asked, unread == crowdedOut_, refused};
        break;
    }
    onCopy_(*read.text, times);
    // The count read before the text: a copy that lands while onCopy runs
    // is still seen by the next poll.
    changeCount_ = std::max(changeCount_, count);
}

}  // namespace clipboard
