/*
 * Asks Qt's shared session bus connection afresh on each call; a static flag holds the warning to
 * one per process.
 */
#include "platform/session_bus.h"

#include "platform/log.h"

#include <QDBusConnection>

namespace platform {

bool sessionBusAvailable() {
    const bool connected = QDBusConnection::sessionBus().isConnected();
    static bool warned = false;
    if (!connected && !warned) {
        warned = true;
        systemLog("WARNING: No D-Bus session bus; the Quillarium programs cannot reach each other");
    }
    return connected;
}

}  // namespace platform
