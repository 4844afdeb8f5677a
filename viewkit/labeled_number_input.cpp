/*
 * A number row that goes back to the owner's value when editing ends, either by Return through the
 * submit callback or by focus loss through an event filter on the input.
 */
#include "viewkit/labeled_number_input.h"

#include <QEvent>

namespace viewkit {

// build() is called here because virtual calls made from the base constructor would not reach this
// class's overrides.
LabeledNumberInput::LabeledNumberInput(Parameters parameters) : LabeledInputRow(std::move(parameters)) { build(); }

LabeledNumberInput::LabeledNumberInput(const QString& titleText, const QString& trailingText,
                                       const QString& placeholderText, const QString& valueText,
                                       double textInputWidth, qint64 minimumValue, qint64 maximumValue)
    : LabeledNumberInput(Parameters{titleText, trailingText, placeholderText, valueText, textInputWidth,
                                    minimumValue, maximumValue, {}}) {}

void LabeledNumberInput::setUpViews() {
    LabeledInputRow::setUpViews();
    textInputView->setUsesInvisibleStyle(false);
    textInputView->setOnSubmit([this] { showValueInEffect(); });
    textInputView->installEventFilter(this);
}

bool LabeledNumberInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textInputView && event->type() == QEvent::FocusOut) showValueInEffect();
    // The focus loss is only observed; the base's answer decides whether the input still receives
    // the event.
    return LabeledInputRow::eventFilter(watched, event);
}

void LabeledNumberInput::showValueInEffect() {
    // With 50 in effect and a minimum of 10, a typed 5 stays until editing ends, and then 50 is
    // assigned.
    if (textInputView->textValue() != current().valueText) textInputView->setTextValue(current().valueText);
}

void LabeledNumberInput::update() {
    updateRow();
    textInputView->setMaximumValue(current().maximumValue);
    textInputView->setMinimumValue(current().minimumValue);
}

}  // namespace viewkit
