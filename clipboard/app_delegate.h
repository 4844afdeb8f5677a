#pragma once
#include "clipboard/capture_saving.h"
#include "clipboard/capture_store.h"
#include "clipboard/double_copy.h"
#include "clipboard/one_shot_timers.h"
#include "clipboard/overlay_window.h"
#include "clipboard/suite_observer.h"
#include "platform/clock.h"
#include "platform/focused_window.h"
#include "platform/hotkey.h"
#include "platform/keyboard_layout.h"
#include "platform/notifications.h"
#include "platform/pasteboard.h"
#include "platform/synthetic_keys.h"
#include "platform/timers.h"
#include "platform/workspace.h"
#include "settings/sr_shortcut_key.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace clipboard {

// Where the helper keeps a large copy's bytes while it reads them beside
// another large text: a folder of its own state, not /tmp, which may be
// memory.
QString largeCopiesFolder();

inline constexpr const char* kClipboardBundleIdentifier = "com.marlowfen.QuillariumClipboard";
inline constexpr const char* kMainBundleIdentifier = "com.marlowfen.Quillarium";

// Everything the helper talks to, handed in so that tests can fake it.
struct HelperServices {
    const platform::Clock& clock;
    platform::TimerService& timers;
    platform::GeneralPasteboard& pasteboard;
    platform::GlobalHotKeys& hotKeys;
    platform::SyntheticKeys& syntheticKeys;
    platform::KeyboardLayout& keyboardLayout;
    platform::FocusedWindow& focusedWindow;
    platform::DistributedNotificationCenter& notifications;
    platform::Workspace& workspace;
    CaptureStore& notes;
    std::function<std::unique_ptr<OverlayWindow>(std::function<void()> onClick)> makeOverlay;
    QString bundlePath;  // the helper's own .app
    // Captures spooled and saved on a thread of their own, so that no disk
    // wait holds up the watching of the clipboard; otherwise on this one
    // (tests on virtual time).
    bool savesOnTheirOwnThread = false;
};

// The clipboard helper: wires the pasteboard watcher, the custom shortcut,
// capture into the note store, the toast and the settings observers.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(HelperServices services);
    ~AppDelegate() override;

    // Takes the helper's bus name, publishes the version and sets up. False
    // when another helper already runs: this one must exit at once.
    bool applicationDidFinishLaunching();
    void setUp();

    void preferencesChangedWithNotification();
    // `hold`: a large text's (CopyTimes::hold), kept until its note is saved.
    void handleDoubleCopy(const QString& text, qsizetype replacedBytes = 0,
                          platform::LargeTextHolds::Hold hold = nullptr);

    void updateHotKey();
    // `pressedAt`: the press's time on the X server's clock (0: unknown).
    void handleHotKey(const SRShortcutKey& shortcut, unsigned long pressedAt = 0);

    // `replacedBytes`: bytes of the copied text that were not UTF-8, said
    // in the log.
    void capture(const QString& text, qsizetype replacedBytes = 0, platform::LargeTextHolds::Hold hold = nullptr);
    // Moved in: a text held nowhere else loses its common indent in place.
    void createNote(QString text, platform::LargeTextHolds::Hold hold = nullptr);
    // Saves what an earlier run left spooled on disk.
    void resumeSpooledCaptures();
    // The helper is about to end: every capture taken and not yet saved is
    // put in the spool for the next start.
    void keepCapturesOnDisk();

    void showOverlay();
    void hideOverlay();
    void animateOverlay(double alpha, double duration, std::function<void()> completion);

    void openMainApp();

    std::unique_ptr<OverlayWindow> overlay;
    std::unique_ptr<platform::HotKeyRegistration> hotKey;
    std::optional<double> hotKeyLastPressed;  // monotonic seconds

    // After the copy keystroke: how long the clipboard is watched for its
    // change, and how often.
    static constexpr double kCopyPatience = 1.0;
    static constexpr double kCopyCheckInterval = 0.05;
    // The copy keystroke never goes out in the press's own millisecond of
    // the X server's clock, so its copy is always later than the press.
    static constexpr double kKeystrokeAfterPress = 0.002;
    // At the end, how long large copies still arriving are taken in for
    // while their owners keep sending (one that stops is given up on after
    // X11ClipboardReader::kEndStallMs), then how long copies kept on disk
    // are read for: a logout waits only so long for the helper. At most
    // 10 s in all, well inside the 90 s systemd gives a program to end
    // before it kills it.
    static constexpr int kFinishArrivingMs = 8000;
    static constexpr int kFinishOnDiskMs = 2000;

private:
    void publishVersion();
    platform::HotKeyCombo hotKeyComboFor(const SRShortcutKey& shortcut, bool* known) const;
    void refuseShortcut(const SRShortcutKey& shortcut, const std::string& why);
    // A press of a grab that a layout change made the copy keystroke: sent
    // on to the focused window. False for any other press.
    bool passOnCopyKeystroke();
    void passOnOrphanedPress(platform::HotKeyCombo pressed);
    void sendOnCopyKeystroke(platform::HotKeyCombo copy);
    // Ctrl and the key that types "c" in the present layout.
    std::optional<platform::HotKeyCombo> copyKeystrokeCombo() const;
    void copySelectionAndCapture(unsigned long pressedAt);
    void sendCopyKeystroke(unsigned long pressedAt);
    void checkPasteboardAfterCopy(long countBefore, unsigned long pressedAt);
    void nothingCopied();
    CaptureSaving& captures();
    // The window is told of every note saved; the user sees a toast only
    // for a capture not confirmed before.
    void noteSaved(bool showToast);

    HelperServices services_;
    OneShotTimers oneShots_;
    std::unique_ptr<Pasteboard::DoubleCopyWatch> doubleCopyWatch_;
    std::unique_ptr<SuiteObserver> suiteObserver_;
    std::unique_ptr<platform::NotificationObservation> preferencesObservation_;
    std::uint64_t overlayAnimationGeneration_ = 0;
    std::optional<double> copyKeystrokeSent_;  // monotonic seconds
    std::optional<SRShortcutKey> refusedShortcut_;  // said once, not at every settings change
    std::unique_ptr<CaptureSaving> captures_;
    qint64 lastOrder_ = 0;  // of the last capture handed over
};

}  // namespace clipboard
