#pragma once
// Last among the includes of a test: Xlib defines macros (None, Bool) that
// clash with Qt and GoogleTest headers.
#include <QByteArray>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <vector>
#include "tests/support/selection_reply.h"
#include "tests/support/server_time.h"

namespace testsupport {

// An application that takes the clipboard and answers every request for
// its text in chunks (INCR). A chunk goes only once the reader has asked
// for it (deleted the property) and the test has allowed it, so a test
// decides when each transfer moves on. Chunks take their sizes from a list
// in turn, so that they may grow and shrink from one to the next.
class IncrClipboardOwner {
public:
    enum class Transfers {
        SideBySide,  // a request is answered whatever transfers are under way
        // One at a time: a request that comes while a transfer is under way
        // is never answered (xclip).
        OneAtATime,
    };
    IncrClipboardOwner(QByteArray text, int chunkBytes, Transfers transfers = Transfers::SideBySide)
        : IncrClipboardOwner(std::move(text), std::vector<int>{chunkBytes}, transfers) {}
    IncrClipboardOwner(QByteArray text, std::vector<int> chunkBytes, Transfers transfers = Transfers::SideBySide)
        : IncrClipboardOwner(std::move(text), std::move(chunkBytes), transfers, None) {}
    // Another connection of the same program, for `other`'s window: the
    // requests that come once it took the clipboard are its own to answer.
    // A copy made through it is never queued behind a chunk `other` is
    // sending, however slow the server is to take that in.
    IncrClipboardOwner(QByteArray text, int chunkBytes, const IncrClipboardOwner& other)
        : IncrClipboardOwner(std::move(text), std::vector<int>{chunkBytes}, Transfers::SideBySide, other.window_) {}
    IncrClipboardOwner(QByteArray text, std::vector<int> chunkBytes, Transfers transfers, Window window)
        : display_(XOpenDisplay(nullptr)),
          window_(window),
          text_(std::move(text)),
          announced_(text_.size()),
          chunkBytes_(std::move(chunkBytes)),
          concurrency_(transfers) {
        if (window_ == None) window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        incr_ = XInternAtom(display_, "INCR", False);
        // A reader that asked again has destroyed the window of its first
        // request.
        previousHandler_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IncrClipboardOwner() {
        XCloseDisplay(display_);
        XSetErrorHandler(previousHandler_);
    }
    IncrClipboardOwner(const IncrClipboardOwner&) = delete;
    IncrClipboardOwner& operator=(const IncrClipboardOwner&) = delete;

    void take() {
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
    }
    // Takes the clipboard, keeping the server's times just before and just
    // after in `taken`: the server saw that copy between the two.
    void takeAtServerTime() {
        XSelectInput(display_, window_, PropertyChangeMask);
        const Time before = serverTime(display_, window_);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        taken.push_back({before, serverTime(display_, window_)});
    }
    struct Taken {
        Time before;
        Time after;
    };
    std::vector<Taken> taken;
    // Gives up the transfers whose first chunk has not been asked for, as an
    // owner that waits only so long for it (Qt).
    void dropUnstartedTransfers() {
        std::erase_if(transfers_, [](const Transfer& transfer) { return !transfer.started; });
    }
    // The size its INCR answers give, a lower bound: the text's own unless
    // set.
    void announce(long bytes) { announced_ = bytes; }
    // Lets `count` more chunks go (all: -1), as they are asked for.
    void allow(int count) { allowed_ = count < 0 || allowed_ < 0 ? -1 : allowed_ + count; }
    // Answers requests, takes in the reader's asks, and sends the chunks
    // asked for and allowed.
    void serve() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionRequest) answer(event.xselectionrequest);
            if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                for (Transfer& transfer : transfers_) {
                    if (transfer.window != event.xproperty.window || transfer.property != event.xproperty.atom ||
                        transfer.done)
                        continue;
                    transfer.asked = transfer.started = true;
                    ++asks;
                }
            }
        }
        for (Transfer& transfer : transfers_) {
            if (!transfer.asked || allowed_ == 0) continue;
            const int chunk = chunkBytes_[transfer.chunks++ % chunkBytes_.size()];
            const int length = std::min<int>(chunk, static_cast<int>(text_.size() - transfer.sent));
            XChangeProperty(display_, transfer.window, transfer.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.constData() + transfer.sent), length);
            transfer.sent += length;
            transfer.asked = false;
            // The empty chunk ends the transfer.
            if (length == 0) {
                transfer.done = sentWhole = true;
                ++wholeTransfers;
            }
            if (allowed_ > 0) --allowed_;
        }
        XSync(display_, False);
    }
    int requests = 0;  // answered with INCR
    int asks = 0;      // chunks asked for, the first included
    bool sentWhole = false;
    int wholeTransfers = 0;

private:
    struct Transfer {
        Window window;
        Atom property;
        qsizetype sent = 0;
        std::size_t chunks = 0;
        bool asked = false;
        bool started = false;
        bool done = false;
    };
    void answer(const XSelectionRequestEvent& request) {
        if (concurrency_ == Transfers::OneAtATime &&
            std::any_of(transfers_.begin(), transfers_.end(), [](const Transfer& transfer) { return !transfer.done; }))
            return;
        XEvent reply = testsupport::selectionReplyTo(request);
        if (request.target == utf8_) {
            XSelectInput(display_, request.requestor, PropertyChangeMask);
            XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&announced_), 1);
            reply.xselection.property = request.property;
            transfers_.push_back({request.requestor, request.property});
            ++requests;
        }
        XSendEvent(display_, request.requestor, False, 0, &reply);
    }

    Display* display_;
    Window window_;
    Atom clipboard_, utf8_, incr_;
    QByteArray text_;
    long announced_;
    std::vector<int> chunkBytes_;
    Transfers concurrency_;
    int allowed_ = 0;
    XErrorHandler previousHandler_ = nullptr;
    std::vector<Transfer> transfers_;
};

}  // namespace testsupport
