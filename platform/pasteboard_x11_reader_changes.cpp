#include "platform/pasteboard_x11_reader_request.h"

#include <X11/extensions/Xfixes.h>
#include <algorithm>

namespace platform {

std::optional<double> X11ClipboardReader::changeTime() const {
    if (!lastChangeMs_) return std::nullopt;
    return static_cast<double>((wraps_ << 32) + *lastChangeMs_) / 1000.0;
}

std::optional<std::pair<double, unsigned long>> X11ClipboardReader::change(long count) const {
    const Change* made = known(count);
    if (!made) return std::nullopt;
    return std::pair{made->time, made->owner};
}

const X11ClipboardReader::Change* X11ClipboardReader::known(long count) const {
    const auto found =
        std::find_if(changes_.begin(), changes_.end(), [&](const Change& change) { return change.count == count; });
    return found == changes_.end() ? nullptr : &*found;
}

X11ClipboardReader::Request* X11ClipboardReader::requestFor(unsigned long window) const {
    for (const auto& request : requests_)
        if (request->window == window || (window && request->heldTransfer == window)) return request.get();
    return nullptr;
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

}  // namespace platform
