#pragma once
#include "app/preferences/shortcut_recorder.h"
#include "settings/sr_shortcut_key.h"
#include "viewkit/component.h"

#include <functional>
#include <optional>

namespace platform {
class Alerts;
}

// The preferences' control for the custom capture shortcut. It shows
// shortcutKey and never adopts a recording itself: an accepted recording goes
// to onChangeShortcutKey, and only the owner's write-back changes what it
// holds. A combination another program already grabs is refused with the
// "Shortcut collision" alert.
class ShortcutInput final : public viewkit::Component {
public:
    ShortcutInput();

    const std::optional<SRShortcutKey>& shortcutKey() const { return shortcutKey_; }
    void setShortcutKey(std::optional<SRShortcutKey> key);
    const std::function<void(const SRShortcutKey&)>& onChangeShortcutKey() const { return onChangeShortcutKey_; }
    void setOnChangeShortcutKey(std::function<void(const SRShortcutKey&)> callback);
    bool disabled() const { return disabled_; }
    void setDisabled(bool disabled);

    Recorder* const recorder;

    // Applies shortcutKey and disabled to the recorder; every setter calls it.
    void update() override;

    // The recorder's end of recording: checks and reports the new value, or
    // restores the shown one after a clear.
    void shortcutRecorderDidEndRecording();

    // Where the collision alert and the check go; tests answer both. The
    // defaults are the modal alert and the X server's grabs.
    void setAlerts(platform::Alerts* alerts) { alerts_ = alerts; }
    void setSystemShortcutCheck(std::function<bool(std::uint16_t, std::uint64_t)> check) {
        isUsedBySystem_ = std::move(check);
    }

protected:
    void setUpViews() override;
    void setUpConstraints() override;

private:
    std::optional<SRShortcutKey> shortcutKey_;
    std::function<void(const SRShortcutKey&)> onChangeShortcutKey_;
    bool disabled_ = false;
    platform::Alerts* alerts_ = nullptr;
    std::function<bool(std::uint16_t, std::uint64_t)> isUsedBySystem_;
};

// The four fields of a stored shortcut as the recorder's value.
SRShortcut shortcutForKey(const SRShortcutKey& key);
