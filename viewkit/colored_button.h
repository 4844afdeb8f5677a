/*
 * Holds the title, highlight and callback in one parameters record, with the hover and press state
 * beside it. The title and highlight setters go through the base class, which calls update() only
 * when the record has changed. A new callback is stored without that call.
 */
#pragma once
#include "viewkit/component.h"
#include "viewkit/qlv_text_field.h"
#include "viewkit/text_style.h"

namespace viewkit {

struct ColoredButtonParameters {
    Text titleText;
    bool highlight = false;
    Callback<void()> onClick;
    bool operator==(const ColoredButtonParameters&) const = default;
};

// A flat, rounded, filled push button with a centred title that draws its
// own pressed and highlighted looks. A click completes when the mouse is
// released inside a button that was pressed inside.
class ColoredButton : public ComponentOf<ColoredButtonParameters> {
public:
    using Model = ComponentModel<ColoredButtonParameters, "ColoredButton">;

    explicit ColoredButton(Parameters parameters = {});
    ColoredButton(const QString& titleText, bool highlight);

    const Callback<void()>& onClick() const { return current().onClick; }
    void setOnClick(Callback<void()> callback) { setCallback(&Parameters::onClick, std::move(callback)); }
    const QString& titleText() const { return current().titleText; }
    void setTitleText(const QString& text) { setField(&Parameters::titleText, text); }
    bool highlight() const { return current().highlight; }
    void setHighlight(bool highlight) { setField(&Parameters::highlight, highlight); }

    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }

    // Becomes a child of the button in setUpViews(), so Qt deletes it with the button.
    QLVTextField* const titleView;
    // Assigned afresh by each update(), so a style written from outside lasts only until the next
    // one.
    TextStyle titleViewTextStyle;

protected:
    void setUpViews() override;
    void setUpConstraints() override;
    void update() override;

    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool inside(const QPointF& position) const;
    void hoverTest(bool inside);

    // Kept out of the parameters, so replacing the record in mid-press leaves the button pressed.
    bool hovered_ = false;
    bool pressed_ = false;
    Callback<void()> onPress_;
};

}  // namespace viewkit
