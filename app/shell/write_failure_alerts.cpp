/*
 * Turns a failed settings write into an alert queued on the event loop.
 */
#include "app/shell/write_failure_alerts.h"

#include "platform/whole_file.h"

#include <QCoreApplication>
#include <QTimer>

WriteFailureAlerts::WriteFailureAlerts(platform::Alerts& alerts) {
    platform::setWriteFailureHandler([&alerts](const QString& error) {
        QTimer::singleShot(0, QCoreApplication::instance(), [&alerts, error] {
            alerts.run({"Quillarium could not save a setting.", error.toStdString(), {"OK"}, true});
        });
    });
}

// The handler refers to alerts, so it is removed while that object still exists.
WriteFailureAlerts::~WriteFailureAlerts() { platform::setWriteFailureHandler({}); }
