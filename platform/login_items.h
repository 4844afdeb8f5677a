#pragma once
#include <QString>
#include <QVariant>

namespace platform {

// The programs the user's session starts at login.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Registers (or removes) the login item of the bundle with this identifier
    // that the main bundle carries in Contents/Library/LoginItems. True on success.
    virtual bool setLoginItemEnabled(const QString& bundleIdentifier, bool enabled) = 0;
    // The user's login jobs: a list of maps whose "Label" names each job.
    // An invalid QVariant when they cannot be read.
    virtual QVariant userLaunchJobs() = 0;
};

// XDG autostart entries in $XDG_CONFIG_HOME/autostart: a login item is the
// entry <bundle identifier>.desktop whose Exec runs the bundle's executable.
// The jobs are the entries there, labelled by file name without
// ".desktop"; an entry with Hidden=true is switched off and not a job.
class XdgAutostartLoginItems final : public LoginItems {
public:
    explicit XdgAutostartLoginItems(QString mainBundlePath);
    bool setLoginItemEnabled(const QString& bundleIdentifier, bool enabled) override;
    QVariant userLaunchJobs() override;

private:
    QString mainBundlePath_;
};

QString autostartDirectory();

// The Exec value that runs program with no arguments: the path quoted and
// escaped by the desktop-entry rules.
QString desktopEntryExecValue(const QString& program);

}  // namespace platform
