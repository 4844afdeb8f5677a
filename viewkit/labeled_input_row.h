/*
 * Builds and refreshes a row of label, input and trailing label for a parameter type P and an
 * input widget Input that offer the members used here. The constructor creates the views,
 * setUpViews() parents and styles them, and setUpConstraints() ties them together; it needs those
 * parents, because a constraint between two views finds its layout through them. updateRow()
 * copies the current values into the views. Edits travel the other way, from the input to the
 * owner's onChange.
 */
#pragma once
#include "viewkit/component.h"
#include "viewkit/layout_constraint.h"
#include "viewkit/qlv_text_field.h"
#include "viewkit/text_styles.h"

namespace viewkit {

// The shared body of the labelled inputs: a 20-point row of a title label,
// a field of chosen width in a wrapper, and a trailing label. The labels sit
// 4 points lower than the field; the gaps are 10 points.
template <class P, class Input>
class LabeledInputRow : public ComponentOf<P> {
public:
    // The base class depends on P, so its members are found only through this->. The getters read
    // current(), and this class keeps no second copy of the values.
    const QString& titleText() const { return this->current().titleText; }
    void setTitleText(const QString& text) { this->setField(&P::titleText, text); }
    const QString& trailingText() const { return this->current().trailingText; }
    void setTrailingText(const QString& text) { this->setField(&P::trailingText, text); }
    const QString& placeholderText() const { return this->current().placeholderText; }
    void setPlaceholderText(const QString& text) { this->setField(&P::placeholderText, text); }
    const QString& valueText() const { return this->current().valueText; }
    void setValueText(const QString& text) { this->setField(&P::valueText, text); }
    const Callback<void(const QString&)>& onChange() const { return this->current().onChange; }
    void setOnChange(Callback<void(const QString&)> callback) { this->setCallback(&P::onChange, std::move(callback)); }
    double textInputWidth() const { return this->current().textInputWidth; }
    void setTextInputWidth(double width) { this->setField(&P::textInputWidth, width); }

    // The pointers stay fixed for the row's life. Once setUpViews() has parented the views, Qt
    // deletes them with the row, the input by way of its wrapper.
    QLVTextField* const labelView;
    QWidget* const wrapperView;
    Input* const textInputView;
    QLVTextField* const trailingLabelView;
    TextStyle labelViewTextStyle;
    TextStyle trailingLabelViewTextStyle;
    // Kept so that updateRow() can change the width; null until setUpConstraints() has run.
    LayoutConstraintRef wrapperViewWidthAnchorConstraint;

protected:
    explicit LabeledInputRow(P parameters)
        : ComponentOf<P>(std::move(parameters)),
          labelView(QLVTextField::labelWithString(QString())),
          wrapperView(new QWidget),
          textInputView(new Input),
          trailingLabelView(QLVTextField::labelWithString(QString())),
          labelViewTextStyle(TextStyles::label()),
          trailingLabelViewTextStyle(TextStyles::label()) {}

    void setUpViews() override {
        labelView->setLineBreakMode(LineBreakMode::byWordWrapping);
        trailingLabelView->setLineBreakMode(LineBreakMode::byWordWrapping);
        labelView->setParent(this);
        wrapperView->setParent(this);
        trailingLabelView->setParent(this);
        textInputView->setParent(wrapperView);
        labelViewTextStyle = TextStyles::label();
        labelView->setAttributedStringValue(labelViewTextStyle.apply(labelView->attributedStringValue()));
        textInputView->setEnabled(true);
        trailingLabelViewTextStyle = TextStyles::label();
        trailingLabelView->setAttributedStringValue(
            trailingLabelViewTextStyle.apply(trailingLabelView->attributedStringValue()));
    }

    void setUpConstraints() override {
        // 40 is only a starting width, which updateRow() replaces with textInputWidth.
        wrapperViewWidthAnchorConstraint = equal(widthAnchor(wrapperView), 40);
        // With a label 50 wide and an input 40 wide, the wrapper runs from 60 to 100 and the
        // trailing label starts at 110. The labels get 16 of the 20 points of height, as their
        // bottoms meet the row's. No constraint here ties the trailing label's end to the row.
        activate({
            equal(heightAnchor(this), 20),
            equal(leadingAnchor(labelView), leadingAnchor(this)),
            equal(topAnchor(labelView), topAnchor(this), 4),
            equal(bottomAnchor(labelView), bottomAnchor(this)),
            equal(leadingAnchor(wrapperView), trailingAnchor(labelView), 10),
            equal(topAnchor(wrapperView), topAnchor(this)),
            equal(bottomAnchor(wrapperView), bottomAnchor(this)),
            equal(leadingAnchor(trailingLabelView), trailingAnchor(wrapperView), 10),
            equal(topAnchor(trailingLabelView), topAnchor(this), 4),
            equal(bottomAnchor(trailingLabelView), bottomAnchor(this)),
            wrapperViewWidthAnchorConstraint,
            equal(topAnchor(textInputView), topAnchor(wrapperView)),
            equal(bottomAnchor(textInputView), bottomAnchor(wrapperView)),
            equal(leadingAnchor(textInputView), leadingAnchor(wrapperView)),
            equal(trailingAnchor(textInputView), trailingAnchor(wrapperView)),
        });
    }

    // The steps both rows share, in their order: texts, the forwarding
    // callback, the value, the placeholder, the width.
    void updateRow() {
        const P& values = this->current();
        labelView->setAttributedStringValue(labelViewTextStyle.apply(values.titleText));
        trailingLabelView->setAttributedStringValue(trailingLabelViewTextStyle.apply(values.trailingText));
        // onChange is looked up when an edit arrives, not when this is installed, so a callback
        // set later is the one that runs.
        textInputView->setOnChangeText([this](const QString& text) {
            if (this->current().onChange) this->current().onChange(text);
        });
        textInputView->setTextValue(values.valueText);
        textInputView->setPlaceholderText(values.placeholderText);
        // Without the constraint there is no width to adjust yet. An active one rounds to whole
        // pixels, so 60.4 gives 60.
        if (wrapperViewWidthAnchorConstraint) wrapperViewWidthAnchorConstraint->setConstant(values.textInputWidth);
    }
};

}  // namespace viewkit
