#include "viewkit/controlled_dropdown.h"

namespace viewkit {

ControlledDropdown::ControlledDropdown(Parameters parameters, QWidget* parent)
    : QComboBox(parent), parameters_(std::move(parameters)) {
    connect(this, &QComboBox::activated, this, [this] { handleChange(); });
    setFrame(false);
    update();
}

ControlledDropdown::ControlledDropdown(QStringList values, qint64 selectedIndex, QWidget* parent)
    : ControlledDropdown(Parameters{std::move(values), selectedIndex, {}}, parent) {}

void ControlledDropdown::setParameters(Parameters parameters) {
    parameters_ = std::move(parameters);
    update();
}

void ControlledDropdown::setSelectedIndex(qint64 index) {
    parameters_.selectedIndex = index;
    update();
}

void ControlledDropdown::setValues(QStringList values) {
    parameters_.values = std::move(values);
    update();
}

void ControlledDropdown::setOnChangeIndex(Callback<void(qint64)> callback) {
    parameters_.onChangeIndex = std::move(callback);
    update();
}

void ControlledDropdown::update() {
    QStringList titles;
    for (int i = 0; i < count(); ++i) titles << itemText(i);
    if (titles != parameters_.values) {
        clear();
        addItems(parameters_.values);
    }
    if (currentIndex() == parameters_.selectedIndex) return;
    if (parameters_.selectedIndex >= count()) return;
    setCurrentIndex(parameters_.selectedIndex < 0 ? -1 : int(parameters_.selectedIndex));
}

void ControlledDropdown::handleChange() {
    const qint64 picked = currentIndex();
    if (picked == parameters_.selectedIndex) return;
    const qint64 owners = parameters_.selectedIndex;
    setCurrentIndex(owners >= 0 && owners < count() ? int(owners) : -1);
    if (parameters_.onChangeIndex) parameters_.onChangeIndex(picked);
}

}  // namespace viewkit
