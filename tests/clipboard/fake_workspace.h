/*
 * Answers workspace calls from plain fields that a test sets and reads: a claim adds to the set
 * isRunning looks in, while a launch leaves that set alone.
 */
#pragma once
#include "platform/workspace.h"

#include <QSet>
#include <QStringList>
#include <functional>

namespace testsupport {

// Running programs and launches, recorded instead of done.
class FakeWorkspace final : public platform::Workspace {
public:
    bool claimBundleIdentifier(const QString& id) override {
        // Runs before the lookup, so a hook that inserts the id into running makes this same claim
        // return false.
        if (onClaim) onClaim(id);
        if (running.contains(id)) return false;
        running.insert(id);
        return true;
    }
    bool isRunning(const QString& id) override { return running.contains(id); }
    std::optional<qint64> processIdentifier(const QString&) override { return std::nullopt; }
    bool forceTerminate(const QString&) override { return false; }
    bool launchApplication(const QString& bundlePath) override {
        // Appended even when launchSucceeds is false, so failed attempts are listed too.
        launched.append(bundlePath);
        return launchSucceeds;
    }

    QSet<QString> running;
    QStringList launched;
    bool launchSucceeds = true;
    std::function<void(const QString& id)> onClaim;
};

}  // namespace testsupport
