#include "platform/pasteboard_x11_reader_request.h"

#include <xcb/xcb.h>
#include <cstdlib>

namespace platform {
namespace {

// What a turn of the event loop takes of a large property: taking a whole
// chunk of several megabytes in one go would hold the thread long enough
// for two changes to be told together, as if it had been held up.
constexpr long kSliceBytes = 256 * 1024;
// Slices asked for before the one in hand is taken in: the server sends
// them while this thread decodes, so a large text costs a round trip per
// part, not per slice, and at most this many slices wait in memory.
constexpr std::size_t kSlicesAhead = 4;

}  // namespace

bool X11ClipboardReader::slicesDue(const Request& request) {
    return request.partTaken > 0 || !request.slicesAsked.empty() || request.nextPartWaits;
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

}  // namespace platform
