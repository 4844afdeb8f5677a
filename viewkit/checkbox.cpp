#include "viewkit/checkbox.h"

namespace viewkit {

Checkbox::Checkbox(QWidget* parent) : QCheckBox(parent) {}

void Checkbox::nextCheckState() {
    Qt::CheckState asked = checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    if (isTristate() && checkState() == Qt::Unchecked) asked = Qt::PartiallyChecked;
    // The box keeps showing its state; a mixed state asked for counts as off.
    if (onChange_) onChange_(asked == Qt::Checked);
}

}  // namespace viewkit
