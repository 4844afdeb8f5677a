// How long a window's event loop keeps an X client waiting, seen from
// outside as a window manager sees it: a separate client sends the window
// _NET_WM_PING every 20 ms and times each answer. Runs until SIGINT/SIGTERM
// or --seconds, then prints one line:
//   pings N answered M worst W ms over100 K p50 A ms p99 B ms
//   ping_probe (--window ID | --name NAME) [--seconds S] [--interval MS]
// The window must list _NET_WM_PING in WM_PROTOCOLS (Qt windows do).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

// A ping sent as the window is destroyed is not an error of the probe's.
int ignoreError(Display*, XErrorEvent*) { return 0; }

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first viewable window below `parent` named `name`.
Window findNamed(Display* display, Window parent, const std::string& name) {
    Window root = 0, above = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &above, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        char* title = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &title) && title != nullptr && name == title) {
            found = children[i];
        }
        if (title != nullptr) XFree(title);
        if (found == 0) found = findNamed(display, children[i], name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    Window target = 0;
    std::string name;
    double seconds = 1e9;
    int intervalMs = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--window") target = std::strtoul(argv[i + 1], nullptr, 0);
        else if (option == "--name") name = argv[i + 1];
        else if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (option == "--interval") intervalMs = std::atoi(argv[i + 1]);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "ping_probe: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const auto started = Clock::now();
    while (target == 0 && !name.empty() && msSince(started) < 30000) {
        target = findNamed(display, root, name);
        if (target == 0) poll(nullptr, 0, 50);
    }
    if (target == 0) {
        std::fprintf(stderr, "ping_probe: no window to ping\n");
        return 1;
    }
    signal(SIGINT, requestStop);
    signal(SIGTERM, requestStop);
    // Answers go to the root window for the window manager's masks (Qt
    // sends them for StructureNotify and SubstructureRedirect).
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    XSelectInput(display, target, StructureNotifyMask);
    XSetErrorHandler(ignoreError);
    bool gone = false;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);

    std::map<long, Clock::time_point> sent;  // by the stamp each ping carries
    std::vector<double> answers;
    long stamp = 1;
    auto nextPing = Clock::now();
    const auto ends = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stopRequested && !gone && Clock::now() < ends) {
        if (Clock::now() >= nextPing) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = target;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(ping);
            event.xclient.data.l[1] = stamp;
            event.xclient.data.l[2] = static_cast<long>(target);
            XSendEvent(display, target, False, NoEventMask, &event);
            XFlush(display);
            sent[stamp++] = Clock::now();
            nextPing += std::chrono::milliseconds(intervalMs);
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if ((event.type == UnmapNotify && event.xunmap.window == target) ||
                (event.type == DestroyNotify && event.xdestroywindow.window == target)) {
                gone = true;
            }
            if (event.type != ClientMessage || event.xclient.message_type != protocols ||
                static_cast<Atom>(event.xclient.data.l[0]) != ping) {
                continue;
            }
            const auto found = sent.find(event.xclient.data.l[1]);
            if (found == sent.end()) continue;
            answers.push_back(msSince(found->second));
            sent.erase(found);
        }
        const double wait = std::chrono::duration<double, std::milli>(nextPing - Clock::now()).count();
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, std::max(0, static_cast<int>(wait)));
    }
    // A ping still unanswered counts with the time it has waited.
    for (const auto& [unused, at] : sent) answers.push_back(msSince(at));
    std::sort(answers.begin(), answers.end());
    const auto percentile = [&](double p) {
        return answers.empty() ? 0.0 : answers[std::min(answers.size() - 1, static_cast<size_t>(p * answers.size()))];
    };
    const auto over = std::count_if(answers.begin(), answers.end(), [](double ms) { return ms > 100; });
    if (gone) std::printf("window gone after %.2f s; ", msSince(started) / 1000);
    std::printf("pings %zu answered %zu worst %.0f ms over100 %ld p50 %.1f ms p99 %.0f ms\n", answers.size(),
                answers.size() - sent.size(), answers.empty() ? 0.0 : answers.back(), static_cast<long>(over),
                percentile(0.5), percentile(0.99));
    std::fflush(stdout);
    XCloseDisplay(display);
    return 0;
}
