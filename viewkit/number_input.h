#pragma once
#include <QPointer>
#include <optional>

#include "viewkit/text_input.h"

namespace viewkit {

// A whole-number input: every callback the owner installs is wrapped in a
// filter, so the owner hears only of numbers at least minimumValue, capped
// at maximumValue and printed without grouping. Up and Down step the owner's
// value by 1, with Shift by 10.
class NumberInput : public TextInput {
    Q_OBJECT
public:
    explicit NumberInput(QWidget* parent = nullptr);

    qint64 minimumValue() const { return minimumValue_; }
    void setMinimumValue(qint64 value) { minimumValue_ = value; }
    qint64 maximumValue() const { return maximumValue_; }
    void setMaximumValue(qint64 value) { maximumValue_ = value; }

    // Stores the filter around `callback`; reading gives the filter back.
    void setOnChangeText(TextCallback callback) override;

    bool doCommand(EditCommand command) override;

    // The number format, in the user's locale without grouping: a whole
    // number, or a fraction cut to its integer part; absent when `text`
    // is no number.
    static std::optional<qint64> parseNumber(const QString& text);
    static QString printNumber(qint64 value);

private:
    static void filter(const QPointer<NumberInput>& field, const TextCallback& callback, const QString& text);

    qint64 minimumValue_ = 8;
    qint64 maximumValue_ = 100;
};

}  // namespace viewkit
