#pragma once
#include "platform/pasteboard.h"
#include "platform/timers.h"

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>

namespace clipboard {

// How a reported copy was timed by the X server, where it knows it, and
// read.
struct CopyTimes {
    long changeCount = 0;              // the change this text answers for
    std::optional<double> changeTime;  // the server's time of this copy's change
    // The change just before this one, when its text is unknown: the
    // helper was held up past it, or its owner did not answer in time.
    struct Unread {
        double time;
        bool ownerSilent = false;  // it was asked, but never answered
        bool crowdedOut = false;   // not asked: as many reads as allowed were open
        bool refused = false;      // its program refused it, having copied again
    };
    std::optional<Unread> unreadBefore;
    // Bytes of the owner's text that were not UTF-8, each replaced by U+FFFD.
    qsizetype replacedBytes = 0;
    // Handed to takesAhead as soon as it was read, ahead of older reads.
    bool takenAhead = false;
    // Its owner answered once a newer change was known: the text may be
    // what the owner held by then rather than this change's.
    bool answeredLate = false;
    // A large text's hold (see GeneralPasteboard::readHold): kept as long as
    // the text is, by whoever keeps it.
    platform::LargeTextHolds::Hold hold;
};

// Reads each change of the general pasteboard as the pasteboard tells of
// it (and polls, for a pasteboard that does not tell), and reports each new
// plain text once, in the order of the changes, with the time of its change
// when the pasteboard knows it. Several changes told together (the helper
// was held up) are seen as one copy of the latest text; the one before it
// is named to the report, so that copies read late are never paired. Each
// change is read
// without waiting, beside the reads of earlier ones, which a newer change
// never cuts short: an owner answering late is still heard. An owner that
// never answers holds up nothing past its patience: its read ends as "no
// text" and a later poll reads again. An owner that answers it has no text
// is asked once per change. A text arriving in parts is read to its end,
// beside the reads of newer changes.
class PasteboardWatcher {
public:
    using OnCopy = std::function<void(const QString& text, const CopyTimes& times)>;
    PasteboardWatcher(platform::GeneralPasteboard& pasteboard, long changeCount, platform::TimerService& timers,
                      OnCopy onCopy);
    ~PasteboardWatcher();
    PasteboardWatcher(const PasteboardWatcher&) = delete;
    PasteboardWatcher& operator=(const PasteboardWatcher&) = delete;

    // Reads each change as the pasteboard tells of it, and polls every
    // `interval` seconds from now on, replacing an earlier timer.
    void start(double interval);
    void stop();
    void poll();
    // Takes the pasteboard's present content as already reported.
    void skipCurrentChange() { changeCount_ = pasteboard_.changeCount(); }
    // Offered each text as soon as it is read, before older reads end;
    // true takes it (it is still reported in order, marked takenAhead).
    std::function<bool(const QString& text, const CopyTimes& times)> takesAhead;

    // At most this many reads side by side; a change past them is left to
    // a later poll, which reads the latest.
    static constexpr std::size_t kMostReads = 10;

private:
    platform::GeneralPasteboard& pasteboard_;
    long changeCount_;
    platform::TimerService& timers_;
    std::unique_ptr<platform::TimerHandle> timer_;
    OnCopy onCopy_;
    // The reads in flight or waiting for an older one, by change count.
    struct Read {
        CopyTimes times;
        bool finished = false;
        std::optional<QString> text;
        bool unanswered = false;
        bool refused = false;
    };
    std::map<long, Read> reads_;
    // Changes whose owner never answered, and those it refused having
    // copied again, the latest few of each.
    std::deque<long> silentChanges_;
    std::deque<long> refusedChanges_;
    // The latest change left unread since kMostReads were open.
    long crowdedOut_ = 0;
    void readFinished(long count, std::optional<QString> text);
    // Reports the finished reads in the order of their changes.
    void reportFinishedReads();
    void report(long count, Read& read);
    // Reads that answer after the watcher is gone find it expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace clipboard
