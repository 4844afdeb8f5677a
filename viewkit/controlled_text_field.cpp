/*
 * Undoes each user edit unless the owner answers it with a value. textEdited leads to
 * textDidChange(), which clears textDidChangeInCallback_, calls the owner and then checks the
 * flag, which setTextValue() raises. previousState_ is the state to return to: setTextValue()
 * writes its text and selectionDidChange() its selection. Separately, keyPressEvent() turns keys
 * into commands for doCommand() and leaves to QLineEdit those it declines.
 */
#include "viewkit/controlled_text_field.h"

#include <QKeyEvent>

namespace viewkit {

namespace {

std::optional<ControlledTextField::EditCommand> commandOf(const QKeyEvent& event) {
    using Command = ControlledTextField::EditCommand;
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    // Shift matters for the arrows alone; Return and Escape map the same with any modifier.
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return Command::insertNewline;
        case Qt::Key_Escape: return Command::cancelOperation;
        case Qt::Key_Up: return shift ? Command::moveUpAndModifySelection : Command::moveUp;
        case Qt::Key_Down: return shift ? Command::moveDownAndModifySelection : Command::moveDown;
        default: return std::nullopt;
    }
}

}  // namespace

ControlledTextField::ControlledTextField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] { textDidChange(); });
    connect(this, &QLineEdit::selectionChanged, this, [this] { selectionDidChange(); });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { selectionDidChange(); });
}

void ControlledTextField::setTextValue(const QString& value) {
    textValue_ = value;
    textDidChangeInCallback_ = true;
    previousState_.textValue = value;
    if (!sameText(text(), value)) {
        // Taking the shown selection along keeps the caret where the user has it, as far as the
        // new text reaches.
        InternalState state = currentState();
        state.textValue = value;
        setCurrentState(state);
    }
}

ControlledTextField::InternalState ControlledTextField::currentState() const {
    return {text(), selectedRange(*this)};
}

void ControlledTextField::setCurrentState(const InternalState& state) {
    // Qt moves the caret to the end when the text is replaced, so the text
    // goes first and the selection is put back after it.
    setText(state.textValue);
    setSelectedRange(*this, state.selectedRange);
}

void ControlledTextField::textDidChange() {
    // The copy is needed because setText() moves the caret, which makes selectionDidChange()
    // overwrite previousState_.selectedRange. With "abc" owned and the caret at 1, typing x shows
    // "axbc"; if the owner assigns nothing, "abc" and caret 1 come back from the copy.
    const InternalState saved = previousState_;
    textDidChangeInCallback_ = false;
    if (const TextCallback callback = onChangeText()) callback(text());
    if (!textDidChangeInCallback_) {
        previousState_ = saved;
        setCurrentState(saved);
    }
    textDidChangeInCallback_ = false;
}

void ControlledTextField::selectionDidChange() {
    // During an edit the shown text already differs from the accepted one, so the selection from
    // before the edit is kept.
    if (text() == previousState_.textValue) previousState_.selectedRange = selectedRange(*this);
}

bool ControlledTextField::doCommand(EditCommand command) {
    switch (command) {
        case EditCommand::insertNewline:
            if (onSubmit_) onSubmit_();
            return true;
        case EditCommand::cancelOperation:
            if (onPressEscape_) onPressEscape_();
            return true;
        default: return false;
    }
}

bool ControlledTextField::event(QEvent* event) {
    // Claim Return and Escape before a window shortcut or default button
    // can take them.
    if (event->type() == QEvent::ShortcutOverride && handlesOwnCommands_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // An accepted ShortcutOverride makes Qt deliver the key as an ordinary key press,
            // which keyPressEvent() then handles.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void ControlledTextField::keyPressEvent(QKeyEvent* event) {
    if (handlesOwnCommands_) {
        if (const auto command = commandOf(*event); command && doCommand(*command)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace viewkit
