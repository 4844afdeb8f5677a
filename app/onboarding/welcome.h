#pragma once
#include "app/panels/plain_box.h"
#include "viewkit/qlv_image_view.h"
#include "viewkit/qlv_text_field.h"
#include "viewkit/text_style.h"

#include <QLabel>

struct WelcomeParameters {
    bool serviceEnabled = false;
    viewkit::Callback<void(bool)> onChangeServiceEnabled;
    bool operator==(const WelcomeParameters&) const = default;
};

// The panel that greets a new user: how the double copy works, a picture,
// and a sample sentence to try it on. It shows no control of its own.
class Welcome final : public viewkit::ComponentOf<WelcomeParameters> {
public:
    using Model = viewkit::ComponentModel<WelcomeParameters, "Welcome">;

    explicit Welcome(Parameters parameters = {});
    explicit Welcome(bool serviceEnabled);

    bool serviceEnabled() const { return current().serviceEnabled; }
    void setServiceEnabled(bool value) { setField(&Parameters::serviceEnabled, value); }
    const viewkit::Callback<void(bool)>& onChangeServiceEnabled() const { return current().onChangeServiceEnabled; }
    void setOnChangeServiceEnabled(viewkit::Callback<void(bool)> f) { setCallback(&Parameters::onChangeServiceEnabled, std::move(f)); }

    // Makes the sample sentence selectable, in the system font of 15.
    void setUpSelectableText();

    PlainBox* const spacerTopView;
    viewkit::QLVTextField* const titleView;
    viewkit::QLVTextField* const instructionsTextView;
    viewkit::QLVImageView* const imageView;
    viewkit::QLVTextField* const tryItTextView;
    PlainBox* const selectableTextContainerView;
    QLabel* const selectableTextView;
    PlainBox* const spacerBottomView;

    static const QString sampleText;

protected:
    void setUpViews() override;
    void setUpConstraints() override;

private:
    // Every text keeps the height it needs in the 440-point column, so a
    // small window never squeezes one.
    void keepTextHeights();
};

// The picture of the double copy: two Ctrl+C keycaps.
QImage doubleCopyImage();
