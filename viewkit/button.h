#pragma once
#include <QPushButton>

#include "viewkit/component.h"

namespace viewkit {

// The platform-drawn push button, driven by values like the other controls:
// every write applies the title and the highlighted look again.
class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(const QString& titleText = QString(), bool highlight = false, QWidget* parent = nullptr);

    const QString& titleText() const { return titleText_; }
    void setTitleText(const QString& text);
    bool highlight() const { return highlight_; }
    void setHighlight(bool highlight);
    const Callback<void()>& onClick() const { return onClick_; }
    void setOnClick(Callback<void()> callback);

private:
    void applyValues();
    void handlePress();

    QString titleText_;
    bool highlight_;
    Callback<void()> onClick_;
};

}  // namespace viewkit
