#pragma once
#include <QMessageBox>

// The face of a start that waits for the note store: what holds it up (the
// cause, then the folder or file), up for as long as the wait lasts, with
// Quit as the way out. Escape and closing the box quit as well: nothing has
// been typed yet, so nothing is lost.
class StoreWaitBox final : public QMessageBox {
    Q_OBJECT
public:
    StoreWaitBox();
    ~StoreWaitBox() override;

    void tell(const QString& cause);
    // Brings the box of a wait in progress to the front (a second start).
    static void raiseShown();
};
