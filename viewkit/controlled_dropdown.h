#pragma once
#include <QComboBox>
#include <QStringList>

#include "viewkit/component.h"

namespace viewkit {

// A pop-up list whose items and selection belong to its owner: a pick is
// reported through onChangeIndex while the owner's item stays selected, and
// shows only once the owner assigns it.
class ControlledDropdown : public QComboBox {
    Q_OBJECT
public:
    struct Parameters {
        TextList values;
        qint64 selectedIndex = -1;
        Callback<void(qint64)> onChangeIndex;
        bool operator==(const Parameters&) const = default;
    };

    explicit ControlledDropdown(Parameters parameters, QWidget* parent = nullptr);
    ControlledDropdown(QStringList values, qint64 selectedIndex, QWidget* parent = nullptr);

    // Every write re-applies, changed or not.
    const Parameters& parameters() const { return parameters_; }
    void setParameters(Parameters parameters);
    qint64 selectedIndex() const { return parameters_.selectedIndex; }
    void setSelectedIndex(qint64 index);
    const QStringList& values() const { return parameters_.values; }
    void setValues(QStringList values);
    const Callback<void(qint64)>& onChangeIndex() const { return parameters_.onChangeIndex; }
    void setOnChangeIndex(Callback<void(qint64)> callback);

protected:
    // Borderless: the selected title and the arrow, no button bezel; a ring
    // while the keyboard has brought focus to it.
    void paintEvent(QPaintEvent* event) override;
    virtual void update();
    virtual void handleChange();

private:
    Parameters parameters_;
};

}  // namespace viewkit
