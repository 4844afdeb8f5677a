#pragma once
#include "viewkit/labeled_input_row.h"
#include "viewkit/number_input.h"

namespace viewkit {

struct LabeledNumberInputParameters {
    Text titleText;
    Text trailingText;
    Text placeholderText;
    Text valueText;
    double textInputWidth = 0;
    qint64 minimumValue = 0;
    qint64 maximumValue = 0;
    Callback<void(const QString&)> onChange;
    bool operator==(const LabeledNumberInputParameters&) const = default;
};

// A row for a whole-number setting: title, number field, trailing text. The
// owner keeps the value as text; accepted edits arrive through onChange.
// A number below the minimum shows while it is typed (on the way to a
// valid one); once editing ends (Return, or the field loses the focus) the
// field shows the owner's value again, the one in effect.
class LabeledNumberInput : public LabeledInputRow<LabeledNumberInputParameters, NumberInput> {
public:
    using Model = ComponentModel<LabeledNumberInputParameters, "LabeledNumberInput">;

    explicit LabeledNumberInput(Parameters parameters = {});
    LabeledNumberInput(const QString& titleText, const QString& trailingText, const QString& placeholderText,
                       const QString& valueText, double textInputWidth, qint64 minimumValue, qint64 maximumValue);

    qint64 minimumValue() const { return current().minimumValue; }
    void setMinimumValue(qint64 value) { setField(&Parameters::minimumValue, value); }
    qint64 maximumValue() const { return current().maximumValue; }
    void setMaximumValue(qint64 value) { setField(&Parameters::maximumValue, value); }

protected:
    void setUpViews() override;
    void update() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValueInEffect();
};

}  // namespace viewkit
