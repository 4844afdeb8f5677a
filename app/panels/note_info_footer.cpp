/*
 * Builds a footer strip with a title field and a language dropdown and keeps both in step with the
 * parameter record. The constructor makes the children, the two setup methods style and nest them,
 * and update() writes the record's values in and wires the events that lead back to the owner's
 * callbacks.
 */
#include "app/panels/note_info_footer.h"

#include "viewkit/colors.h"

NoteInfoFooter::NoteInfoFooter(Parameters parameters)
    : ComponentOf(std::move(parameters)),
      horizontalDividerView(new PlainBox),
      horizontalContainerView(new PlainBox),
      inputContainerView(new PlainBox),
      searchTextInputView(new viewkit::TextInput),
      spacer1View(new PlainBox),
      dropdownContainerView(new PlainBox),
      languageDropdownView(new viewkit::ControlledDropdown(QStringList(), -1)) {
    build();
}

// The braces fill the record by position: three values, then four unset callbacks. A field added
// or moved in the record must be matched here.
NoteInfoFooter::NoteInfoFooter(const QString& titleText, const QStringList& languageIds, qint64 selectedLanguageIndex)
    : NoteInfoFooter(Parameters{titleText, languageIds, selectedLanguageIndex, {}, {}, {}, {}}) {}

void NoteInfoFooter::setUpViews() {
    horizontalDividerView->setFillColor(viewkit::Colors::app2());
    searchTextInputView->setEnabled(true);
    searchTextInputView->setPlaceholderText(QStringLiteral("Untitled"));
    searchTextInputView->setUsesInvisibleStyle(true);
}

void NoteInfoFooter::setUpConstraints() {
    auto* column = makeBoxLayout(this, QBoxLayout::TopToBottom);
    horizontalDividerView->setFixedHeight(1);
    column->addWidget(horizontalDividerView);
    column->addWidget(horizontalContainerView, 1);

    auto* row = makeBoxLayout(horizontalContainerView, QBoxLayout::LeftToRight, {20, 10, 20, 10});
    // The field is the one stretching item: in a 400-wide row the margins leave 360, and a
    // 100-wide dropdown and the 10 spacer leave it 250.
    row->addWidget(inputContainerView, 1);
    spacer1View->setFixedWidth(10);
    row->addWidget(spacer1View);
    row->addWidget(dropdownContainerView);
    makeBoxLayout(inputContainerView, QBoxLayout::LeftToRight)->addWidget(searchTextInputView);
    makeBoxLayout(dropdownContainerView, QBoxLayout::LeftToRight)->addWidget(languageDropdownView);
}

void NoteInfoFooter::update() {
    searchTextInputView->setTextValue(current().titleText);
    // The callback is looked up when the text changes, so a later replacement is the one called;
    // an unset one is skipped.
    searchTextInputView->setOnChangeText([this](const QString& text) {
        if (current().onChangeTitleText) current().onChangeTitleText(text);
    });
    languageDropdownView->setSelectedIndex(current().selectedLanguageIndex);
    languageDropdownView->setValues(current().languageIds);
    languageDropdownView->setOnChangeIndex([this](qint64 index) {
        if (current().onChangeLanguageIndex) current().onChangeLanguageIndex(index);
    });
    searchTextInputView->setOnSubmit([this] {
        if (current().onSubmit) current().onSubmit();
    });
    searchTextInputView->setOnPressEscape([this] {
        if (current().onEscape) current().onEscape();
    });
}
