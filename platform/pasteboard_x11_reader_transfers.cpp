#include "platform/pasteboard_x11_reader_request.h"

#include <algorithm>

namespace platform {
namespace {

constexpr int kChunkSilenceMs = 1000;
// In the background nothing waits on the read: an owner that has begun
// sending and is slowed by load is given longer between chunks.
constexpr int kBackgroundChunkSilenceMs = 5000;

}  // namespace

bool X11ClipboardReader::transferring() const {
    return std::any_of(requests_.begin(), requests_.end(), [](const auto& request) {
        return (request->incremental && !request->held) || request->heldTransfer || slicesDue(*request);
    });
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

}  // namespace platform
