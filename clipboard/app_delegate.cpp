#include "clipboard/app_delegate.h"

#include "clipboard/elapsed.h"
#include "clipboard/helper_settings.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace clipboard {

AppDelegate::AppDelegate(HelperServices services) : services_(std::move(services)), oneShots_(services_.timers) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching() {
    // The version goes out only once the bus name is this helper's: one
    // that exits because another runs must not name itself as the running one.
    if (!services_.workspace.claimBundleIdentifier(kClipboardBundleIdentifier)) {
        platform::systemLog("[QuillariumClipboard] INFO: Clipboard helper already running");
        return false;
    }
    publishVersion();
    setUp();
    // Said once the clipboard is watched and the shortcut grabbed: the bus
    // name above is taken before either, so it does not yet mean a copy or
    // a press would be seen.
    platform::printLine("[QuillariumClipboard] INFO: Clipboard helper started");
    return true;
}

void AppDelegate::setUp() {
    overlay = services_.makeOverlay([this] { openMainApp(); });
    doubleCopyWatch_ = Pasteboard::watchDoubleCopy(services_.pasteboard, services_.timers, services_.clock,
                                                   [this](const QString& text, const CopyTimes& times) {
                                                       handleDoubleCopy(text, times.replacedBytes, times.hold);
                                                   });
    updateHotKey();
    // The record may be the copy keystroke in one layout and not in another:
    // the grab is let go and taken again as the user switches.
    services_.keyboardLayout.watchChanges([this] { updateHotKey(); });
    services_.hotKeys.onOrphanedPress([this](platform::HotKeyCombo pressed) { passOnOrphanedPress(pressed); });
    resumeSpooledCaptures();
    // Only once the bus name is this helper's: what is left in the folder
    // is removed, and no other helper is using it.
    services_.pasteboard.keepLargeTextsIn(largeCopiesFolder());
    if (HelperSettings::suiteOpens()) {
        suiteObserver_ = std::make_unique<SuiteObserver>(HelperSettings::suitePath(), [this] { updateHotKey(); });
    }
    preferencesObservation_ = services_.notifications.observe(
        platform::kPreferencesChangedNotification, [this](const QString&) { preferencesChangedWithNotification(); });
}

void AppDelegate::publishVersion() {
    if (auto version = bundleVersion(services_.bundlePath)) HelperSettings::setClipboardAppVersion(*version);
}

void AppDelegate::preferencesChangedWithNotification() { updateHotKey(); }

void AppDelegate::handleDoubleCopy(const QString& text, qsizetype replacedBytes, platform::LargeTextHolds::Hold hold) {
    const double now = services_.clock.monotonicSeconds();
    // The shortcut's own copy just landed on the pasteboard: it is captured
    // by the shortcut, not again as a double copy. Its keystroke may go out
    // long after the press, once the user lets go.
    for (const auto& at : {hotKeyLastPressed, copyKeystrokeSent_}) {
        if (at && elapsedMicroseconds(*at, now) <= kOneSecond) return;
    }
    if (HelperSettings::systemClipboardEnabled()) capture(text, replacedBytes, std::move(hold));
}

QString largeCopiesFolder() {
    return QString::fromStdString(platform::xdgStateHome() + "/" + platform::kApplicationGroup) +
           "/Clipboard Helper/Large Copies";
}

std::optional<QString> bundleVersion(const QString& bundlePath) {
    auto version = platform::infoPlistString(bundlePath.toStdString(), "CFBundleVersion");
    if (!version) return std::nullopt;
    return QString::fromStdString(*version);
}

}  // namespace clipboard
