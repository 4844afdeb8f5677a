/*
 * Lays out a short congratulation above one button and passes the button's click to the owner's
 * callback. The constructor makes the child widgets before build() runs the steps that use them.
 */
#include "app/onboarding/first_note.h"

#include "viewkit/text_styles.h"

using namespace viewkit;

FirstNote::FirstNote(Parameters parameters)
    : ComponentOf(std::move(parameters)),
      spacerTopView(new PlainBox),
      titleView(QLVTextField::labelWithString(QString())),
      confirmationTextView(QLVTextField::labelWithString(QString())),
      buttonWrapperView(new PlainBox),
      continueButtonView(new ColoredButton),
      spacerBottomView(new PlainBox) {
    build();
}

void FirstNote::setUpViews() {
    titleView->setLineBreakMode(LineBreakMode::byWordWrapping);
    confirmationTextView->setLineBreakMode(LineBreakMode::byWordWrapping);
    titleView->setAttributedStringValue(TextStyles::headline().apply(QStringLiteral("Great job! \U0001F389")));
    confirmationTextView->setAttributedStringValue(TextStyles::subheadline().apply(QStringLiteral(
        "You created your first note! You can press \"copy\" twice to create a new note from within any "
        "application -- a text editor, a web browser, a terminal, or anything else.")));
    continueButtonView->setHighlight(false);
    continueButtonView->setTitleText(QStringLiteral("Got it!"));
}

void FirstNote::setUpConstraints() {
    // At the full 440 the side margins of 30 leave 380 for the texts; a narrower window may shrink
    // the panel.
    setMaximumWidth(440);
    setMinimumWidth(0);
    auto* column = makeBoxLayout(this, QBoxLayout::TopToBottom, {30, 0, 30, 0});
    // This spacer and the bottom one have the same stretch, so spare height is shared between them
    // and the texts stay near the middle.
    column->addWidget(spacerTopView, 1);
    column->addWidget(titleView);
    column->addSpacing(36);
    column->addWidget(confirmationTextView);
    column->addSpacing(40);
    column->addWidget(buttonWrapperView);
    column->addSpacing(30);
    column->addWidget(spacerBottomView, 1);
    makeBoxLayout(buttonWrapperView, QBoxLayout::LeftToRight)->addWidget(continueButtonView, 0, Qt::AlignLeft);
}

void FirstNote::update() {
    // The callback is looked up at the click, so one set later is used without rewiring; an empty
    // one does nothing.
    continueButtonView->setOnClick([this] {
        if (current().onClickOk) current().onClickOk();
    });
}
