/*
 * Opens an INI store at a fixed name directly under the XDG config folder, working out the path
 * each time.
 */
#include "platform/shared_suite.h"

#include "platform/paths.h"

namespace platform {

QString sharedSuitePath() {
    return QString::fromStdString(xdgConfigHome()) + QLatin1Char('/') +
           QLatin1String(kSharedSuiteName) + QStringLiteral(".conf");
}

std::unique_ptr<UserDefaults> openSharedSuite() {
    return std::make_unique<IniUserDefaults>(sharedSuitePath());
}

}  // namespace platform
