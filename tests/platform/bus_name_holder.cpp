// A stand-in program for the workspace tests: launched from a bundle, it
// takes the bus name of its bundle identifier and runs until it is killed.
// A second copy exits at once with status 3.
#include "platform/bundle.h"
#include "platform/workspace.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto identifier =
        platform::infoPlistString(platform::currentBundlePath(), "CFBundleIdentifier");
    if (!identifier) return 2;
    if (!platform::DBusWorkspace::instance().claimBundleIdentifier(QString::fromStdString(*identifier))) {
        return 3;
    }
    return app.exec();
}
