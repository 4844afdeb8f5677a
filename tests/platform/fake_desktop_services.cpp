/*
 * Delivers notifications and keeps a table of running programs within the test process, with no
 * bus or real programs. Observers sit in a map under increasing ids, and destroying the handle
 * that observe() returns removes its entry. The workspace methods share the running table, so a
 * claim, launch or kill shows in later queries.
 */
#include "tests/platform/fake_desktop_services.h"

namespace testsupport {

// Holds a reference to the center, so the center must outlive its observations.
struct FakeNotificationCenter::Observer final : platform::NotificationObservation {
    Observer(FakeNotificationCenter& center, int id) : center(center), id(id) {}
    ~Observer() override { center.observers_.erase(id); }
    FakeNotificationCenter& center;
    int id;
};

void FakeNotificationCenter::post(const QString& name, const QString& object) {
    posted.push_back({name, object});
    // Copy: a handler may add or end observations.
    auto snapshot = observers_;
    for (const auto& [id, entry] : snapshot) {
        // The count check skips an observer that an earlier handler ended during this post; one
        // added meanwhile is not in the snapshot and waits for the next post.
        if (entry.first == name && observers_.count(id)) entry.second(object);
    }
}

std::unique_ptr<platform::NotificationObservation> FakeNotificationCenter::observe(
    const QString& name, std::function<void(const QString& object)> handler) {
    const int id = nextId_++;
    observers_[id] = {name, std::move(handler)};
    return std::make_unique<Observer>(*this, id);
}

int FakeNotificationCenter::observerCount(const QString& name) const {
    int count = 0;
    for (const auto& [id, entry] : observers_) count += entry.first == name ? 1 : 0;
    return count;
}

bool FakeWorkspace::claimBundleIdentifier(const QString& bundleIdentifier) {
    // Refuses only an identifier that runs without having been claimed here. A repeated claim
    // succeeds and replaces the process id, 4000 by 4001 for example.
    if (running.contains(bundleIdentifier) && !claimed.contains(bundleIdentifier)) return false;
    claimed.insert(bundleIdentifier);
    running.insert(bundleIdentifier, nextPid_++);
    return true;
}

std::optional<qint64> FakeWorkspace::processIdentifier(const QString& bundleIdentifier) {
    if (!running.contains(bundleIdentifier)) return std::nullopt;
    return running.value(bundleIdentifier);
}

bool FakeWorkspace::forceTerminate(const QString& bundleIdentifier) {
    if (!terminateSucceeds || !running.contains(bundleIdentifier)) return false;
    running.remove(bundleIdentifier);
    terminated << bundleIdentifier;
    return true;
}

bool FakeWorkspace::launchApplication(const QString& bundlePath) {
    // Recorded before the outcome is known, so failed launches are listed too.
    launched << bundlePath;
    if (!launchSucceeds) return false;
    const QString identifier = bundleIdentifiers.value(bundlePath);
    // A running program keeps its process id, and a path without a listed identifier reports
    // success but starts nothing.
    if (!identifier.isEmpty() && !running.contains(identifier)) running.insert(identifier, nextPid_++);
    return true;
}

}  // namespace testsupport
