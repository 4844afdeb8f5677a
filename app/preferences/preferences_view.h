/*
 * Defines the record behind the preferences form and the component that shows it. Each setting has
 * a value and an onChange callback in the record, and two macros generate the accessors for both,
 * built on the base class's current(), setField() and setCallback(). An edit leads to the
 * callback, the owner decides, and the form shows the result when the owner sets the value; the
 * form itself does not write edits into the record.
 */
#pragma once
#include "app/preferences/shortcut_input.h"
#include "settings/sr_shortcut_key.h"
#include "viewkit/checkbox.h"
#include "viewkit/component.h"
#include "viewkit/labeled_number_input.h"
#include "viewkit/qlv_text_field.h"
#include "viewkit/text_style.h"

#include <optional>

// Named only as a pointer here, so a forward declaration is enough; code that uses its members
// must include plain_box.h.
class PlainBox;

struct PreferencesViewParameters {
    bool serviceEnabled = false;
    bool wordWrap = false;
    // Text rather than a number, since it is shown in an input and edits come back in the same
    // form; Preferences converts both ways.
    viewkit::Text fontSize;
    viewkit::Text tabWidth;
    bool useTabs = false;
    bool systemClipboardEnabled = false;
    bool customShortcutEnabled = false;
    bool customShortcutDouble = false;
    // May be empty; Preferences always supplies a key.
    std::optional<SRShortcutKey> customShortcutKey;
    viewkit::Callback<void(bool)> onChangeServiceEnabled;
    viewkit::Callback<void(bool)> onChangeWordWrap;
    viewkit::Callback<void(const QString&)> onChangeFontSize;
    viewkit::Callback<void(const QString&)> onChangeTabWidth;
    viewkit::Callback<void(bool)> onChangeUseTabs;
    viewkit::Callback<void(bool)> onChangeSystemClipboardEnabled;
    viewkit::Callback<void(bool)> onChangeCustomShortcutEnabled;
    viewkit::Callback<void(bool)> onChangeCustomShortcutDouble;
    viewkit::Callback<void(const SRShortcutKey&)> onChangeCustomShortcutKey;
    // Includes the callbacks, so a field whose type lacks == would delete this operator.
    bool operator==(const PreferencesViewParameters&) const = default;
};

// The preferences window's content: an "Editor:" and a "Behavior:" section.
// It owns no setting: it shows the values it is given and reports each
// change the user asks for through the matching callback.
class PreferencesView final : public viewkit::ComponentOf<PreferencesViewParameters> {
public:
    using Model = viewkit::ComponentModel<PreferencesViewParameters, "PreferencesView">;

    explicit PreferencesView(Parameters parameters = {});

// name must be the record's field name, as it becomes the getter's name too. Type must match the
// field closely enough for the reference to bind to it and not to a temporary, and may hold no
// comma outside parentheses, or the macro would read it as two arguments.
#define QUILL_PREFERENCES_VALUE(Type, name, Setter)                       \
    const Type& name() const { return current().name; }                   \
    void Setter(const Type& value) { setField(&Parameters::name, value); }
#define QUILL_PREFERENCES_CALLBACK(Signature, name, Setter)                           \
    const viewkit::Callback<Signature>& name() const { return current().name; }       \
    void Setter(viewkit::Callback<Signature> f) { setCallback(&Parameters::name, std::move(f)); }
    // This line yields serviceEnabled(), which returns a const bool&, and setServiceEnabled(const
    // bool&), which sets that one field.
    QUILL_PREFERENCES_VALUE(bool, serviceEnabled, setServiceEnabled)
    QUILL_PREFERENCES_CALLBACK(void(bool), onChangeServiceEnabled, setOnChangeServiceEnabled)
    QUILL_PREFERENCES_VALUE(bool, wordWrap, setWordWrap)
    QUILL_PREFERENCES_CALLBACK(void(bool), onChangeWordWrap, setOnChangeWordWrap)
    QUILL_PREFERENCES_VALUE(QString, fontSize, setFontSize)
    QUILL_PREFERENCES_CALLBACK(void(const QString&), onChangeFontSize, setOnChangeFontSize)
    QUILL_PREFERENCES_VALUE(QString, tabWidth, setTabWidth)
    QUILL_PREFERENCES_CALLBACK(void(const QString&), onChangeTabWidth, setOnChangeTabWidth)
    QUILL_PREFERENCES_VALUE(bool, useTabs, setUseTabs)
    QUILL_PREFERENCES_CALLBACK(void(bool), onChangeUseTabs, setOnChangeUseTabs)
    QUILL_PREFERENCES_VALUE(bool, systemClipboardEnabled, setSystemClipboardEnabled)
    QUILL_PREFERENCES_CALLBACK(void(bool), onChangeSystemClipboardEnabled, setOnChangeSystemClipboardEnabled)
    QUILL_PREFERENCES_VALUE(bool, customShortcutEnabled, setCustomShortcutEnabled)
    QUILL_PREFERENCES_CALLBACK(void(bool), onChangeCustomShortcutEnabled, setOnChangeCustomShortcutEnabled)
    QUILL_PREFERENCES_VALUE(bool, customShortcutDouble, setCustomShortcutDouble)
    QUILL_PREFERENCES_CALLBACK(void(bool), onChangeCustomShortcutDouble, setOnChangeCustomShortcutDouble)
    QUILL_PREFERENCES_VALUE(std::optional<SRShortcutKey>, customShortcutKey, setCustomShortcutKey)
    QUILL_PREFERENCES_CALLBACK(void(const SRShortcutKey&), onChangeCustomShortcutKey, setOnChangeCustomShortcutKey)
#undef QUILL_PREFERENCES_VALUE
#undef QUILL_PREFERENCES_CALLBACK

    PlainBox* const editorSectionView;
    // Parents come from the layouts in setUpConstraints(), and Qt deletes the children with their
    // parents, so the class has no destructor for them.
    viewkit::QLVTextField* const editorTitleView;
    PlainBox* const editorSettingsView;
    viewkit::Checkbox* const wordWrapView;
    PlainBox* const spacer2View;
    viewkit::Checkbox* const useTabsView;
    PlainBox* const spacer3View;
    viewkit::LabeledNumberInput* const indentWidthTextInputView;
    PlainBox* const spacer4View;
    viewkit::LabeledNumberInput* const fontSizeTextInputView;
    PlainBox* const spacer1View;
    PlainBox* const behaviorSectionView;
    viewkit::QLVTextField* const behaviorTitleView;
    PlainBox* const behaviorSettingsView;
    viewkit::Checkbox* const serviceEnabledView;
    PlainBox* const spacer5View;
    viewkit::Checkbox* const systemClipboardEnabledView;
    PlainBox* const spacer6View;
    PlainBox* const customShortcutContainerView;
    viewkit::Checkbox* const globalShortcutEnabledView;
    PlainBox* const shortcutInputContainerView;
    ShortcutInput* const shortcutInputView;
    PlainBox* const globalShortcutSectionView;
    viewkit::Checkbox* const shortcutDoublePressView;
    // Applied to the titles in setUpViews(); assigning a new style later does not restyle a title
    // by itself.
    viewkit::TextStyle editorTitleViewTextStyle;
    viewkit::TextStyle behaviorTitleViewTextStyle;

    // How many times the record has been applied to the children.
    int applyCount() const { return applyCount_; }

protected:
    void setUpViews() override;
    void setUpConstraints() override;
    void update() override;

private:
    int applyCount_ = 0;
};
