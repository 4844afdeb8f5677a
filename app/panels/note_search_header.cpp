/*
 * Builds a find bar and turns its typing, key presses and clicks into calls on the owner's
 * callbacks. The constructor makes the children, the setup methods give them their fixed texts and
 * places, and update() writes the query in and connects the events. No matching happens here: the
 * two arrows, a submit and a text change each lead to a callback of their own, while Done and
 * Escape share one.
 */
#include "app/panels/note_search_header.h"

#include "viewkit/colors.h"

NoteSearchHeader::NoteSearchHeader(Parameters parameters)
    : ComponentOf(std::move(parameters)),
      horizontalContainerView(new PlainBox),
      inputContainerView(new PlainBox),
      searchTextInputView(new viewkit::TextInput),
      spacer1View(new PlainBox),
      previousButtonView(new viewkit::ColoredButton),
      spacerSmallView(new PlainBox),
      nextButtonView(new viewkit::ColoredButton),
      spacer2View(new PlainBox),
      doneButtonView(new viewkit::ColoredButton),
      horizontalDividerView(new PlainBox) {
    build();
}

// Positional: the query, then five unset callbacks in the record's order.
NoteSearchHeader::NoteSearchHeader(const QString& queryText) : NoteSearchHeader(Parameters{queryText, {}, {}, {}, {}, {}}) {}

void NoteSearchHeader::setUpViews() {
    searchTextInputView->setEnabled(true);
    searchTextInputView->setPlaceholderText(QString());
    previousButtonView->setHighlight(false);
    previousButtonView->setTitleText(QStringLiteral("\u25C0"));
    nextButtonView->setHighlight(false);
    nextButtonView->setTitleText(QStringLiteral("\u25B6"));
    doneButtonView->setHighlight(false);
    doneButtonView->setTitleText(QStringLiteral("Done"));
    horizontalDividerView->setFillColor(viewkit::Colors::app2());
}

void NoteSearchHeader::setUpConstraints() {
    auto* column = makeBoxLayout(this, QBoxLayout::TopToBottom);
    column->addWidget(horizontalContainerView, 1);
    horizontalDividerView->setFixedHeight(1);
    column->addWidget(horizontalDividerView);

    // 10 above and below: in the 41-point bar the field and the buttons all
    // get the row's height less 20, below their natural 22.
    auto* row = makeBoxLayout(horizontalContainerView, QBoxLayout::LeftToRight, {20, 10, 20, 10});
    // Alone in having stretch, the field takes the width left over: a 400-wide row has 360 inside
    // its margins, and the three gaps leave 339 to share with the buttons.
    row->addWidget(inputContainerView, 1);
    spacer1View->setFixedWidth(10);
    row->addWidget(spacer1View);
    row->addWidget(previousButtonView);
    // The arrows sit 1 apart as a pair, with 10 on either side.
    spacerSmallView->setFixedWidth(1);
    row->addWidget(spacerSmallView);
    row->addWidget(nextButtonView);
    spacer2View->setFixedWidth(10);
    row->addWidget(spacer2View);
    row->addWidget(doneButtonView);
    makeBoxLayout(inputContainerView, QBoxLayout::LeftToRight)->addWidget(searchTextInputView);
}

void NoteSearchHeader::update() {
    // These closures read current() when they run, so they follow the record without being
    // connected afresh, and an unset callback is skipped.
    searchTextInputView->setOnChangeText([this](const QString& text) {
        if (current().onChangeQueryText) current().onChangeQueryText(text);
    });
    searchTextInputView->setOnSubmit([this] {
        if (current().onSubmitQuery) current().onSubmitQuery();
    });
    searchTextInputView->setTextValue(current().queryText);
    doneButtonView->setOnClick([this] {
        if (current().onDismiss) current().onDismiss();
    });
    searchTextInputView->setOnPressEscape([this] {
        if (current().onDismiss) current().onDismiss();
    });
    nextButtonView->setOnClick([this] {
        if (current().onFindNext) current().onFindNext();
    });
    previousButtonView->setOnClick([this] {
        if (current().onFindPrevious) current().onFindPrevious();
    });
}
