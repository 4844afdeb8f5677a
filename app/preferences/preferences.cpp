/*
 * Moves preference values into the view and turns its edits into calls on the owner's callbacks.
 * update() fills the view, making it on first use; number edits come back as text and are parsed
 * and clamped before the owner sees them, while the other changes pass through as they are.
 */
#include "app/preferences/preferences.h"

#include "app/preferences/preferences_view.h"
#include "app/preferences/preferences_window.h"

#include <QRegularExpression>
#include <algorithm>

std::optional<qint64> parseDecimalInteger(const QString& text) {
    // \z allows no trailing newline, and the pattern shuts out the spaces that toLongLong() alone
    // would accept.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!decimal.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits alone may still not fit: 9223372036854775808 is one past the maximum and gives
    // nullopt.
    if (!ok) return std::nullopt;
    return value;
}

// Defined here, where the window and view types are complete, as the unique_ptr members require.
Preferences::Preferences() = default;

Preferences::~Preferences() {
    // The view may sit in the window; take it out before either goes.
    if (view_) view_->setParent(nullptr);
}

PreferencesWindow& Preferences::window() {
    if (!window_) window_ = std::make_unique<PreferencesWindow>();
    return *window_;
}

PreferencesView& Preferences::view() {
    if (!view_) view_ = std::make_unique<PreferencesView>();
    return *view_;
}

namespace {

// With limits 8 and 100, "150" gives 100, "3" gives 8 and "12a" makes no call. minimum must not
// exceed maximum, or std::clamp is undefined.
void handleNumberText(const QString& text, qint64 minimum, qint64 maximum, const std::function<void(qint64)>& callback) {
    const auto value = parseDecimalInteger(text);
    if (!value) return;
    if (callback) callback(std::clamp(*value, minimum, maximum));
}

// The view holds the closure as it is at this moment; an unset one stays unset.
template <class... Args>
viewkit::Callback<void(Args...)> handOver(const std::function<void(Args...)>& callback) {
    // Wrapping an empty function would yield a closure that looks set but throws
    // std::bad_function_call when called.
    if (!callback) return {};
    return [callback](Args... args) { callback(args...); };
}

}  // namespace

void Preferences::fontSizeTextDidChange(const QString& text) const {
    handleNumberText(text, 8, 100, onChangeFontSize);
}

void Preferences::tabWidthTextDidChange(const QString& text) const {
    handleNumberText(text, 2, 8, onChangeTabWidth);
}

void Preferences::update() {
    PreferencesView& v = view();
    v.setWordWrap(wordWrap);
    v.setOnChangeWordWrap(handOver(onChangeWordWrap));
    v.setServiceEnabled(loginItemEnabled);
    v.setOnChangeServiceEnabled(handOver(onChangeLoginItemEnabled));
    v.setFontSize(QString::number(fontSize));
    // Captures this, unlike handOver(), so a callback replaced later is used without another
    // update().
    v.setOnChangeFontSize([this](const QString& text) { fontSizeTextDidChange(text); });
    v.setTabWidth(QString::number(tabWidth));
    v.setOnChangeTabWidth([this](const QString& text) { tabWidthTextDidChange(text); });
    v.setUseTabs(useTabs);
    v.setOnChangeUseTabs(handOver(onChangeUseTabs));
    v.setSystemClipboardEnabled(systemClipboardEnabled);
    v.setOnChangeSystemClipboardEnabled(handOver(onChangeSystemClipboardEnabled));
    v.setCustomShortcutEnabled(customShortcutEnabled);
    v.setOnChangeCustomShortcutEnabled(handOver(onChangeCustomShortcutEnabled));
    v.setCustomShortcutKey(customShortcutKey);
    v.setOnChangeCustomShortcutKey(handOver(onChangeCustomShortcutKey));
    v.setCustomShortcutDouble(customShortcutDouble);
    v.setOnChangeCustomShortcutDouble(handOver(onChangeCustomShortcutDouble));
}
