#include "platform/pasteboard_x11_reader_request.h"

#include "platform/heap.h"
#include "platform/parked_texts.h"

#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>
#include <algorithm>
#include <cstdlib>
#include <poll.h>

namespace platform {

Q_LOGGING_CATEGORY(readsTrace, "quillarium.clipboard.reads", QtInfoMsg)

namespace {

constexpr qsizetype kLargeTransferBytes = 1024 * 1024;

}  // namespace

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

bool X11ClipboardReader::waitsForTheOwner(const Request& request) {
    // A held read waits for this reader, not for its owner; one that is
    // waited on here ends at its own patience all the same.
    return !request.held || request.blocking;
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

unsigned long X11ClipboardReader::newWindow() {
    // A window of its own per read: each answer goes to its own read, and a
    // late answer to a read given up on to a window that no longer exists.
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window, PropertyChangeMask);
    return window;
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

void X11ClipboardReader::destroyWindows(const Request& request) {
    for (const Window window : {request.window, request.heldTransfer, request.spare})
        if (window) XDestroyWindow(display_, window);
}

void X11ClipboardReader::keepLargeTextsIn(const QString& folder) {
    largeTextFolder_ = folder;
    TextOnDisk::removeLeftovers(folder);
    if (!parked_) parked_ = std::make_unique<ParkedTexts>();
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
