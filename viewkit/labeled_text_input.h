#pragma once
#include "viewkit/labeled_input_row.h"
#include "viewkit/text_input.h"

namespace viewkit {

struct LabeledTextInputParameters {
    Text titleText;
    Text trailingText;
    Text placeholderText;
    Text valueText;
    double textInputWidth = 0;
    Callback<void(const QString&)> onChange;
    bool operator==(const LabeledTextInputParameters&) const = default;
};

// A row for a free-text value: title, text field, trailing text. An edit
// stands only when the owner writes it back as valueText from onChange.
class LabeledTextInput : public LabeledInputRow<LabeledTextInputParameters, TextInput> {
public:
    using Model = ComponentModel<LabeledTextInputParameters, "LabeledTextInput">;

    explicit LabeledTextInput(Parameters parameters = {});
    LabeledTextInput(const QString& titleText, const QString& trailingText, const QString& placeholderText,
                     const QString& valueText, double textInputWidth);

protected:
    void update() override { updateRow(); }
};

}  // namespace viewkit
