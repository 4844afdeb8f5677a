/*
 * Turns field text into whole numbers for the owner. Typed text goes through filter(), which
 * parses it, limits it, writes the result back and only then calls the owner. doCommand() hands a
 * stepped number to the stored callback, so it takes the same path.
 */
#include "viewkit/number_input.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace viewkit {

namespace {

QLocale numberLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

}  // namespace

NumberInput::NumberInput(QWidget* parent) : TextInput(parent) {}

std::optional<qint64> NumberInput::parseNumber(const QString& text) {
    const QLocale locale = numberLocale();
    bool ok = false;
    const qint64 whole = locale.toLongLong(text, &ok);
    if (ok) return whole;
    const double number = locale.toDouble(text, &ok);
    // NaN has to stop here: it would pass both range checks below and has no integer value to cast
    // to.
    if (!ok || std::isnan(number)) return std::nullopt;
    // Beyond the 64-bit range a number still counts, at the range's end.
    if (number >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    // Both bounds are inclusive, so the cast below only meets values that fit: 3.9 becomes 3 and
    // -3.9 becomes -3.
    if (number <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(number));
}

QString NumberInput::printNumber(qint64 value) { return numberLocale().toString(value); }

void NumberInput::setOnChangeText(TextCallback callback) {
    // The callback may outlive the field, so it captures a guarded pointer that filter() tests
    // first.
    QPointer<NumberInput> field(this);
    TextInput::setOnChangeText(
        [field, callback = std::move(callback)](const QString& text) { filter(field, callback, text); });
}

void NumberInput::filter(const QPointer<NumberInput>& field, const TextCallback& callback, const QString& text) {
    if (!field) return;
    const std::optional<qint64> number = parseNumber(text);
    if (number && *number >= field->minimumValue_) {
        // With limits 8 and 100, 250 becomes 100. The minimum is applied last, so it wins if the
        // limits cross.
        const qint64 value = std::max(std::min(*number, field->maximumValue_), field->minimumValue_);
        const QString printed = printNumber(value);
        if (printed.isEmpty()) return;
        field->setTextValue(printed);
        if (callback) callback(printed);
    } else if (number) {
        field->setTextValue(text);  // on the way to a valid number: shown, not reported
    } else if (text.isEmpty()) {
        field->setTextValue(QString());
    }
    // Anything else is not accepted, and the field undoes it.
}

bool NumberInput::doCommand(EditCommand command) {
    qint64 step = 0;
    switch (command) {
        case EditCommand::moveUp: step = 1; break;
        case EditCommand::moveUpAndModifySelection: step = 10; break;
        case EditCommand::moveDown: step = -1; break;
        case EditCommand::moveDownAndModifySelection: step = -10; break;
        default: return TextInput::doCommand(command);
    }
    const TextCallback stored = storedOnChangeText();
    const std::optional<qint64> number = parseNumber(textValue());
    if (!number) {
        // With no number to step from, up starts at the minimum and down at the maximum.
        if (stored) stored(QString::number(step > 0 ? minimumValue_ : maximumValue_));
        return true;
    }
    qint64 next = 0;
    if (__builtin_add_overflow(*number, step, &next)) {
        next = step > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    next = std::max(std::min(next, maximumValue_), minimumValue_);
    const QString printed = printNumber(next);
    // At a limit, such as up from 100 with maximum 100, nothing would change, so the base class
    // gets the command.
    if (next == *number || printed.isEmpty()) return TextInput::doCommand(command);
    if (stored) stored(printed);
    return true;
}

}  // namespace viewkit
