/*
 * Declares a panel whose only parameter is its click callback; the texts are fixed, and the child
 * widgets are open to the owner.
 */
#pragma once
#include "app/panels/plain_box.h"
#include "viewkit/colored_button.h"
#include "viewkit/qlv_text_field.h"

// The defaulted comparison makes two parameter sets equal exactly when their callbacks compare
// equal.
struct FirstNoteParameters {
    viewkit::Callback<void()> onClickOk;
    bool operator==(const FirstNoteParameters&) const = default;
};

// The panel shown after the first note arrived: congratulations and a
// "Got it!" button that ends the onboarding.
class FirstNote final : public viewkit::ComponentOf<FirstNoteParameters> {
public:
    using Model = viewkit::ComponentModel<FirstNoteParameters, "FirstNote">;

    explicit FirstNote(Parameters parameters = {});

    const viewkit::Callback<void()>& onClickOk() const { return current().onClickOk; }
    void setOnClickOk(viewkit::Callback<void()> f) { setCallback(&Parameters::onClickOk, std::move(f)); }

    // These pointers are fixed for the panel's life, and the constructor fills them in the order
    // declared here.
    PlainBox* const spacerTopView;
    viewkit::QLVTextField* const titleView;
    viewkit::QLVTextField* const confirmationTextView;
    PlainBox* const buttonWrapperView;
    viewkit::ColoredButton* const continueButtonView;
    PlainBox* const spacerBottomView;

protected:
    void setUpViews() override;
    void setUpConstraints() override;
    void update() override;
};
