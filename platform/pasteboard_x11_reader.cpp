#include "platform/pasteboard_x11_reader.h"

#include "platform/exact_utf8.h"
#include "platform/heap.h"
#include "platform/log.h"
#include "platform/parked_texts.h"
#include "platform/pasteboard.h"
#include "platform/text_in_parts.h"
#include "platform/text_on_disk.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>
#include <algorithm>
#include <cstdlib>
#include <poll.h>

namespace platform {
namespace {

// Each change and read as it went, for telling why a copy made no note:
// off unless QT_LOGGING_RULES turns on "quillarium.clipboard.reads.debug".
Q_LOGGING_CATEGORY(readsTrace, "quillarium.clipboard.reads", QtInfoMsg)

constexpr int kChunkSilenceMs = 1000;
// What a turn of the event loop takes of a large property: taking a whole
// chunk of several megabytes in one go would hold the thread long enough
// for two changes to be told together, as if it had been held up.
constexpr long kSliceBytes = 256 * 1024;
// Slices asked for before the one in hand is taken in: the server sends
// them while this thread decodes, so a large text costs a round trip per
// part, not per slice, and at most this many slices wait in memory.
constexpr std::size_t kSlicesAhead = 4;
constexpr qsizetype kLargeTransferBytes = 1024 * 1024;
// In the background nothing waits on the read: an owner that has begun
// sending and is slowed by load is given longer between chunks.
constexpr int kBackgroundChunkSilenceMs = 5000;

}  // namespace

struct X11ClipboardReader::Request {
    Window window = 0;
    // While a held read is asked again: the window its owner's transfer
    // went to. An owner still busy with that transfer answers nothing new
    // until it ends, but sends its chunks there once asked; one that gave
    // it up answers the new request. Whichever answers first is read.
    Window heldTransfer = 0;
    // The other of those two once one answered: kept until the read ends,
    // so that a late answer to it finds a window.
    Window spare = 0;
    bool fallbackTarget = false;  // STRING after UTF8_STRING was refused
    bool incremental = false;
    // Answered INCR while another text was arriving in parts: its transfer
    // is not asked for until that one ends, so one large text is held at a
    // time.
    bool held = false;
    bool blocking = false;  // readNow waits for it
    // The change it reads: no request is sent for it once a newer one is
    // known.
    long changeCount = 0;
    // The server time its requests carry: that change's own, never
    // CurrentTime, which an owner answers whenever it took the selection.
    std::optional<unsigned long> time;
    // The number of its latest request on this connection.
    unsigned long convertSerial = 0;
    // Decoded as it arrives: a large text's bytes are never held whole
    // beside it, and no decoding of the whole holds up this thread.
    std::optional<TextInParts> text;
    // Or its bytes as they came, kept on disk: another large text was held
    // in memory when they began.
    std::unique_ptr<TextOnDisk> onDisk;
    // Where its read comes among all reads (LargeTextHolds), and, while its
    // large text is held in memory, its hold.
    quint64 order = 0;
    LargeTextHolds::Hold hold;
    qsizetype received = 0;       // bytes
    // Bytes taken of the property in hand, its later slices still there.
    qsizetype partTaken = 0;
    // Slices asked for and not yet taken, oldest first, and where the next
    // one begins; the size of the property in hand once a slice told it.
    std::deque<unsigned int> slicesAsked;
    qsizetype askedUpTo = 0;
    qsizetype partBytes = -1;
    // The owner's next part came while slices of the one before were still
    // on their way: taken once they are in.
    bool nextPartWaits = false;
    // The size its owner gave (a transfer's lower bound, or the property's),
    // so that the text is made that large at once rather than grown and
    // moved as each part comes.
    qsizetype announcedBytes = 0;
    qsizetype replacedBytes = 0;  // of them, not UTF-8
    // Past the largest text taken: its read has ended as no text and its
    // bytes are no longer kept, but its parts are still taken (and so
    // deleted) to the end, since an owner sending in parts serves nothing
    // else until then (xclip), and one left waiting never pastes again.
    bool overCap = false;
    int silenceMs = 0;
    QElapsedTimer sinceAnswer;
    Done done;
};

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::open(const char* selection) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    xcb_connection_t* slices = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(slices)) {
        xcb_disconnect(slices);
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11ClipboardReader>(new X11ClipboardReader(display, slices, selection));
}

X11ClipboardReader::X11ClipboardReader(Display* display, xcb_connection_t* slices, const char* selection)
    : display_(display), slices_(slices) {
    clipboard_ = XInternAtom(display_, selection, False);
    property_ = XInternAtom(display_, "QUILLARIUM_CLIPBOARD_TEXT", False);
    incr_ = XInternAtom(display_, "INCR", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    utf8Mime_ = XInternAtom(display_, "text/plain;charset=utf-8", False);
    string_ = XA_STRING;
    serverTime_ = XInternAtom(display_, "QUILLARIUM_SERVER_TIME", False);
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { handleEvents(); });
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { endSilentReads(); });
    int errorBase = 0;
    if (XFixesQueryExtension(display_, &fixesEventBase_, &errorBase)) {
        int major = 5, minor = 0;
        XFixesQueryVersion(display_, &major, &minor);
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard_,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        // Once open, every change is told: a copy the server handled before
        // it took this request in would be missed.
        XSync(display_, False);
        seesChanges_ = true;
    }
}

std::optional<std::pair<double, unsigned long>> X11ClipboardReader::change(long count) const {
    const Change* made = known(count);
    if (!made) return std::nullopt;
    return std::pair{made->time, made->owner};
}

bool X11ClipboardReader::transferring() const {
    return std::any_of(requests_.begin(), requests_.end(), [](const auto& request) {
        return (request->incremental && !request->held) || request->heldTransfer || slicesDue(*request);
    });
}

bool X11ClipboardReader::reachedAnotherOwner(const Request& request) const {
    if (request.changeCount == changeCount_) return false;
    const Change* made = known(request.changeCount);
    // Not known any more: many changes came since.
    if (!made) return true;
    // A change's event carries the number of the last of this reader's
    // requests the server had handled when the change was made: one below
    // the request's own came first, and its owner was handed the request.
    return std::any_of(changes_.begin(), changes_.end(), [&](const Change& later) {
        return later.count > request.changeCount && later.owner != 0 && later.owner != made->owner &&
               later.serial < request.convertSerial;
    });
}

std::optional<long> X11ClipboardReader::reachedChange(const Request& request) const {
    if (!known(request.changeCount)) return std::nullopt;
    long reached = request.changeCount;
    for (const Change& later : changes_)
        if (later.count > reached && later.serial < request.convertSerial) reached = later.count;
    return reached;
}

const X11ClipboardReader::Change* X11ClipboardReader::known(long count) const {
    const auto found =
        std::find_if(changes_.begin(), changes_.end(), [&](const Change& change) { return change.count == count; });
    return found == changes_.end() ? nullptr : &*found;
}

bool X11ClipboardReader::slicesDue(const Request& request) {
    return request.partTaken > 0 || !request.slicesAsked.empty() || request.nextPartWaits;
}

bool X11ClipboardReader::waitsForTheOwner(const Request& request) {
    // A held read waits for this reader, not for its owner; one that is
    // waited on here ends at its own patience all the same.
    return !request.held || request.blocking;
}

std::optional<double> X11ClipboardReader::changeTime() const {
    if (!lastChangeMs_) return std::nullopt;
    return static_cast<double>((wraps_ << 32) + *lastChangeMs_) / 1000.0;
}

X11ClipboardReader::~X11ClipboardReader() {
    for (const auto& request : requests_) destroyWindows(*request);
    delete notifier_;
    XCloseDisplay(display_);
    xcb_disconnect(slices_);
}

void X11ClipboardReader::read(int silenceMs, Done done) {
    // The change's owner may be busy with a transfer begun for an older
    // change's request, answering nothing else until it ends: its text.
    if (Request* transfer = transferWithoutRead(changeCount_)) {
        qCDebug(readsTrace, "change %ld read from the transfer its owner began for an older request",
                changeCount_);
        transfer->done = std::move(done);
        return;
    }
    start(silenceMs, std::move(done));
}

X11ClipboardReader::Request* X11ClipboardReader::transferWithoutRead(long count) const {
    const auto found = std::find_if(requests_.begin(), requests_.end(),
                                    [&](const auto& request) { return !request->done && request->changeCount == count; });
    return found == requests_.end() ? nullptr : found->get();
}

std::optional<QString> X11ClipboardReader::readNow(int silenceMs) {
    std::optional<QString> result;
    bool finished = false;
    // Counts the changes already told, so that the request carries the
    // latest one's time.
    handleEvents();
    Request& request = start(silenceMs, [&](std::optional<QString> text) {
        result = std::move(text);
        finished = true;
    });
    request.blocking = true;
    while (!finished) {
        handleEvents();
        if (finished) break;
        const qint64 left = request.silenceMs - request.sinceAnswer.elapsed();
        if (left <= 0) {
            finish(request, std::nullopt, NoText::Silent);
            break;
        }
        if (XEventsQueued(display_, QueuedAlready) > 0) continue;
        pollfd socket{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&socket, 1, static_cast<int>(left));
    }
    return result;
}

X11ClipboardReader::Request& X11ClipboardReader::start(int silenceMs, Done done) {
    auto request = std::make_unique<Request>();
    request->order = LargeTextHolds::nextOrder();
    request->silenceMs = silenceMs;
    request->done = std::move(done);
    request->changeCount = changeCount_;
    request->window = newWindow();
    request->time = ownedSinceMs_;
    requests_.push_back(std::move(request));
    Request& started = *requests_.back();
    if (started.time) {
        convert(started);
    } else {
        askServerTime(started);
    }
    return started;
}

void X11ClipboardReader::askServerTime(Request& request) {
    // No change told (the server reports none, or none since this reader
    // opened): the server's time now stands for the change seen. The owner
    // of now took the selection no later, so it answers; one that takes it
    // after refuses. The time of the last event this reader had would not
    // do: an owner that took the selection after it would refuse every
    // request for its own text.
    XChangeProperty(display_, request.window, serverTime_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    flush();
    heardFrom(request);
}

unsigned long X11ClipboardReader::newWindow() {
    // A window of its own per read: each answer goes to its own read, and a
    // late answer to a read given up on to a window that no longer exists.
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window, PropertyChangeMask);
    return window;
}

void X11ClipboardReader::convert(Request& request) {
    // Once a newer change is known, a request would reach its owner, whose
    // text is not this change's: the change has no text.
    if (request.changeCount != changeCount_) {
        finish(request, std::nullopt);
        return;
    }
    request.convertSerial = XNextRequest(display_);
    XConvertSelection(display_, clipboard_, request.fallbackTarget ? string_ : utf8_, property_, request.window,
                      *request.time);
    qCDebug(readsTrace, "change %ld asked for %s carrying server time %lu, request %lu", request.changeCount,
            request.fallbackTarget ? "STRING" : "UTF8_STRING", *request.time, request.convertSerial);
    flush();
    heardFrom(request);
}

void X11ClipboardReader::flush() {
    XFlush(display_);
    // Flushing can read the answer into Xlib's queue, where the socket
    // notifier never sees it: look at the queue once the loop runs again.
    if (XEventsQueued(display_, QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, [this] { handleEvents(); }, Qt::QueuedConnection);
}

void X11ClipboardReader::heardFrom(Request& request) {
    request.sinceAnswer.start();
    armDeadline();
}

void X11ClipboardReader::armDeadline() {
    qint64 soonest = -1;
    for (const auto& request : requests_) {
        if (!waitsForTheOwner(*request)) continue;
        const qint64 left = std::max<qint64>(0, request->silenceMs - request->sinceAnswer.elapsed());
        if (soonest < 0 || left < soonest) soonest = left;
    }
    if (soonest < 0) {
        deadline_->stop();
    } else {
        deadline_->start(static_cast<int>(soonest));
    }
}

void X11ClipboardReader::endSilentReads() {
    // Looked for anew after each: its callback may start or end reads.
    for (;;) {
        const auto silent = std::find_if(requests_.begin(), requests_.end(), [](const auto& request) {
            return waitsForTheOwner(*request) && request->sinceAnswer.elapsed() >= request->silenceMs;
        });
        if (silent == requests_.end()) break;
        finish(**silent, std::nullopt, NoText::Silent);
    }
    armDeadline();
}

X11ClipboardReader::Request* X11ClipboardReader::requestFor(unsigned long window) const {
    for (const auto& request : requests_)
        if (request->window == window || (window && request->heldTransfer == window)) return request.get();
    return nullptr;
}

void X11ClipboardReader::destroyWindows(const Request& request) {
    for (const Window window : {request.window, request.heldTransfer, request.spare})
        if (window) XDestroyWindow(display_, window);
}

void X11ClipboardReader::handleEvents() {
    const long countBefore = changeCount_;
    // What has come by now, not what comes while it is handled: a text
    // arriving in chunks would hold this thread until its last one, and
    // the changes made meanwhile would be told only then, together, as if
    // this reader had been held up.
    for (int queued = XEventsQueued(display_, QueuedAfterFlush);
         queued > 0 && XEventsQueued(display_, QueuedAlready) > 0; --queued) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
    }
    if (XEventsQueued(display_, QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, [this] { handleEvents(); }, Qt::QueuedConnection);
    // Told once all that came is handled: of changes that came together
    // (this reader was held up), only the latest can still be read.
    if (changeCount_ != countBefore && onChange) onChange();
}

void X11ClipboardReader::handle(const XEvent& event) {
    if (seesChanges_ && event.type == fixesEventBase_ + XFixesSelectionNotify) {
        // The server's time of the change, not of our reading it: a helper
        // held up for a while still times the copies as they were made.
        const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        const unsigned long ms = change.timestamp & 0xFFFFFFFFul;
        if (lastChangeMs_ && ms < *lastChangeMs_ && *lastChangeMs_ - ms > 0x80000000ul) ++wraps_;
        lastChangeMs_ = ms;
        ownedSinceMs_ = change.selection_timestamp;
        ++changeCount_;
        // Kept so that two changes read late are still told apart.
        changes_.push_back({changeCount_, *changeTime(), change.owner, change.serial, change.selection_timestamp});
        if (changes_.size() > 4) changes_.pop_front();
        qCDebug(readsTrace, "change %ld at server time %lu, owner window 0x%lx since %lu, after request %lu",
                changeCount_, ms, change.owner, change.selection_timestamp, change.serial);
        return;
    }
    if (event.type == SelectionNotify) {
        Request* request = requestFor(event.xselection.requestor);
        if (!request || request->window != event.xselection.requestor) return;
        // A program that took the selection before the server handled the
        // request was handed it, and answers with its own text.
        if (reachedAnotherOwner(*request)) {
            if (event.xselection.property != None) keepTransferGoing(*request);
            finish(*request, std::nullopt);
            return;
        }
        if (event.xselection.property != None) {
            // The owner answered anew: it is not in the transfer it began.
            if (request->heldTransfer) request->spare = std::exchange(request->heldTransfer, 0);
            if (!request->incremental && transferring() && answeredInParts(*request)) {
                request->held = true;
                request->incremental = true;
                armDeadline();
                return;
            }
            takeProperty(*request);
        } else {
            refused(*request);
        }
    } else if (event.type == PropertyNotify && event.xproperty.atom == serverTime_) {
        Request* request = requestFor(event.xproperty.window);
        if (request && !request->time) {
            request->time = event.xproperty.time;
            convert(*request);
        }
    } else if (event.type == PropertyNotify && event.xproperty.atom == property_ &&
               event.xproperty.state == PropertyNewValue) {
        Request* request = requestFor(event.xproperty.window);
        if (request && request->heldTransfer == event.xproperty.window) {
            // The owner went on with the transfer it had begun.
            request->spare = std::exchange(request->window, std::exchange(request->heldTransfer, 0));
            request->incremental = true;
            beginTransfer(*request);
        }
        if (request && request->window == event.xproperty.window && request->incremental && !request->held) {
            // Slices of the part before may still be on their way: this
            // one is taken after them.
            if (slicesDue(*request)) {
                request->nextPartWaits = true;
            } else {
                takeProperty(*request);
            }
        }
    }
}

void X11ClipboardReader::refused(Request& request) {
    // The window the request reached, and whether it has copied since the
    // change asked for.
    const Change* asked = known(request.changeCount);
    const std::optional<long> reached = reachedChange(request);
    const Change* holder = reached ? known(*reached) : nullptr;
    const bool copiedAgain =
        asked && holder && asked->owner != 0 && holder->owner == asked->owner &&
        (holder->count > asked->count || std::any_of(changes_.begin(), changes_.end(), [&](const Change& later) {
             return later.count > asked->count && later.owner == asked->owner;
         }));
    if (!copiedAgain) {
        if (!request.fallbackTarget) {
            request.fallbackTarget = true;
            convert(request);
        } else {
            finish(request, std::nullopt);  // no text: an image, a file list...
        }
        return;
    }
    // The window refused a request older than a copy it made since: the text
    // that change had is gone, and what it holds now is another change's.
    finish(request, std::nullopt, NoText::Refused);
}

void X11ClipboardReader::keepTransferGoing(Request& request) {
    // A whole text in one property goes with the request's window.
    if (!answeredInParts(request)) return;
    auto transfer = std::make_unique<Request>();
    transfer->order = request.order;
    transfer->changeCount = reachedChange(request).value_or(-1);
    if (const Change* made = known(transfer->changeCount)) transfer->time = made->ownedSinceMs;
    transfer->window = std::exchange(request.window, 0);
    transfer->announcedBytes = request.announcedBytes;
    transfer->silenceMs = kBackgroundChunkSilenceMs;
    // A read of that change its owner has not answered yet (busy with this
    // transfer, it may answer nothing else until it ends) takes this text.
    const auto waiting = std::find_if(requests_.begin(), requests_.end(), [&](const auto& read) {
        return read->done && read->changeCount == transfer->changeCount && !read->blocking && !read->held &&
               !read->incremental && !read->heldTransfer && read->received == 0;
    });
    if (waiting != requests_.end()) {
        transfer->done = std::move((*waiting)->done);
        destroyWindows(**waiting);
        requests_.erase(waiting);
    }
    qCDebug(readsTrace, "the owner of change %ld began a transfer for an older change's request: taken %s",
            transfer->changeCount, transfer->done ? "for its read" : "to its end");
    requests_.push_back(std::move(transfer));
    Request& kept = *requests_.back();
    if (transferring()) {
        kept.held = true;
        kept.incremental = true;
        armDeadline();
        return;
    }
    heardFrom(kept);
    takeProperty(kept);
}

void X11ClipboardReader::takeProperty(Request& request) {
    // A waiting caller takes the whole property at once; in the background
    // a large one is taken a slice per turn of the event loop.
    while (takeSlice(request)) {
        if (!request.blocking) {
            takeSlicesLater();
            return;
        }
    }
}

void X11ClipboardReader::askSlices(Request& request) {
    // Only up to the property's end: the slice that reaches it deletes the
    // property, which tells an INCR owner to send the next part, and a
    // slice asked for after it would read that part.
    const qsizetype end = request.partBytes < 0 ? request.askedUpTo + 1 : request.partBytes;
    bool asked = false;
    while (request.slicesAsked.size() < kSlicesAhead && request.askedUpTo < end) {
        // Deleting the property tells an INCR owner to send the next chunk:
        // the server deletes it only with its last slice.
        request.slicesAsked.push_back(xcb_get_property(slices_, 1, static_cast<xcb_window_t>(request.window),
                                                       static_cast<xcb_atom_t>(property_), XCB_GET_PROPERTY_TYPE_ANY,
                                                       static_cast<uint32_t>(request.askedUpTo / 4), uint32_t{kSliceBytes / 4})
                                          .sequence);
        request.askedUpTo += kSliceBytes;
        asked = true;
    }
    if (asked) xcb_flush(slices_);
}

void X11ClipboardReader::forgetSlices(Request& request) {
    for (const unsigned int sequence : request.slicesAsked) xcb_discard_reply(slices_, sequence);
    request.slicesAsked.clear();
    request.askedUpTo = 0;
    request.partBytes = -1;
}

bool X11ClipboardReader::takeSlice(Request& request) {
    if (request.slicesAsked.empty() && request.partTaken == 0) request.nextPartWaits = false;
    askSlices(request);
    xcb_generic_error_t* failure = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(slices_, xcb_get_property_cookie_t{request.slicesAsked.front()}, &failure);
    request.slicesAsked.pop_front();
    std::free(failure);
    if (!reply) {
        finish(request, std::nullopt);
        return false;
    }
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> held(reply, &std::free);
    const qsizetype size = xcb_get_property_value_length(reply);
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply));
    const qsizetype after = reply->bytes_after;
    // The rest of the property is asked for before this slice is taken in.
    request.partBytes = request.partTaken + size + after;
    askSlices(request);
    const bool begins = reply->type == incr_ && !request.incremental;
    if (begins) {
        // An INCR answer's one 32-bit item: the text's least size.
        if (reply->format == 32 && size >= 4) request.announcedBytes = *reinterpret_cast<const uint32_t*>(value);
    } else if (!request.incremental && request.partTaken == 0) {
        request.announcedBytes = size + after;
    }
    if (!begins) takeBytes(request, reply->type, QByteArrayView(value, size));
    // Events read in with the slice are handled before the next one.
    flush();
    if (after > 0) {
        request.partTaken += size;
        heardFrom(request);
        return true;
    }
    const bool more = request.incremental && request.partTaken + size > 0;
    request.partTaken = 0;
    forgetSlices(request);
    if (begins) {
        request.incremental = true;
        beginTransfer(request);
        return false;
    }
    if (more) {
        heardFrom(request);
        // Its next part is there already.
        return request.nextPartWaits;
    }
    if (request.onDisk) {
        park(request);
        return false;
    }
    // Some owners answer every target with what they hold (an image, say):
    // only a text type is text.
    if (!request.text) {
        finish(request, std::nullopt);
        return false;
    }
    QString text = request.text->take();
    request.replacedBytes = request.text->replacedBytes();
    finish(request, std::move(text));
    return false;
}

void X11ClipboardReader::takeSlicesLater() {
    if (slicesDue_) return;
    slicesDue_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            slicesDue_ = false;
            const auto partway = std::find_if(requests_.begin(), requests_.end(),
                                              [](const auto& request) { return slicesDue(*request); });
            if (partway != requests_.end()) takeProperty(**partway);
        },
        Qt::QueuedConnection);
}

void X11ClipboardReader::takeBytes(Request& request, unsigned long type, QByteArrayView bytes) {
    request.received += bytes.size();
    if (request.overCap) return;
    // The size an INCR answer gives is the text's least: one over the cap is
    // not taken from its first byte on.
    if (std::max(request.received, request.announcedBytes) > GeneralPasteboard::kLargestTextBytes) {
        dropTextOverTheCap(request);
        return;
    }
    // A text's type comes with its first bytes (and with the end of a
    // transfer that sent none).
    if (!request.text && !request.onDisk && request.received == bytes.size()) {
        if (type == utf8_ || type == utf8Mime_) {
            beginText(request, TextInParts::Encoding::Utf8);
        } else if (type == string_) {
            beginText(request, TextInParts::Encoding::Latin1);
        }
    }
    if (request.onDisk) {
        keepOnDisk(request, bytes);
    } else if (request.text) {
        request.text->append(bytes);
    }
}

void X11ClipboardReader::beginText(Request& request, TextInParts::Encoding encoding) {
    // A transfer in parts goes to disk while another large text is held
    // (or waits there), so that two are never in memory at once; its owner
    // is served all the same.
    if (parked_ && request.incremental && !request.blocking && (LargeTextHolds::anyHeld() || parked_->any())) {
        QString why;
        request.onDisk = TextOnDisk::create(largeTextFolder_, encoding, &why);
        if (request.onDisk) return;
        logInfo("A large copy is read into memory beside another, since it cannot be kept on disk: " +
                why.toStdString());
    }
    decodeInMemory(request, encoding);
}

void X11ClipboardReader::decodeInMemory(Request& request, TextInParts::Encoding encoding) {
    request.text.emplace(encoding);
    // No more characters than bytes, and never past the largest taken.
    request.text->reserve(std::min<qsizetype>(request.announcedBytes, GeneralPasteboard::kLargestTextBytes));
    if (request.incremental) request.hold = LargeTextHolds::take(request.order);
}

void X11ClipboardReader::keepOnDisk(Request& request, QByteArrayView bytes) {
    QString why;
    if (request.onDisk->append(bytes, &why)) return;
    logInfo("A large copy is read into memory beside another, since the rest of it cannot be kept on disk: " +
            why.toStdString());
    // What the disk took is decoded from it, then the rest as it comes.
    const std::unique_ptr<TextOnDisk> onDisk = std::move(request.onDisk);
    decodeInMemory(request, onDisk->encoding());
    TextOnDisk::Decoded decoded = onDisk->rewind() ? TextOnDisk::Decoded::More : TextOnDisk::Decoded::Failed;
    while (decoded == TextOnDisk::Decoded::More)
        decoded = onDisk->decodeNext(*request.text, ParkedTexts::kSliceBytes);
    if (decoded == TextOnDisk::Decoded::Failed) {
        logWarning("A large copy could not be read back from disk, and is lost");
        dropText(request);
        return;
    }
    request.text->append(bytes);
}

void X11ClipboardReader::park(Request& request) {
    if (Done done = std::exchange(request.done, nullptr)) {
        parked_->park(std::move(request.onDisk), request.order,
                      [this, done = std::move(done)](std::optional<QString> text, qsizetype replacedBytes,
                                                     LargeTextHolds::Hold hold) {
                          tell(done, std::move(text), NoText::Offered, replacedBytes, std::move(hold));
                      });
    }
    finish(request, std::nullopt, NoText::OnDisk);
}

void X11ClipboardReader::keepLargeTextsIn(const QString& folder) {
    largeTextFolder_ = folder;
    TextOnDisk::removeLeftovers(folder);
    if (!parked_) parked_ = std::make_unique<ParkedTexts>();
}

void X11ClipboardReader::dropTextOverTheCap(Request& request) {
    systemLog("INFO: The clipboard holds more than " +
              std::to_string(GeneralPasteboard::kLargestTextBytes / (1024 * 1024)) + " MB; it is not kept");
    dropText(request);
}

void X11ClipboardReader::dropText(Request& request) {
    request.overCap = true;
    request.text.reset();
    request.onDisk.reset();
    request.hold.reset();
    releaseFreedMemory();
    // Nothing waits on the rest: it is taken in the background, a waiting
    // caller handed no text now.
    request.blocking = false;
    allowChunkSilence(request);
    if (Done done = std::exchange(request.done, nullptr)) tell(std::move(done), std::nullopt, NoText::Offered, 0);
}

bool X11ClipboardReader::answeredInParts(Request& request) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    // Left in place: deleting it would ask for the first chunk.
    const int status = XGetWindowProperty(display_, request.window, property_, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &after, &value);
    const bool inParts = status == Success && type == incr_;
    if (inParts) takeAnnouncedSize(request, format, items, value);
    if (value) XFree(value);
    flush();
    return inParts;
}

void X11ClipboardReader::takeAnnouncedSize(Request& request, int format, unsigned long items,
                                           const unsigned char* value) {
    // An INCR answer's one 32-bit item, which Xlib hands over as a long.
    if (format == 32 && items >= 1 && value)
        request.announcedBytes = std::max<long>(0, *reinterpret_cast<const long*>(value));
}

void X11ClipboardReader::beginTransfer(Request& request) {
    allowChunkSilence(request);
    heardFrom(request);
}

void X11ClipboardReader::allowChunkSilence(Request& request) {
    // An owner that has begun sending is not mute: a busy one may pause
    // between chunks longer than it took to answer.
    request.silenceMs = std::max(request.silenceMs, request.blocking ? kChunkSilenceMs : kBackgroundChunkSilenceMs);
}

void X11ClipboardReader::startHeldTransfer() {
    const auto next = std::find_if(requests_.begin(), requests_.end(),
                                   [](const auto& request) { return request->held && !request->blocking; });
    if (next == requests_.end()) return;
    Request& request = **next;
    request.held = false;
    // Asks for the first chunk of the transfer its owner began.
    XDeleteProperty(display_, request.window, property_);
    if (request.changeCount == changeCount_) {
        // Still the clipboard's change: asked again as well, on a window
        // of its own, since the owner may have given up that transfer (it
        // only waits so long for its first chunk to be asked for).
        request.heldTransfer = std::exchange(request.window, newWindow());
        request.incremental = false;
        request.fallbackTarget = false;
        // An owner that has begun a transfer is not mute.
        allowChunkSilence(request);
        convert(request);
        return;
    }
    // A newer change is known: asking again would reach its owner, so the
    // transfer this change's owner began is the only way to its text.
    flush();
    beginTransfer(request);
}

void X11ClipboardReader::finish(Request& finished, std::optional<QString> text, NoText why) {
    const auto found = std::find_if(requests_.begin(), requests_.end(),
                                    [&](const auto& request) { return request.get() == &finished; });
    if (found == requests_.end()) return;
    std::unique_ptr<Request> request = std::move(*found);
    requests_.erase(found);
    qCDebug(readsTrace, "change %ld read %s, %lld ms after its owner was last asked or heard from",
            request->changeCount,
            text                     ? qPrintable(QStringLiteral("as %1 characters").arg(text->size()))
            : why == NoText::Silent  ? "as no text: its owner stayed silent"
            : why == NoText::Refused ? "as refused: its owner had copied again"
            : why == NoText::OnDisk  ? "to disk, to be told once no other large text is held"
                                     : "as no text",
            static_cast<long long>(request->sinceAnswer.elapsed()));
    armDeadline();
    // A text over the cap is no text, however its transfer ended: a read
    // that took it up is not to ask again.
    if (request->overCap) why = NoText::Offered;
    forgetSlices(*request);
    destroyWindows(*request);
    XFlush(display_);
    // A large transfer that gave no text (over the cap, cut off) leaves its
    // buffers to no one: they are handed back now, as a large text's are
    // once it has been used.
    const bool largeLeftOver = !text && why != NoText::OnDisk && request->received > kLargeTransferBytes;
    Done done = std::move(request->done);
    const qsizetype replacedBytes = request->replacedBytes;
    // A large text read whole at once is held from now on.
    LargeTextHolds::Hold hold = std::move(request->hold);
    if (text && !hold && request->received > kLargeTransferBytes) hold = LargeTextHolds::take(request->order);
    if (!text) hold.reset();
    request.reset();
    if (largeLeftOver) releaseFreedMemory();
    // The callback may start the next read. A transfer no read took ends
    // here, its text dropped.
    tell(std::move(done), std::move(text), why, replacedBytes, std::move(hold));
    // After it: the text it was handed is kept or let go by then, so the
    // next large one does not arrive beside it.
    if (!transferring()) startHeldTransfer();
}

void X11ClipboardReader::tell(Done done, std::optional<QString> text, NoText why, qsizetype replacedBytes,
                              LargeTextHolds::Hold hold) {
    lastReadUnanswered_ = !text && why == NoText::Silent;
    lastReadRefused_ = !text && why == NoText::Refused;
    lastReadReplacedBytes_ = replacedBytes;
    // Kept here only while `done` runs: the text's holder keeps it after.
    lastReadHold_ = std::move(hold);
    if (done) done(std::move(text));
    lastReadHold_.reset();
}

}  // namespace platform
