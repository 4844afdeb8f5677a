/*
 * Keeps a combo box showing what its owner last set. Each setter stores into parameters_ and calls
 * update(), which brings the items and then the current index into line. A user's pick reaches
 * handleChange() through activated; the owner's index is put back before the pick is reported, so
 * the new item stays only if the owner assigns it.
 */
#include "viewkit/controlled_dropdown.h"

#include <QPen>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace viewkit {

ControlledDropdown::ControlledDropdown(Parameters parameters, QWidget* parent)
    : QComboBox(parent), parameters_(std::move(parameters)) {
    // activated is emitted for user picks, not for setCurrentIndex(), so putting the index back
    // does not re-enter handleChange().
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

void ControlledDropdown::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.frame = false;
    // Without a bezel the title sits on the window's own background.
    option.palette.setColor(QPalette::ButtonText, option.palette.color(QPalette::WindowText));
    QStyleOption arrow = option;
    arrow.rect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        // No bezel lights up, so a thin rounded ring in the title's colour
        // shows where the keys go; a click that opens the list shows none.
        QColor ring = option.palette.color(QPalette::WindowText);
        ring.setAlpha(170);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1-pixel stroke inside the widget: at 100 by 24 the
        // outline runs from 0.5 to 99.5 and from 0.5 to 23.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

void ControlledDropdown::update() {
    QStringList titles;
    for (int i = 0; i < count(); ++i) titles << itemText(i);
    // Refilling disturbs the current index, so it happens only when the titles differ, and before
    // the index is compared.
    if (titles != parameters_.values) {
        clear();
        addItems(parameters_.values);
    }
    if (currentIndex() == parameters_.selectedIndex) return;
    // An index past the end stays in parameters_ without being applied; values set later can make
    // it valid.
    if (parameters_.selectedIndex >= count()) return;
    setCurrentIndex(parameters_.selectedIndex < 0 ? -1 : int(parameters_.selectedIndex));
}

void ControlledDropdown::handleChange() {
    const qint64 picked = currentIndex();
    if (picked == parameters_.selectedIndex) return;
    const qint64 owners = parameters_.selectedIndex;
    // With index 0 owned and item 2 picked, the box returns to 0 and then reports 2. Restoring
    // after the callback would undo a setSelectedIndex(2) made inside it.
    setCurrentIndex(owners >= 0 && owners < count() ? int(owners) : -1);
    if (parameters_.onChangeIndex) parameters_.onChangeIndex(picked);
}

}  // namespace viewkit
