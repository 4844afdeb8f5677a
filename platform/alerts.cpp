#include "platform/alerts.h"

#include "platform/focus_return.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

int QtAlerts::run(const AlertRequest& request) {
    const FocusReturn focusReturn(parent_);
    // Over a window already closed (a write that failed on the way out) the
    // alert stands on its own: as that window's dialog it would stay unseen.
    QMessageBox box(parent_ && parent_->isVisible() ? parent_ : nullptr);
    // Without a title the window manager shows an empty one ("Untitled").
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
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
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole;
        buttons.push_back(box.addButton(QString::fromStdString(titles[i]), role));
    }
    // A key pressed by habit or a closed alert must never pick a choice
    // that gives something up: both take the first button.
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.front());
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

}  // namespace platform
