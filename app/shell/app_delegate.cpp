/*
 * Runs the two launch phases and answers later events. The first phase creates the window
 * controller, so it has to come before the second, which refreshes that window, wires the
 * preferences, shows it and starts observing added notes. The controller may be missing, and each
 * use checks for that, so the settings and the helper work without a window.
 */
#include "app/shell/app_delegate.h"

#include "app/preferences/preferences_view.h"
#include "app/preferences/preferences_window.h"
#include "platform/log.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "platform/timers.h"
#include "settings/login_item.h"

namespace {

constexpr const char* kAutomaticallyEnableClipboardListener = "automaticallyEnableClipboardListener";
constexpr const char* kOnboardingState = "onboardingState";

}  // namespace

AppDelegate::AppDelegate(AppDelegateServices services) : services_(std::move(services)) {}

// Defined here because the header only declares the timer handle and the observation, and deleting
// them through unique_ptr needs the complete types.
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationWillFinishLaunching() {
    if (services_.fetchRemoteConfig) services_.fetchRemoteConfig();
    if (services_.makeWindowController) windowController_ = services_.makeWindowController();
    // Installed before the second phase shows the window, so that the first appearance is not
    // missed.
    if (windowController_) windowController_->setOnDidAppear([this] { showWindowOnFirstAppear(); });

    if (!services_.defaults.boolForKey(kAutomaticallyEnableClipboardListener)) {
        // First start: the login launcher starts the helper, now and at
        // every login. The flag is set only once the system lists the job.
        setLoginItemEnabled(true, services_.loginItems);
        if (isLoginItemEnabled(kLoginLauncherBundleIdentifier, services_.loginItems)) {
            // If the job is not listed the flag stays false, and the next start tries to register
            // it again.
            services_.defaults.setBool(kAutomaticallyEnableClipboardListener, true);
        }
    } else if (services_.launchClipboardHelper) {
        services_.launchClipboardHelper();
    }
    // After a first start this is the first direct launch from here; after later starts it is the
    // second.
    recheck_ = services_.timers.after(1.0, [this] { recheckClipboardHelper(); });
}

void AppDelegate::recheckClipboardHelper() {
    platform::printLine("INFO: Double checking that clipboard helper is running");
    if (services_.launchClipboardHelper) services_.launchClipboardHelper();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (windowController_) windowController_->refresh();
    // Wiring also applies the stored settings to the editor, so the window comes up with them
    // already in place.
    wirePreferences();
    if (windowController_) windowController_->showWindow();
    noteAddedObservation_ = services_.notifications.observe(
        platform::kNoteAddedNotification, [this](const QString&) { reloadNotesWithNotification(); });
}

void AppDelegate::showWindowOnFirstAppear() {
    if (didAppearOnLaunch_) return;
    if (windowController_) windowController_->makeKeyAndOrderFront();
    didAppearOnLaunch_ = true;
}

void AppDelegate::showPreferencesWindow() {
    PreferencesWindow& window = preferences_.window();
    window.setContentView(&preferences_.view());
    window.makeKeyAndOrderFront();
}

void AppDelegate::focusSearchField() {
    if (windowController_) windowController_->focusSearchField();
}

void AppDelegate::reloadNotesWithNotification() {
    // With no stored state, the first note falls through to the end and stores "firstNote"; the
    // second note then matches here and is selected as the newest.
    const auto state = services_.defaults.stringForKey(kOnboardingState);
    if (state && (*state == u"firstNote" || *state == u"done")) {
        // The captured note, not a pinned one at the top, goes to the editor.
        if (windowController_) windowController_->reloadNotesSelectingNewest();
        return;
    }
    // The first captured note moves the onboarding on to the first-note panel.
    if (windowController_) windowController_->reloadNotes(false);
    services_.defaults.setString(kOnboardingState, QStringLiteral("firstNote"));
    if (windowController_) windowController_->refresh();
}
