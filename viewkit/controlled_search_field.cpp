#include "viewkit/controlled_search_field.h"

#include <QAction>
#include <QPointer>
#include <QStyle>

namespace viewkit {

ControlledSearchField::ControlledSearchField(QWidget* parent) : QLineEdit(parent) {
    setClearButtonEnabled(true);
    addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    connect(this, &QLineEdit::textEdited, this, [this] { textDidChange(); });
    connect(this, &QLineEdit::selectionChanged, this, [this] { selectionDidChange(); });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { selectionDidChange(); });
}

void ControlledSearchField::setTextValue(const QString& value) {
    const QString old = textValue_;
    textValue_ = value;
    textDidChangeInCallback_ = true;
    previousState_.textValue = value;
    // Writing back exactly what the field shows (the owner accepting the
    // user's edit) leaves the text alone: setText would move the caret to
    // the end, and the next key would land there.
    if (text() == value) {
        previousState_.selectedRange = selectedRange(*this);
    } else if (!sameText(value, old)) {
        setText(value);
    }
}

void ControlledSearchField::textDidChange() {
    const InternalState saved = previousState_;
    if (onChangeText_) onChangeText_(text());
    if (!textDidChangeInCallback_) {
        previousState_ = saved;
        setText(saved.textValue);
        setSelectedRange(*this, saved.selectedRange);
    }
    textDidChangeInCallback_ = false;
}

void ControlledSearchField::selectionDidChange() {
    if (text() == previousState_.textValue) previousState_.selectedRange = selectedRange(*this);
}

namespace {

QPointer<SearchField>& currentField() {
    static QPointer<SearchField> field;
    return field;
}

}  // namespace

SearchField::SearchField(QWidget* parent) : ControlledSearchField(parent) { currentField() = this; }

SearchField::~SearchField() {
    // Only the field held clears the reference: destroying an older field
    // must not orphan the one in use.
    if (currentField() == this) currentField() = nullptr;
}

SearchField* SearchField::current() { return currentField(); }

}  // namespace viewkit
