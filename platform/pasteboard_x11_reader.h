#pragma once
#include "platform/large_text_holds.h"
#include "platform/text_in_parts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <deque>
#include <utility>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;
struct xcb_connection_t;
union _XEvent;
class QSocketNotifier;
class QTimer;

namespace platform {

class ParkedTexts;

// Reads a selection's plain text (CLIPBOARD, or PRIMARY for a terminal) on a
// private X connection, so that an owner that never answers cannot hold up
// the caller: a read gives up once the owner has been silent for a deadline.
// Large texts arrive in INCR chunks; the deadline then counts from the last
// chunk. Reads run side by side, each to its own answer or deadline, but one
// large text arrives at a time: a read answered in chunks while another
// text is arriving waits until it is in, and a large property is taken a
// slice per turn of the event loop, its next slices asked for (on a second
// connection) before one is taken in. A text over the largest taken is no
// text, at once, but its transfer is still taken to its end without being
// kept, so that its owner finishes. No request for a change (a second
// target included) is sent once a newer change is known: it would reach
// the newer owner. Each request carries the server's time of the change it
// reads, so that an owner that took the selection later refuses it rather
// than answering with its own text; an answer to a request the server
// handled after another program took the selection is that program's (many
// do not refuse), and counts as no text; a transfer in chunks it began is
// still taken to its end, since its owner serves nothing else meanwhile, and
// is the text of that program's change. A window that refuses a request
// older than a copy it made since ends the read as refused: it is never
// asked again for the later copy, whose text is not the change's. It also
// counts the selection's changes, each
// with the X server's time of the change. Once given a folder for large
// texts, a transfer in parts that begins while another large text is held
// in memory (LargeTextHolds) keeps its bytes there as they come, its owner
// served at its own pace, and its read is answered once that text is let
// go (ParkedTexts).
class X11ClipboardReader final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString>)>;

    // nullptr when no X server can be reached. `selection` names the
    // selection's atom.
    static std::unique_ptr<X11ClipboardReader> open(const char* selection = "CLIPBOARD");
    ~X11ClipboardReader() override;

    // Starts a read and returns at once; `done` runs later on this thread
    // with the text, or absent when there is no text or the owner stayed
    // silent for `silenceMs`. Reads still unfinished go on beside it.
    void read(int silenceMs, Done done);
    // The same, waiting here for the answer (at most silenceMs per answer).
    std::optional<QString> readNow(int silenceMs);

    // Whether the server reports the selection's changes (XFixes).
    bool seesChanges() const { return seesChanges_; }
    // Raised at every change of the selection's owner seen so far.
    long changeCount() const { return changeCount_; }
    // The server's time of the latest change, in seconds on a clock that
    // never goes back (the server's 32-bit millisecond count, unwrapped);
    // absent before the first change.
    std::optional<double> changeTime() const;
    // The server's time (as changeTime) and the new owner window of the
    // change that raised the count to `count`, while among the last few.
    std::optional<std::pair<double, unsigned long>> change(long count) const;
    // Inside a read's `done`: whether it ended because the owner stayed
    // silent, not because it offers no text.
    bool lastReadUnanswered() const { return lastReadUnanswered_; }
    // Inside a read's `done`: whether it ended because the window that made
    // the change refused it, having copied again: its text is unknown, not
    // absent.
    bool lastReadRefused() const { return lastReadRefused_; }
    // Inside a read's `done`: how many bytes of its text were not UTF-8.
    qsizetype lastReadReplacedBytes() const { return lastReadReplacedBytes_; }
    // Inside a read's `done`: the hold of a large text (none for a small
    // one), to be kept as long as the text is.
    LargeTextHolds::Hold lastReadHold() const { return lastReadHold_; }
    // Where transfers that begin while another large text is held keep
    // their bytes; what an earlier run left there is removed. Reads that
    // wait for their answer never do.
    void keepLargeTextsIn(const QString& folder);
    // The helper is about to end: the texts kept on disk and waiting for
    // their turn are decoded now, beside whatever is held, and their reads
    // answered, until `deadline`. How many are left unread.
    std::size_t finishTextsOnDisk(QDeadlineTimer deadline);
    // The helper is about to end: the large texts still arriving, and those
    // waiting for their turn to, are taken to their end here, one at a time
    // as ever, each read answered as it would have been, while their owners
    // keep sending and until `deadline`. One whose owner sends nothing for
    // kEndStallMs is given up. Those given up are logged as lost, with their
    // size; how many. Run before finishTextsOnDisk: a text that ends on disk
    // is decoded there.
    std::size_t finishTransfers(QDeadlineTimer deadline);
    // At the end, an owner that sends nothing for this long is taken to
    // have stopped (while running it is given longer: nothing waits then).
    static constexpr int kEndStallMs = 3000;
    // Runs once the changes that came together are counted.
    std::function<void()> onChange;

private:
    struct Request;
    struct Change;
    enum class NoText { Offered, Silent, Refused, OnDisk };
    X11ClipboardReader(_XDisplay* display, xcb_connection_t* slices, const char* selection);
    Request& start(int silenceMs, Done done);
    void convert(Request& request);
    void handleEvents();
    void handle(const _XEvent& event);
    Request* requestFor(unsigned long window) const;
    void destroyWindows(const Request& request);
    // For a read of a change not told by the server: asks the server's
    // present time, which the requests then carry.
    void askServerTime(Request& request);
    unsigned long newWindow();
    void takeProperty(Request& request);
    // One slice of the property; true while more of it is there (the read
    // goes on).
    bool takeSlice(Request& request);
    // Asks for the property's next slices, as many as may wait.
    void askSlices(Request& request);
    // Drops the answers to slices asked for and not taken.
    void forgetSlices(Request& request);
    // Whether a property is being taken, or its next part waits.
    static bool slicesDue(const Request& request);
    // The next slice of a property taken partway, at the next turn.
    void takeSlicesLater();
    // Counts and decodes what a property brought.
    void takeBytes(Request& request, unsigned long type, QByteArrayView bytes);
    // Decodes its text as it comes, or keeps its bytes on disk while
    // another large text is held.
    void beginText(Request& request, TextInParts::Encoding encoding);
    void decodeInMemory(Request& request, TextInParts::Encoding encoding);
    void keepOnDisk(Request& request, QByteArrayView bytes);
    // Its bytes on disk are all in: answered once no other large text is held.
    void park(Request& request);
    // Ends the read of a text over the largest taken as no text; its owner's
    // parts are still taken to the end.
    void dropTextOverTheCap(Request& request);
    void dropText(Request& request);
    // Whether the owner's answer says its text comes in chunks (INCR).
    bool answeredInParts(Request& request);
    // The text's size an INCR answer gives.
    static void takeAnnouncedSize(Request& request, int format, unsigned long items, const unsigned char* value);
    void beginTransfer(Request& request);
    void allowChunkSilence(Request& request);
    // Once a transfer ends: the oldest read held behind it goes on.
    void startHeldTransfer();
    bool transferring() const;
    // Whether a program other than the one that made the request's change
    // took the selection before the server handled its latest request.
    bool reachedAnotherOwner(const Request& request) const;
    // The latest change made before the server handled the request's latest
    // asking: its owner was handed it. Absent when no longer known.
    std::optional<long> reachedChange(const Request& request) const;
    const Change* known(long count) const;
    // A refusal: asks again, ends the read as refused, or reads it as an
    // owner that offers no text would be.
    void refused(Request& request);
    // An answer in chunks that another program's change was handed: its
    // transfer goes on, for a read of that change or for no one.
    void keepTransferGoing(Request& request);
    Request* transferWithoutRead(long count) const;
    static bool waitsForTheOwner(const Request& request);
    // A read whose text is arriving in parts, or waits for its turn to.
    static bool awaitsLargeText(const Request& request);
    // At the end: a read given up on, logged with what came of its text.
    void giveUpAtTheEnd(Request& request);
    void endTransfersWithoutRead();
    void finish(Request& request, std::optional<QString> text, NoText why = NoText::Offered);
    // Hands a read's caller its answer.
    void tell(Done done, std::optional<QString> text, NoText why, qsizetype replacedBytes,
              LargeTextHolds::Hold hold = nullptr);
    // The owner has just been heard from: its silence counts from now.
    void heardFrom(Request& request);
    // Ends the reads whose owner has been silent too long, and sets the
    // timer for the next one due.
    void endSilentReads();
    void armDeadline();
    void flush();

    _XDisplay* display_;
    // A second connection for a property's slices: its requests can be sent
    // ahead and their answers taken later, which Xlib cannot.
    xcb_connection_t* slices_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* deadline_ = nullptr;
    std::vector<std::unique_ptr<Request>> requests_;
    bool slicesDue_ = false;
    unsigned long clipboard_, property_, incr_, utf8_, utf8Mime_, string_, serverTime_;
    bool seesChanges_ = false;
    int fixesEventBase_ = 0;
    long changeCount_ = 0;
    std::optional<unsigned long> lastChangeMs_;  // raw server time
    unsigned long long wraps_ = 0;               // times the server's clock wrapped
    // The time the latest change's owner gave for taking the selection, as
    // the server keeps it: the time requests for that change carry.
    std::optional<unsigned long> ownedSinceMs_;
    struct Change {
        long count;
        double time;
        unsigned long owner;
        // The last of this reader's requests the server had handled when
        // the change was made.
        unsigned long serial;
        unsigned long ownedSinceMs;  // the time requests for it carry
    };
    std::deque<Change> changes_;  // the last few
    bool lastReadUnanswered_ = false;
    bool lastReadRefused_ = false;
    qsizetype lastReadReplacedBytes_ = 0;
    LargeTextHolds::Hold lastReadHold_;
    QString largeTextFolder_;
    std::unique_ptr<ParkedTexts> parked_;
};

}  // namespace platform
