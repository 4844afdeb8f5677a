#pragma once
#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace testsupport {

// Quits the application's event loop at once (aboutToQuit is emitted, as at
// Quit) and, should the quit still wait after `afterMs`, runs `letGo`,
// which is to end that wait. Whether it had to.
inline bool quitWaited(const std::function<void()>& letGo, int afterMs = 3000) {
    bool waited = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] {
        waited = true;
        letGo();
    });
    later.start(afterMs);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return waited;
}

}  // namespace testsupport
