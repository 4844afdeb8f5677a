#include "app/shell/write_failure_alerts.h"

#include "platform/whole_file.h"

#include <QCoreApplication>
#include <QTimer>

WriteFailureAlerts::WriteFailureAlerts(platform::Alerts& alerts, std::function<bool()> quitting) {
    platform::setWriteFailureHandler([&alerts, quitting = std::move(quitting)](const QString& error) {
        QTimer::singleShot(0, QCoreApplication::instance(), [&alerts, quitting, error] {
            alerts.run({"Quillarium could not save a setting.", error.toStdString(), {"OK"}, true});
            // A write that failed on the way out (the window's frame at
            // Quit): the alert has been read, and the program ends.
            if (quitting && quitting()) QCoreApplication::exit(0);
        });
    });
}

WriteFailureAlerts::~WriteFailureAlerts() { platform::setWriteFailureHandler({}); }
