#pragma once
#include <QLineEdit>

#include "viewkit/component.h"
#include "viewkit/edit_state.h"

namespace viewkit {

// A single-line field whose text belongs to its owner. The owner hands the
// value in through setTextValue(); every user edit is reported through
// onChangeText and undone, text and selection, unless the owner assigns a
// value during that callback (the edited text, or a corrected one).
class ControlledTextField : public QLineEdit {
    Q_OBJECT
public:
    using InternalState = EditState;
    using TextCallback = Callback<void(const QString&)>;

    // The editing commands the field answers itself.
    enum class EditCommand {
        insertNewline,
        cancelOperation,
        moveUp,
        moveUpAndModifySelection,
        moveDown,
        moveDownAndModifySelection,
    };

    explicit ControlledTextField(QWidget* parent = nullptr);

    virtual TextCallback onChangeText() const { return onChangeText_; }
    virtual void setOnChangeText(TextCallback callback) { onChangeText_ = std::move(callback); }
    const Callback<void()>& onSubmit() const { return onSubmit_; }
    void setOnSubmit(Callback<void()> callback) { onSubmit_ = std::move(callback); }
    const Callback<void()>& onPressEscape() const { return onPressEscape_; }
    void setOnPressEscape(Callback<void()> callback) { onPressEscape_ = std::move(callback); }

    const QString& textValue() const { return textValue_; }
    void setTextValue(const QString& value);

    bool disabled() const { return !isEnabled(); }

    InternalState currentState() const;
    void setCurrentState(const InternalState& state);
    const InternalState& previousState() const { return previousState_; }
    bool textDidChangeInCallback() const { return textDidChangeInCallback_; }

    // Answers whether the command was consumed: Return and Escape always
    // are, whether or not their callback is set; nothing else is.
    virtual bool doCommand(EditCommand command);

protected:
    // Return, Escape and the arrow keys reach doCommand() only when the
    // field handles its own commands (the text inputs do).
    void setHandlesOwnCommands(bool handles) { handlesOwnCommands_ = handles; }
    TextCallback storedOnChangeText() const { return onChangeText_; }

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void textDidChange();
    void selectionDidChange();

    TextCallback onChangeText_;
    Callback<void()> onSubmit_;
    Callback<void()> onPressEscape_;
    QString textValue_;
    bool textDidChangeInCallback_ = false;
    InternalState previousState_;
    bool handlesOwnCommands_ = false;
};

}  // namespace viewkit
