#include "clipboard/clipboard_helper_main.h"

#include "clipboard/app_delegate.h"
#include "clipboard/overlay.h"
#include "platform/bundle.h"
#include "platform/fatal_alert.h"
#include "platform/heap.h"
#include "platform/quit_signals.h"
#include "platform/x11_connection.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace clipboard {

int clipboardHelperMain(int argc, char** argv) {
    // Started detached, the helper may outlive whoever reads its output: a
    // closed pipe must not end it at the next log line.
    std::signal(SIGPIPE, SIG_IGN);
    // Idle, the helper is small: a large capture must not leave it large.
    platform::keepOneHeap();
    // Without an X server Qt would abort on its own; say it in one line.
    std::string why;
    if (!platform::x11DisplayAvailable(&why)) {
        std::fprintf(stderr, "QuillariumClipboard: cannot start: %s\n", why.c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    platform::installFatalErrorAlert();
    // Opened after the application: its events are read by the event loop.
    auto x11 = platform::X11Connection::open(&why);
    if (!x11) {
        std::fprintf(stderr, "QuillariumClipboard: cannot start: %s\n", why.c_str());
        return 1;
    }

    auto hotKeys = platform::makeX11GlobalHotKeys(*x11);
    auto syntheticKeys = platform::makeX11SyntheticKeys(*x11);
    auto keyboardLayout = platform::makeX11KeyboardLayout(*x11);
    auto focusedWindow = platform::makeX11FocusedWindow(*x11);
    platform::QtGeneralPasteboard pasteboard;
    SharedNoteStore notes;
    AppDelegate delegate(HelperServices{
        platform::SystemClock::instance(),
        platform::QtTimerService::instance(),
        pasteboard,
        *hotKeys,
        *syntheticKeys,
        *keyboardLayout,
        *focusedWindow,
        platform::DBusNotificationCenter::instance(),
        platform::DBusWorkspace::instance(),
        notes,
        [](std::function<void()> onClick) -> std::unique_ptr<OverlayWindow> {
            auto* view = new NotificationView();
            view->onClick = std::move(onClick);
            return std::make_unique<Overlay>(view);
        },
        QString::fromStdString(platform::currentBundlePath()),
        true,
    });
    // Logout, shutdown or kill: the captures a save under way keeps waiting
    // go into the spool, then the helper ends at once, as it did before it
    // handled the signal; the next start saves what the spool holds.
    platform::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &platform::QuitSignals::received, &application, [&delegate](int) {
        delegate.keepCapturesOnDisk();
        std::fflush(nullptr);
        ::_exit(0);
    });
    if (!delegate.applicationDidFinishLaunching()) return 0;
    return application.exec();
}

}  // namespace clipboard
