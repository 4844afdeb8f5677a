/*
 * Constructs the free-text row, from Parameters or from separate values with no onChange.
 */
#include "viewkit/labeled_text_input.h"

namespace viewkit {

// build() waits for this constructor, since a virtual call from the base's would miss this class's
// update().
LabeledTextInput::LabeledTextInput(Parameters parameters) : LabeledInputRow(std::move(parameters)) { build(); }

LabeledTextInput::LabeledTextInput(const QString& titleText, const QString& trailingText,
                                   const QString& placeholderText, const QString& valueText, double textInputWidth)
    : LabeledTextInput(Parameters{titleText, trailingText, placeholderText, valueText, textInputWidth, {}}) {}

}  // namespace viewkit
