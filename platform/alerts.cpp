#include "platform/alerts.h"

#include "platform/focus_return.h"

#include <QMessageBox>
#include <QPushButton>

namespace platform {

int QtAlerts::run(const AlertRequest& request) {
    const FocusReturn focusReturn(parent_);
    QMessageBox box(parent_);
    box.setIcon(request.warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(QString::fromStdString(request.message));
    if (!request.informativeText.empty()) {
        box.setInformativeText(QString::fromStdString(request.informativeText));
    }
    std::vector<std::string> titles = request.buttons;
    if (titles.empty()) {
        titles.push_back("OK");
    }
    std::vector<QAbstractButton*> buttons;
    for (size_t i = 0; i < titles.size(); ++i) {
        // The first button accepts, every other one rejects, so Escape picks
        // the last one as the desktop expects.
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(titles[i]), role));
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(buttons.size()) - 1;
}

}  // namespace platform
