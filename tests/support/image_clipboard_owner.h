#pragma once
// Last among the includes of a test: Xlib defines macros (None, Bool) that
// clash with Qt and GoogleTest headers.
#include "tests/support/mute_clipboard_owner.h"

#include <QElapsedTimer>
#include <X11/Xatom.h>
#include <utility>
#include <vector>
#include "tests/support/selection_reply.h"

namespace testsupport {

// Takes the CLIPBOARD selection as a program that copied an image or a file
// list: it refuses every request for text, `refuseAfterMs` after it came (a
// program busy with the image), and counts the requests.
class ImageClipboardOwner : public MuteClipboardOwner {
public:
    explicit ImageClipboardOwner(int refuseAfterMs = 0) : refuseAfterMs_(refuseAfterMs) { clock_.start(); }

    // Refuses the requests that have waited long enough.
    void answerRequests() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != SelectionRequest) continue;
            ++requests;
            waiting_.push_back({event.xselectionrequest, clock_.elapsed()});
        }
        while (!waiting_.empty() && clock_.elapsed() - waiting_.front().second >= refuseAfterMs_) {
            const XSelectionRequestEvent request = waiting_.front().first;
            waiting_.erase(waiting_.begin());
            XEvent reply = testsupport::selectionReplyTo(request);
            XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        }
        XFlush(display_);
    }

    int requests = 0;

private:
    int refuseAfterMs_;
    QElapsedTimer clock_;
    std::vector<std::pair<XSelectionRequestEvent, qint64>> waiting_;
};

}  // namespace testsupport
