#pragma once
#include <QString>
#include <optional>

namespace platform {

// The running programs of the user's session, each known by its bundle
// identifier, and launching a bundle.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Marks this process as the running instance of bundleIdentifier for the
    // rest of its run. False when another process already is; the caller
    // should then exit. True as well when there is no way to tell.
    virtual bool claimBundleIdentifier(const QString& bundleIdentifier) = 0;
    virtual bool isRunning(const QString& bundleIdentifier) = 0;
    // The process id of the running instance; nothing when none runs.
    virtual std::optional<qint64> processIdentifier(const QString& bundleIdentifier) = 0;
    // Kills the running instance at once. True when the kill was sent.
    virtual bool forceTerminate(const QString& bundleIdentifier) = 0;
    // Starts the executable of the bundle at bundlePath (X.app/Contents/MacOS/X)
    // in the background. True when it was started.
    virtual bool launchApplication(const QString& bundlePath) = 0;
};

// Over the session bus: each program owns the bus name equal to its bundle
// identifier while it runs. Without a session bus nothing counts as running
// and every claim succeeds.
class DBusWorkspace final : public Workspace {
public:
    bool claimBundleIdentifier(const QString& bundleIdentifier) override;
    bool isRunning(const QString& bundleIdentifier) override;
    std::optional<qint64> processIdentifier(const QString& bundleIdentifier) override;
    bool forceTerminate(const QString& bundleIdentifier) override;
    bool launchApplication(const QString& bundlePath) override;
    static DBusWorkspace& instance();
};

// X.app -> X.app/Contents/MacOS/X
QString bundleExecutablePath(const QString& bundlePath);

}  // namespace platform
