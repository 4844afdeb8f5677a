/*
 * Supplies the alert that fatalError shows before aborting. The presenter first checks that a
 * widget can be shown from the current thread, and returns silently if not, leaving the line on
 * standard error as the only message.
 */
#include "platform/fatal_alert.h"

#include "platform/fatal.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace platform {
namespace {

bool onAScreenAndItsThread() {
    // The cast gives null both with no application object and with a QCoreApplication that has no
    // widgets.
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread()) return false;
    // Test runs and headless starts have nobody to read an alert.
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

void showFatalErrorAlert(const std::string& line) {
    if (!onAScreenAndItsThread()) return;
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    QApplication::applicationName() + QStringLiteral(" cannot go on and will close."),
                    QMessageBox::Ok);
    box.setInformativeText(QString::fromStdString(line));
    // Blocks until the alert is dismissed; fatalError aborts once this returns.
    box.exec();
}

}  // namespace

void installFatalErrorAlert() { setFatalErrorPresenter(&showFatalErrorAlert); }

}  // namespace platform
