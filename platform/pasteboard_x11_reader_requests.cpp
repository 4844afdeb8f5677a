#include "platform/pasteboard_x11_reader_request.h"

#include <X11/Xatom.h>
#include <algorithm>

namespace platform {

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

}  // namespace platform
