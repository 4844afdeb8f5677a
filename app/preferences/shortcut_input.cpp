/*
 * Connects the stored shortcut to the recorder widget. The setters keep their value and run
 * update(), which pushes it down to the recorder; a finished recording comes back through
 * shortcutRecorderDidEndRecording(), which restores the old key, refuses the new one or reports
 * it. Nothing but setShortcutKey() changes shortcutKey_, so after a report the owner has to write
 * the key back for the two sides to agree.
 */
#include "app/preferences/shortcut_input.h"

#include "platform/alerts.h"

#include <QVBoxLayout>

SRShortcut shortcutForKey(const SRShortcutKey& key) {
    return SRShortcut{key.keyCode, key.modifierFlags, key.characters, key.charactersIgnoringModifiers};
}

ShortcutInput::ShortcutInput() : recorder(new Recorder) {
    build();
}

void ShortcutInput::setUpViews() {
    recorder->shouldBeginRecording = [] { return true; };
    recorder->didEndRecording = [this] { shortcutRecorderDidEndRecording(); };
    // Parenting ties the recorder's lifetime to this widget, which the callback above relies on,
    // since it captures this.
    recorder->setParent(this);
}

void ShortcutInput::setUpConstraints() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(recorder);
}

void ShortcutInput::setShortcutKey(std::optional<SRShortcutKey> key) {
    shortcutKey_ = std::move(key);
    update();
}

void ShortcutInput::setOnChangeShortcutKey(std::function<void(const SRShortcutKey&)> callback) {
    onChangeShortcutKey_ = std::move(callback);
    update();
}

void ShortcutInput::setDisabled(bool disabled) {
    disabled_ = disabled;
    update();
}

void ShortcutInput::update() {
    if (shortcutKey_) recorder->setObjectValue(shortcutForKey(*shortcutKey_));
    recorder->setEnabled(!disabled_);
}

void ShortcutInput::shortcutRecorderDidEndRecording() {
    const auto& value = recorder->objectValue();
    if (!value) {
        // The custom shortcut cannot be removed here: show the held one again.
        recorder->setObjectValue(shortcutKey_ ? std::optional(shortcutForKey(*shortcutKey_)) : std::nullopt);
        return;
    }
    // Built as a separate value because value refers to the recorder's own field, which the
    // owner's write-back can replace while the callback below is still running.
    const SRShortcutKey key = SRShortcutKey::fromShortcut(*value);
    const bool used = isUsedBySystem_ ? isUsedBySystem_(key.keyCode, key.modifierFlags)
                                      : SRShortcutKey::isUsedBySystem(key.keyCode, key.modifierFlags);
    if (used) {
        platform::AlertRequest alert{
            "Shortcut collision", "This shortcut can't be used by Quillarium because it's already used system-wide.",
            {"OK"}, true};
        if (alerts_) {
            alerts_->run(alert);
        } else {
            platform::QtAlerts(window()).run(alert);
        }
        return;
    }
    if (onChangeShortcutKey_) onChangeShortcutKey_(key);
}
