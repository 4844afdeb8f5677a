/*
 * Lays out the preferences form and keeps its controls matching the parameter record. The
 * constructor makes the children and title styles, setUpViews() sets fixed texts and limits, and
 * setUpConstraints() arranges them using widths measured from those texts, so it has to come
 * second. update() then writes the record into the controls, connects their handlers, and disables
 * the shortcut details when the custom shortcut is off. User edits go to the record's callbacks;
 * nothing here stores them.
 */
#include "app/preferences/preferences_view.h"

#include "app/panels/plain_box.h"
#include "viewkit/text_styles.h"

#include <algorithm>

using namespace viewkit;

namespace {

TextStyle rightAlignedSectionTitle() {
    return TextStyles::sectionTitle().with({.alignment = TextAlignment::right});
}

// A checkbox's click goes to the callback the record holds when it fires.
template <class Field>
void forward(Checkbox* box, const PreferencesView* view, Field field) {
    // The box ends up inside the view's widget tree, so the raw view pointer lasts as long as the
    // handler can fire.
    box->setOnChange([view, field](bool value) {
        // A copy, so that a handler that replaces this field of the record does not destroy the
        // callback while it runs.
        const auto callback = view->parameters().*field;
        if (callback) callback(value);
    });
}

}  // namespace

PreferencesView::PreferencesView(Parameters parameters)
    : ComponentOf(std::move(parameters)),
      editorSectionView(new PlainBox),
      editorTitleView(QLVTextField::labelWithString(QString())),
      editorSettingsView(new PlainBox),
      wordWrapView(new Checkbox),
      spacer2View(new PlainBox),
      useTabsView(new Checkbox),
      spacer3View(new PlainBox),
      indentWidthTextInputView(new LabeledNumberInput),
      spacer4View(new PlainBox),
      fontSizeTextInputView(new LabeledNumberInput),
      spacer1View(new PlainBox),
      behaviorSectionView(new PlainBox),
      behaviorTitleView(QLVTextField::labelWithString(QString())),
      behaviorSettingsView(new PlainBox),
      serviceEnabledView(new Checkbox),
      spacer5View(new PlainBox),
      systemClipboardEnabledView(new Checkbox),
      spacer6View(new PlainBox),
      customShortcutContainerView(new PlainBox),
      globalShortcutEnabledView(new Checkbox),
      shortcutInputContainerView(new PlainBox),
      shortcutInputView(new ShortcutInput),
      globalShortcutSectionView(new PlainBox),
      shortcutDoublePressView(new Checkbox),
      editorTitleViewTextStyle(rightAlignedSectionTitle()),
      behaviorTitleViewTextStyle(rightAlignedSectionTitle()) {
    // Last, because the setup methods use the children and both title styles.
    build();
}

void PreferencesView::setUpViews() {
    editorTitleView->setLineBreakMode(LineBreakMode::byWordWrapping);
    behaviorTitleView->setLineBreakMode(LineBreakMode::byWordWrapping);

    editorTitleView->setAttributedStringValue(editorTitleViewTextStyle.apply(QStringLiteral("Editor:")));
    wordWrapView->setText(QStringLiteral("Word wrap"));
    useTabsView->setText(QStringLiteral("Indent using tabs"));

    // The same 2 to 8 that Preferences clamps the tab width to; change the two together.
    indentWidthTextInputView->setMaximumValue(8);
    indentWidthTextInputView->setMinimumValue(2);
    indentWidthTextInputView->setPlaceholderText(QStringLiteral("Width"));
    indentWidthTextInputView->setTextInputWidth(40);
    indentWidthTextInputView->setTitleText(QStringLiteral("Indent width:"));
    indentWidthTextInputView->setTrailingText(QStringLiteral("spaces"));

    // Likewise 8 to 100, matching the clamp on the font size.
    fontSizeTextInputView->setMaximumValue(100);
    fontSizeTextInputView->setMinimumValue(8);
    fontSizeTextInputView->setPlaceholderText(QStringLiteral("Size"));
    fontSizeTextInputView->setTextInputWidth(40);
    fontSizeTextInputView->setTitleText(QStringLiteral("Font size:"));

    behaviorTitleView->setAttributedStringValue(behaviorTitleViewTextStyle.apply(QStringLiteral("Behavior:")));
    serviceEnabledView->setText(QStringLiteral("Launch Clipboard Helper at login"));
    // The system shortcut here is Ctrl+C, not the Command key.
    systemClipboardEnabledView->setText(QStringLiteral("Use system shortcut (Double Ctrl+C)"));
    globalShortcutEnabledView->setText(QStringLiteral("Use custom shortcut"));
    shortcutDoublePressView->setText(QStringLiteral("Shortcut must be pressed twice"));
}

void PreferencesView::setUpConstraints() {
    // Two sections 20 apart inside a 20 margin; each a 60-wide right-aligned
    // title, 10 of gap, and a column of rows 10 apart.
    auto* page = makeBoxLayout(this, QBoxLayout::TopToBottom, {20, 20, 20, 20});
    page->addWidget(editorSectionView);
    spacer1View->setFixedSize(0, 20);
    page->addWidget(spacer1View);
    page->addWidget(behaviorSectionView);
    // Takes the spare height, so the sections stay together at the top instead of spreading out.
    page->addStretch(1);

    // Both titles 60 wide, or as wide as the wider title in the desktop's font.
    const int titleWidth = std::max({60, editorTitleView->sizeHint().width(), behaviorTitleView->sizeHint().width()});
    const auto section = [titleWidth](PlainBox* box, QLVTextField* title, PlainBox* settings) {
        auto* row = makeBoxLayout(box, QBoxLayout::LeftToRight, {}, 10);
        title->setFixedWidth(titleWidth);
        // Level with the first row of settings; without the flag it could end up centred in the
        // taller row.
        row->addWidget(title, 0, Qt::AlignTop);
        // In a 340-wide window this column gets 230: 340 less 40 of margin, 60 of title and 10 of
        // gap.
        row->addWidget(settings, 1);
    };
    section(editorSectionView, editorTitleView, editorSettingsView);
    section(behaviorSectionView, behaviorTitleView, behaviorSettingsView);

    // The column layouts have no spacing of their own, so these widgets make the gaps; spacer1View
    // has its own 20.
    for (PlainBox* spacer : {spacer2View, spacer3View, spacer4View, spacer5View, spacer6View}) {
        spacer->setFixedSize(0, 10);
    }
    indentWidthTextInputView->setFixedHeight(20);
    fontSizeTextInputView->setFixedHeight(20);

    auto* editorColumn = makeBoxLayout(editorSettingsView, QBoxLayout::TopToBottom);
    // The list type is spelled out because the entries are pointers to different classes, from
    // which none could be deduced.
    for (QWidget* child : std::initializer_list<QWidget*>{wordWrapView, spacer2View, useTabsView, spacer3View,
                                                           indentWidthTextInputView, spacer4View, fontSizeTextInputView}) {
        editorColumn->addWidget(child);
    }

    // "Use custom shortcut" and the shortcut input share their row equally,
    // 6 apart; each half is at least as wide as the wider of the two needs.
    auto* shortcutRow = makeBoxLayout(customShortcutContainerView, QBoxLayout::LeftToRight, {}, 6);
    shortcutRow->addWidget(globalShortcutEnabledView, 1);
    shortcutRow->addWidget(shortcutInputContainerView, 1);
    makeBoxLayout(shortcutInputContainerView, QBoxLayout::TopToBottom)->addWidget(shortcutInputView);
    // Measured after the input is in its container, since the container's hint comes from its
    // layout.
    const int half = std::max(globalShortcutEnabledView->sizeHint().width(), shortcutInputContainerView->sizeHint().width());
    for (QWidget* side : {static_cast<QWidget*>(globalShortcutEnabledView), static_cast<QWidget*>(shortcutInputContainerView)}) {
        // For hints of 130 and 90, both halves get a minimum of 130 and the row needs 266 with the
        // gap.
        side->setMinimumWidth(half);
        // Ignored drops the differing width hints from the sharing, so the equal stretch decides;
        // the minimum just set still holds.
        side->setSizePolicy(QSizePolicy::Ignored, side->sizePolicy().verticalPolicy());
    }
    // The 20 on the left indents this box under the shortcut row it depends on.
    makeBoxLayout(globalShortcutSectionView, QBoxLayout::TopToBottom, {20, 0, 0, 0})->addWidget(shortcutDoublePressView);

    auto* behaviorColumn = makeBoxLayout(behaviorSettingsView, QBoxLayout::TopToBottom);
    for (QWidget* child : std::initializer_list<QWidget*>{serviceEnabledView, spacer5View, systemClipboardEnabledView,
                                                           spacer6View, customShortcutContainerView}) {
        behaviorColumn->addWidget(child);
    }
    behaviorColumn->addSpacing(10);
    behaviorColumn->addWidget(globalShortcutSectionView);
}

void PreferencesView::update() {
    ++applyCount_;
    const Parameters& values = current();
    // Enabled first and disabled at the end if need be, so that turning the custom shortcut back
    // on undoes an earlier pass.
    shortcutDoublePressView->setEnabled(true);
    shortcutInputView->setDisabled(false);

    forward(serviceEnabledView, this, &Parameters::onChangeServiceEnabled);
    serviceEnabledView->setChecked(values.serviceEnabled);
    forward(wordWrapView, this, &Parameters::onChangeWordWrap);
    wordWrapView->setChecked(values.wordWrap);

    fontSizeTextInputView->setValueText(values.fontSize);
    // Passes the text on unparsed, even if empty or malformed; Preferences does the parsing and
    // clamping.
    fontSizeTextInputView->setOnChange([this](const QString& text) {
        if (current().onChangeFontSize) current().onChangeFontSize(text);
    });

    useTabsView->setChecked(values.useTabs);
    forward(useTabsView, this, &Parameters::onChangeUseTabs);

    indentWidthTextInputView->setValueText(values.tabWidth);
    indentWidthTextInputView->setOnChange([this](const QString& text) {
        if (current().onChangeTabWidth) current().onChangeTabWidth(text);
    });

    systemClipboardEnabledView->setChecked(values.systemClipboardEnabled);
    forward(systemClipboardEnabledView, this, &Parameters::onChangeSystemClipboardEnabled);
    globalShortcutEnabledView->setChecked(values.customShortcutEnabled);
    forward(globalShortcutEnabledView, this, &Parameters::onChangeCustomShortcutEnabled);

    shortcutInputView->setShortcutKey(values.customShortcutKey);
    shortcutInputView->setOnChangeShortcutKey([this](const SRShortcutKey& key) {
        if (current().onChangeCustomShortcutKey) current().onChangeCustomShortcutKey(key);
    });

    shortcutDoublePressView->setChecked(values.customShortcutDouble);
    forward(shortcutDoublePressView, this, &Parameters::onChangeCustomShortcutDouble);

    // The box that switches the custom shortcut is left alone here, or the user could not turn it
    // back on.
    if (!values.customShortcutEnabled) {
        shortcutInputView->setDisabled(true);
        shortcutDoublePressView->setEnabled(false);
    }
}
