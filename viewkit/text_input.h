#pragma once
#include "viewkit/controlled_text_field.h"

namespace viewkit {

// The editable one-line input of the kit: a controlled field that scrolls
// sideways, is always 22 points tall, handles its own Return and Escape, and
// can be drawn without bezel or background (text only).
class TextInput : public ControlledTextField {
    Q_OBJECT
public:
    explicit TextInput(QWidget* parent = nullptr);

    bool usesInvisibleStyle() const { return usesInvisibleStyle_; }
    void setUsesInvisibleStyle(bool invisible);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    bool usesInvisibleStyle_ = false;
};

}  // namespace viewkit
