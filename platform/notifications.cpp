/*
 * Sends and receives notifications as signals on the D-Bus session bus. post() emits a signal
 * named after the last part of the notification's name, and observe() returns a receiver connected
 * to that same member, whose destruction disconnects it. Both test for a session bus first, and
 * observe() returns an object even without one, so callers need no null check.
 */
#include "platform/notifications.h"

#include "platform/log.h"
#include "platform/session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace platform {
namespace {

// QtDBus delivers signals to slots only; one receiver per observation.
class SignalReceiver final : public QObject, public NotificationObservation {
    Q_OBJECT
public:
    SignalReceiver(QString member, std::function<void(const QString&)> handler)
        : member_(std::move(member)), handler_(std::move(handler)) {}
    ~SignalReceiver() override {
        if (connected_) {
            QDBusConnection::sessionBus().disconnect(
                QString(), QLatin1String(kNotificationPath), QLatin1String(kNotificationInterface),
                member_, this, SLOT(deliver(QString)));
        }
    }
    void connectToBus() {
        // The empty service name accepts the signal from any sender. The slot is found by its
        // text, so deliver() must keep this name and its one QString argument.
        connected_ = QDBusConnection::sessionBus().connect(
            QString(), QLatin1String(kNotificationPath), QLatin1String(kNotificationInterface),
            member_, this, SLOT(deliver(QString)));
        // The receiver stays usable as an object but never fires, and its destructor has nothing
        // to disconnect.
        if (!connected_) {
            systemLog("WARNING: Cannot observe the notification " + member_.toStdString());
        }
    }

public slots:
    void deliver(const QString& object) {
        // Destroying the observation destroys handler_ too; the local copy keeps the running
        // function alive, and no member is touched after the call.
        auto handler = handler_;  // the handler may end this observation
        if (handler) handler(object);
    }

private:
    QString member_;
    std::function<void(const QString&)> handler_;
    bool connected_ = false;
};

class NoObservation final : public NotificationObservation {};

}  // namespace

QString notificationMember(const QString& name) {
    return name.section(QLatin1Char('.'), -1);
}

void DBusNotificationCenter::post(const QString& name, const QString& object) {
    if (!sessionBusAvailable()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kNotificationPath),
                                                     QLatin1String(kNotificationInterface),
                                                     notificationMember(name));
    signal << object;
    // Success means the signal was queued for sending, not that some program received it.
    if (!QDBusConnection::sessionBus().send(signal)) {
        systemLog("WARNING: Cannot post the notification " + name.toStdString());
    }
}

std::unique_ptr<NotificationObservation> DBusNotificationCenter::observe(
    const QString& name, std::function<void(const QString& object)> handler) {
    if (!sessionBusAvailable()) return std::make_unique<NoObservation>();
    auto receiver = std::make_unique<SignalReceiver>(notificationMember(name), std::move(handler));
    receiver->connectToBus();
    return receiver;
}

DBusNotificationCenter& DBusNotificationCenter::instance() {
    static DBusNotificationCenter center;
    return center;
}

}  // namespace platform

#include "notifications.moc"
