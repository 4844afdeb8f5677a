#pragma once
// Last among the includes of a test: Xlib defines macros (None, Bool) that
// clash with Qt and GoogleTest headers.
#include "platform/clock.h"

#include <QByteArray>
#include <X11/Xlib.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include "tests/support/selection_reply.h"
#include "tests/support/server_time.h"

namespace testsupport {

// An application that takes the clipboard at once but answers every request
// for its text `delayMs` late: each that long after it came (a program over
// a slow link), or, `busy`, each that long after the one before it too (a
// program that works that long to answer, one request at a time). With
// `refusesOlder` it takes the clipboard at the server's time and, as the
// convention asks, refuses a request older than the copy it holds when it
// answers. A request that came before it copied again is still answered
// `delayMs` after it came. Timed by `clock`.
class LateClipboardOwner {
public:
    explicit LateClipboardOwner(int delayMs, bool busy = false, bool refusesOlder = false,
                                const platform::Clock& clock = platform::SystemClock::instance())
        : display_(XOpenDisplay(nullptr)),
          delayMs_(delayMs),
          busy_(busy),
          refusesOlder_(refusesOlder),
          clock_(clock),
          madeMs_(nowMs()) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        // A reader that gave up has destroyed the window its answer goes to.
        previousHandler_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~LateClipboardOwner() {
        XCloseDisplay(display_);
        XSetErrorHandler(previousHandler_);
    }
    LateClipboardOwner(const LateClipboardOwner&) = delete;
    LateClipboardOwner& operator=(const LateClipboardOwner&) = delete;

    void take(const QByteArray& text) {
        text_ = text;
        const Time ownedBefore = ownedSince_;
        ownedSince_ = CurrentTime;
        if (refusesOlder_) {
            // The server's time, asked again until it has moved on, as a
            // person's second copy comes at a later millisecond than the
            // first.
            do {
                ownedSince_ = serverTime(display_, window_);
            } while (ownedBefore != CurrentTime && ownedSince_ == ownedBefore);
        }
        XSetSelectionOwner(display_, clipboard_, window_, ownedSince_);
        XSync(display_, False);
        taken_ = true;
        note("took the clipboard with " + std::to_string(text.size()) + " bytes" +
             (ownedSince_ == CurrentTime ? "" : " at server time " + std::to_string(ownedSince_)));
    }
    bool taken() const { return taken_; }
    // Requests that have come and wait for their answer.
    std::size_t waiting() const { return waiting_.size(); }
    // Answers the requests that wait and those to come at once.
    void answerFromNowOn() { delayMs_ = 0; }
    // Answers the requests that have waited long enough.
    void serve() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != SelectionRequest) continue;
            waiting_.push_back({event.xselectionrequest, nowMs()});
            ++requests;
            note("got a request carrying server time " + std::to_string(event.xselectionrequest.time) + " for " +
                 (event.xselectionrequest.target == utf8_ ? "UTF8_STRING" : "another target"));
        }
        while (!waiting_.empty() &&
               nowMs() - std::max(waiting_.front().second, busy_ ? lastAnswer_ : 0) >= delayMs_) {
            const XSelectionRequestEvent request = waiting_.front().first;
            waiting_.erase(waiting_.begin());
            lastAnswer_ = nowMs();
            XEvent reply = testsupport::selectionReplyTo(request);
            const bool older = ownedSince_ != CurrentTime && request.time != CurrentTime &&
                               static_cast<qint32>(static_cast<quint32>(request.time) - quint32(ownedSince_)) < 0;
            if (request.target == utf8_ && !older) {
                XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.constData()), int(text_.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display_, request.requestor, False, 0, &reply);
            XSync(display_, False);
            ++answered;
            note("answered the request carrying server time " + std::to_string(request.time) +
                 (reply.xselection.property == None ? ": no text" : " with its text"));
        }
    }
    int requests = 0;
    int answered = 0;
    // What it did, a line each, timed from when it was made: for a test
    // that failed to show.
    const std::string& timeline() const { return timeline_; }

private:
    qint64 nowMs() const { return std::llround(clock_.monotonicSeconds() * 1000.0); }
    void note(const std::string& what) {
        timeline_ += "  owner at " + std::to_string(nowMs() - madeMs_) + " ms: " + what + "\n";
    }

    Display* display_;
    Window window_;
    Atom clipboard_, utf8_;
    int delayMs_;
    bool busy_;
    bool refusesOlder_;
    Time ownedSince_ = CurrentTime;
    qint64 lastAnswer_ = 0;
    XErrorHandler previousHandler_ = nullptr;
    QByteArray text_;
    const platform::Clock& clock_;
    qint64 madeMs_;
    bool taken_ = false;
    std::string timeline_;
    std::vector<std::pair<XSelectionRequestEvent, qint64>> waiting_;
};

}  // namespace testsupport
