// A terminal emulator as the capture helper meets one, with what real ones
// do that the common ones do not: its window has a class no list knows, it
// holds a pseudo-terminal, and its selection is served from a second X
// connection of the same process, either only as STRING, as Latin-1 bytes
// said to be UTF-8, or, too large for one transfer, through INCR. A Control+C typed into its window is what a
// real terminal would turn into SIGINT: it is written to the interrupt file.
// As `elsewhere` it is no terminal at all but a window that says its program
// runs on another host (WM_CLIENT_MACHINE): it holds no pseudo-terminal and
// serves its selection from its own connection, so only that host name
// keeps the copy keystroke from it.
//   stand_in_terminal string|latin1|incr|elsewhere INTERRUPT_FILE
// Prints "ready" once its window is up and it owns PRIMARY. The text it
// serves is selectionText(mode) in stand_in_terminal.h.
#include "tests/clipboard/stand_in_terminal.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 64 * 1024;

struct Transfer {
    size_t sent = 0;
};

class SelectionOwner {
public:
    // On `display`, or on a connection of its own when that is null.
    SelectionOwner(const std::string& mode, Display* display)
        : mode_(mode), text_(testsupport::selectionText(mode)) {
        display_ = display ? display : XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        incr_ = XInternAtom(display_, "INCR", False);
        XSetSelectionOwner(display_, XA_PRIMARY, window_, CurrentTime);
        XSync(display_, False);
    }
    Display* display() const { return display_; }

    void handle(XEvent& event) {
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) nextChunk(event.xproperty);
    }

private:
    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        if (mode_ == "string" && request.target == XA_STRING) {
            XChangeProperty(display_, request.requestor, request.property, XA_STRING, 8, PropModeReplace, bytes,
                            static_cast<int>(text_.size()));
            reply.property = request.property;
        } else if ((mode_ == "elsewhere" || mode_ == "latin1") &&
                   (request.target == utf8_ || request.target == XA_STRING)) {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace, bytes,
                            static_cast<int>(text_.size()));
            reply.property = request.property;
        } else if (mode_ == "incr" && request.target == utf8_) {
            // Announce the size, then send a chunk each time the reader
            // deletes the property.
            XSelectInput(display_, request.requestor, PropertyChangeMask);
            long size = static_cast<long>(text_.size());
            XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
            transfers_[{request.requestor, request.property}] = Transfer{};
            reply.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    void nextChunk(const XPropertyEvent& deleted) {
        auto found = transfers_.find({deleted.window, deleted.atom});
        if (found == transfers_.end()) return;
        Transfer& transfer = found->second;
        const size_t length = std::min(kChunk, text_.size() - transfer.sent);
        XChangeProperty(display_, deleted.window, deleted.atom, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data() + transfer.sent),
                        static_cast<int>(length));
        transfer.sent += length;
        if (length == 0) transfers_.erase(found);  // the empty chunk ends it
        XFlush(display_);
    }

    std::string mode_;
    std::string text_;
    Display* display_;
    Window window_;
    Atom utf8_, incr_;
    std::map<std::pair<Window, Atom>, Transfer> transfers_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    const std::string interruptFile = argv[2];
    const bool elsewhere = mode == "elsewhere";
    // What makes a terminal a terminal to the process check.
    const int master = elsewhere ? -1 : posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 && !elsewhere) return 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400, 300, 0, 0,
                                              WhitePixel(display, DefaultScreen(display)));
    XClassHint hint{const_cast<char*>("scratch"), const_cast<char*>("Scratchpad")};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, "stand-in terminal");
    if (elsewhere) {
        char host[] = "far-away-host.example";
        char* hosts[] = {host};
        XTextProperty machine{};
        XStringListToTextProperty(hosts, 1, &machine);
        XSetWMClientMachine(display, window, &machine);
        XFree(machine.value);
    }
    XSelectInput(display, window, KeyPressMask);
    XMapWindow(display, window);
    XSync(display, False);
    SelectionOwner owner(mode, elsewhere ? display : nullptr);
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {ConnectionNumber(owner.display()), POLLIN, 0}};
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress && (event.xkey.state & ControlMask) &&
                XLookupKeysym(&event.xkey, 0) == XK_c) {
                if (FILE* file = std::fopen(interruptFile.c_str(), "a")) {
                    std::fputs("INT\n", file);
                    std::fclose(file);
                }
            }
            if (owner.display() == display) owner.handle(event);
        }
        while (XPending(owner.display()) > 0) {
            XEvent event;
            XNextEvent(owner.display(), &event);
            owner.handle(event);
        }
        poll(fds, 2, -1);
    }
}
