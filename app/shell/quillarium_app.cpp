#include "app/shell/quillarium_app.h"

#include "app/notes/note_store_access.h"
#include "app/notes/store_start.h"
#include "app/notes/store_wait_box.h"
#include "app/notes/view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/clipboard_helper_supervision.h"
#include "app/shell/main_window_access.h"
#include "app/shell/remote_config_fetch.h"
#include "app/shell/write_failure_alerts.h"
#include "app/window/app_style.h"
#include "app/window/main_window.h"
#include "platform/alerts.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/fatal_alert.h"
#include "platform/file_panels.h"
#include "platform/log.h"
#include "platform/notifications.h"
#include "platform/pasteboard.h"
#include "platform/quit_signals.h"
#include "platform/settings_store.h"
#include "platform/timers.h"
#include "platform/workspace.h"
#include "platform/x11_connection.h"
#include "settings/login_item.h"
#include "store/note_store_container.h"
#include "store/note_store_location.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::optional<QString> mainBundleVersion() {
    const auto version = platform::infoPlistString(platform::currentBundlePath(), "CFBundleVersion");
    if (!version) return std::nullopt;
    return QString::fromStdString(*version);
}

// Qt's X11 platform aborts with a page of advice when it finds no X server;
// say it in one line instead. Another platform chosen by hand is Qt's to check.
bool displayReachable() {
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb")) return true;
    std::string why;
    if (platform::x11DisplayAvailable(&why)) return true;
    std::fprintf(stderr, "Quillarium: cannot start: %s\n", why.c_str());
    return false;
}

// Quits, or once the alert on the screen has been answered.
// Also after a settings write still under way (the frame at Quit): its
// failure alert comes from a queued call once it ended, so the last look
// is queued after that.
void quitOnceNoAlertShows(const platform::UserDefaults& defaults, bool lookedAgain = false) {
    if (QApplication::activeModalWidget() || defaults.writesUnderWay()) {
        QTimer::singleShot(100, QCoreApplication::instance(), [&defaults] { quitOnceNoAlertShows(defaults); });
        return;
    }
    if (!lookedAgain) {
        QTimer::singleShot(0, QCoreApplication::instance(), [&defaults] { quitOnceNoAlertShows(defaults, true); });
        return;
    }
    QCoreApplication::quit();
}

// What keeps the open window's notes, for an end that comes through exit().
std::function<void()>* keptAtExit = nullptr;

void keepWhatIsOpenAtExit() {
    if (!keptAtExit) return;
    std::function<void()>* keep = std::exchange(keptAtExit, nullptr);
    (*keep)();
}

}  // namespace

int runQuillarium(int argc, char** argv) {
    if (!displayReachable()) return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillarium"));
    platform::installFatalErrorAlert();
    applyAppStyle(application);

    platform::DistributedNotificationCenter& notifications = platform::DBusNotificationCenter::instance();
    if (!platform::DBusWorkspace::instance().claimBundleIdentifier(QString::fromLatin1(kMainBundleIdentifier))) {
        platform::printLine("[Quillarium] INFO: Quillarium is already running");
        notifications.post(QString::fromLatin1(kShowWindowNotification), QStringLiteral("test"));
        return 0;
    }

    const std::unique_ptr<platform::UserDefaults> defaults = platform::openStandardUserDefaults();
    const QString highlightingKey = QStringLiteral("syntaxHighlightingEnabled");
    const bool highlighting = defaults->boolValueForKey(highlightingKey).value_or(true);
    platform::QtGeneralPasteboard pasteboard;
    platform::QtFilePanels filePanels;
    platform::QtAlerts alerts;
    const WriteFailureAlerts writeFailureAlerts(alerts);
    // The program ends once its windows are closed, after the alert of a
    // write that failed on the way out (the frame at Quit) has been read.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application,
                     [&defaults = *defaults] { quitOnceNoAlertShows(defaults); });
    // Logout, shutdown and kill end the program like Quit, keeping what is
    // not saved yet; before the window shows, they end every wait and the
    // damaged-store alert as Quit does, and a rescue under way once done.
    platform::QuitSignals quitSignals;
    bool quitting = false;
    std::function<void()> keepWhatIsOpen = [] {};
    QObject::connect(&quitSignals, &platform::QuitSignals::received, &application, [&](int signal) {
        platform::systemLog(std::string("Quitting at ") + (signal == SIGHUP ? "SIGHUP" : "SIGTERM") + ".");
        quitting = true;
        keepWhatIsOpen();
        // Every event loop ends, a modal alert's too, and none starts after.
        QCoreApplication::exit(0);
    });
    // A second start brings forward whatever shows: the window, or the box
    // of a start still waiting for the store.
    std::function<void()> bringToFront = [] { StoreWaitBox::raiseShown(); };
    const auto showWindow = notifications.observe(QString::fromLatin1(kShowWindowNotification),
                                                  [&](const QString&) { bringToFront(); });
    // Waits while another process holds the store or its folder cannot be
    // written, instead of ending; the user may quit there. A damaged store
    // the user does not want kept aside ends the program too.
    std::string storeNotice;
    const std::unique_ptr<NoteStoreContainer> store = openStoreWaiting(noteStoreLocation(), &alerts, &storeNotice);
    // A signal that came during a rescue is read now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!store || quitting) return 0;
    const NotesWindowServices windowServices{*store, *defaults, pasteboard,
                                             platform::SystemClock::instance(), filePanels, alerts,
                                             defaultLoginItems(), highlighting, storeNotice};

    RemoteConfigFetch remoteConfig({QStringLiteral(QUILLARIUM_CONFIG_URL), mainBundleVersion(), *defaults, alerts,
                                    [](const QUrl& url) { QDesktopServices::openUrl(url); },
                                    [] {
                                        // Quitting needs no check here, so it always goes ahead.
                                        QApplication::quit();
                                        return true;
                                    }});

    // The window lives as long as the application; the shell reaches it
    // through its access object.
    std::unique_ptr<MainWindow> window;
    AppDelegate* delegateForMenu = nullptr;
    AppDelegate delegate({
        *defaults,
        defaultLoginItems(),
        notifications,
        platform::QtTimerService::instance(),
        [&]() -> std::unique_ptr<NotesWindowAccess> {
            window = std::make_unique<MainWindow>(windowServices);
            filePanels.setParent(window.get());
            alerts.setParent(window.get());
            window->setShellActions({
                [&] { delegateForMenu->showPreferencesWindow(); },
                [&] { delegateForMenu->zoomIn(); },
                [&] { delegateForMenu->zoomOut(); },
                [&] { delegateForMenu->zoomDefaultSize(); },
            });
            return std::make_unique<MainWindowAccess>(window.get());
        },
        [&] { remoteConfig.fetchRemoteConfig(); },
        [] { launchClipboardHelper(defaultClipboardHelperSupervision()); },
    });
    delegateForMenu = &delegate;

    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    bringToFront = [&] {
        if (delegate.windowController()) delegate.windowController()->makeKeyAndOrderFront();
    };
    keepWhatIsOpen = [&] {
        if (!window) return;
        window->viewController()->storeAccess().endNow();
        window->storeFrame();
        // The program ends next: the write is waited for here.
        defaults->finishWrites();
    };
    // Qt ends the program with exit() when the X connection breaks (the X
    // server went first at a logout): no destructor here runs then.
    keptAtExit = &keepWhatIsOpen;
    static const bool once = std::atexit(keepWhatIsOpenAtExit) == 0;
    (void)once;
    // Quit while the window was being made: the event loop would not end.
    const int status = quitting ? 0 : application.exec();
    keepWhatIsOpen = [] {};
    keptAtExit = nullptr;
    if (remoteConfig.requestInFlight()) {
        // A host-name lookup cannot be cancelled, and Qt would wait for it
        // when the application object goes away (seconds on a slow
        // resolver). Every change is saved as it is made, so nothing is lost
        // by ending here.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
