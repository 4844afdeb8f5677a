#pragma once
#include "app/preferences/preferences.h"
#include "app/shell/notes_window_access.h"

#include <functional>
#include <memory>

namespace platform {
class DistributedNotificationCenter;
class LoginItems;
class NotificationObservation;
class TimerHandle;
class TimerService;
class UserDefaults;
}  // namespace platform

// What the shell uses of the world, handed in so that tests can fake all of it.
struct AppDelegateServices {
    platform::UserDefaults& defaults;
    platform::LoginItems& loginItems;
    platform::DistributedNotificationCenter& notifications;
    platform::TimerService& timers;
    // Makes the notes window; may give none.
    std::function<std::unique_ptr<NotesWindowAccess>()> makeWindowController;
    std::function<void()> fetchRemoteConfig;
    std::function<void()> launchClipboardHelper;
};

// The root of the main application: starts it in two phases, keeps the
// settings applied to the editor and the preferences window, hands the
// capture settings to the clipboard helper, and answers the shell's menu
// commands.
class AppDelegate {
public:
    explicit AppDelegate(AppDelegateServices services);
    ~AppDelegate();

    // Phase one: the remote configuration request, the window, the clipboard
    // helper (login item on the first start, else launched), its re-check a
    // second later.
    void applicationWillFinishLaunching();
    // Phase two: refresh, settings and their callbacks, the window shown,
    // notes added by the clipboard helper observed.
    void applicationDidFinishLaunching();

    void showPreferencesWindow();
    void zoomIn();
    void zoomOut();
    void zoomDefaultSize();
    void focusSearchField();
    void reloadNotesWithNotification();

    void applySettings();
    void wirePreferences();

    Preferences& preferences() { return preferences_; }
    NotesWindowAccess* windowController() const { return windowController_.get(); }
    bool didAppearOnLaunch() const { return didAppearOnLaunch_; }

private:
    void showWindowOnFirstAppear();
    void recheckClipboardHelper();
    void writeSharedBool(const char* key, bool value);
    void sharedSettingDidChange();
    void storeFontSize(qint64 size);

    AppDelegateServices services_;
    Preferences preferences_;
    std::unique_ptr<NotesWindowAccess> windowController_;
    bool didAppearOnLaunch_ = false;
    std::unique_ptr<platform::TimerHandle> recheck_;
    std::unique_ptr<platform::NotificationObservation> noteAddedObservation_;
};
