#pragma once
// Last among the includes of a test: Xlib defines macros (None, Bool) that
// clash with Qt and GoogleTest headers.
#include "tests/support/mute_clipboard_owner.h"

#include <X11/Xatom.h>

namespace testsupport {

// Takes the CLIPBOARD selection as a program that copied an image or a file
// list: it refuses every request for text, and counts the requests.
class ImageClipboardOwner : public MuteClipboardOwner {
public:
    // Refuses the requests that have come in.
    void answerRequests() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != SelectionRequest) continue;
            ++requests;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = None;
            reply.xselection.time = request.time;
            XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        }
        XFlush(display_);
    }

    int requests = 0;
};

}  // namespace testsupport
