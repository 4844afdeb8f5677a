#pragma once
#include <QLineEdit>

#include "viewkit/component.h"
#include "viewkit/edit_state.h"

namespace viewkit {

// A search box whose text belongs to its owner. Unlike ControlledTextField
// an edit also stands when the owner has assigned textValue at any time
// since the previous edit, and an assignment only touches the shown text
// when the value itself changes.
class ControlledSearchField : public QLineEdit {
    Q_OBJECT
public:
    using InternalState = EditState;
    using TextCallback = Callback<void(const QString&)>;

    explicit ControlledSearchField(QWidget* parent = nullptr);

    const TextCallback& onChangeText() const { return onChangeText_; }
    void setOnChangeText(TextCallback callback) { onChangeText_ = std::move(callback); }

    const QString& textValue() const { return textValue_; }
    void setTextValue(const QString& value);

    const InternalState& previousState() const { return previousState_; }
    bool textDidChangeInCallback() const { return textDidChangeInCallback_; }

private:
    void textDidChange();
    void selectionDidChange();

    TextCallback onChangeText_;
    QString textValue_;
    bool textDidChangeInCallback_ = false;
    InternalState previousState_;
};

// The search box of the main window. The field made last is reachable as
// current() until it is destroyed.
class SearchField : public ControlledSearchField {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);
    ~SearchField() override;

    static SearchField* current();
};

}  // namespace viewkit
