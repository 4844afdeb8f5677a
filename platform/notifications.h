#pragma once
#include <QString>
#include <functional>
#include <memory>

namespace platform {

// The notifications the programs send each other. Each carries one string,
// its object; no other data travels with it.
inline constexpr const char* kNoteAddedNotification = "com.marlowfen.Quillarium.noteAdded";
inline constexpr const char* kPreferencesChangedNotification =
    "com.marlowfen.Quillarium.preferencesChanged";

// Keeps an observation alive; destroying it ends the observation.
class NotificationObservation {
public:
    virtual ~NotificationObservation() = default;
};

// Notifications between processes of the same user.
class DistributedNotificationCenter {
public:
    virtual ~DistributedNotificationCenter() = default;
    // Sends name (such as kNoteAddedNotification) with its object to every
    // observer of that name, in every program, this one included.
    virtual void post(const QString& name, const QString& object) = 0;
    // Calls handler on the main thread with the object of every arrival of
    // name, from any sender, until the observation is destroyed.
    virtual std::unique_ptr<NotificationObservation> observe(
        const QString& name, std::function<void(const QString& object)> handler) = 0;
};

// Notifications as session-bus signals: path /com/marlowfen/Quillarium,
// interface com.marlowfen.Quillarium, member = the last dot-separated part of
// the name, one string argument. Without a session bus, posting and
// observing do nothing (after one WARNING line).
class DBusNotificationCenter final : public DistributedNotificationCenter {
public:
    void post(const QString& name, const QString& object) override;
    std::unique_ptr<NotificationObservation> observe(
        const QString& name, std::function<void(const QString& object)> handler) override;
    static DBusNotificationCenter& instance();
};

inline constexpr const char* kNotificationPath = "/com/marlowfen/Quillarium";
inline constexpr const char* kNotificationInterface = "com.marlowfen.Quillarium";

// "com.marlowfen.Quillarium.noteAdded" -> "noteAdded".
QString notificationMember(const QString& name);

}  // namespace platform
