/*
 * Shows why a start is waiting, and keeps a pointer to the newest box so that a static call can
 * raise it.
 */
#include "app/notes/store_wait_box.h"

#include <QPushButton>

namespace {
StoreWaitBox* shown = nullptr;
}

StoreWaitBox::StoreWaitBox()
    : QMessageBox(QMessageBox::Information, QStringLiteral("Quillarium"), QStringLiteral("Waiting for the note store"),
                  QMessageBox::NoButton) {
    QPushButton* quit = addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    setDefaultButton(quit);
    setEscapeButton(quit);
    shown = this;
}

StoreWaitBox::~StoreWaitBox() {
    // A newer box may have replaced this one; its pointer must stay.
    if (shown == this) shown = nullptr;
}

void StoreWaitBox::tell(const QString& cause) {
    if (informativeText() != cause) setInformativeText(cause);
}

void StoreWaitBox::raiseShown() {
    // No wait in progress: nothing to raise.
    if (!shown) return;
    shown->show();
    shown->raise();
    shown->activateWindow();
}
