#pragma once
#include <QCheckBox>

#include "viewkit/component.h"

namespace viewkit {

// A check box whose state belongs to its owner: a click leaves the box as it
// was and reports the state asked for through onChange; the box shows a new
// state only when the owner sets it.
class Checkbox : public QCheckBox {
    Q_OBJECT
public:
    explicit Checkbox(QWidget* parent = nullptr);

    const Callback<void(bool)>& onChange() const { return onChange_; }
    void setOnChange(Callback<void(bool)> callback) { onChange_ = std::move(callback); }

protected:
    // Qt's click step that would flip the state.
    void nextCheckState() override;

private:
    Callback<void(bool)> onChange_;
};

}  // namespace viewkit
