#pragma once
#include "platform/alerts.h"
#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "platform/workspace.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <map>
#include <deque>
#include <functional>
#include <vector>

namespace testsupport {

// A settings store in memory. open = false behaves like a file that cannot
// be read: empty, and writes are dropped.
class FakeUserDefaults final : public platform::UserDefaults {
public:
    bool isOpen() const override {
        ++reads;
        return open;
    }
    bool hasKey(const QString& key) const override {
        ++reads;
        return open && values.contains(key);
    }
    QVariant object(const QString& key) const override {
        ++reads;
        return open ? values.value(key) : QVariant();
    }
    void setObject(const QString& key, const QVariant& value) override {
        if (open) values.insert(key, value);
    }
    void removeObject(const QString& key) override {
        if (open) values.remove(key);
    }
    QString location() const override { return QStringLiteral("(memory)"); }

    QMap<QString, QVariant> values;
    bool open = true;
    mutable int reads = 0;  // each a read of the file in the real store
};

// Notifications within the test: post() records and delivers at once to
// every live observer of the name.
class FakeNotificationCenter final : public platform::DistributedNotificationCenter {
public:
    struct Posted {
        QString name;
        QString object;
    };
    void post(const QString& name, const QString& object) override;
    std::unique_ptr<platform::NotificationObservation> observe(
        const QString& name, std::function<void(const QString& object)> handler) override;

    std::vector<Posted> posted;
    int observerCount(const QString& name) const;

private:
    struct Observer;
    std::map<int, std::pair<QString, std::function<void(const QString&)>>> observers_;
    int nextId_ = 1;
};

// Running programs as a table the test fills; launches and kills are
// recorded. A launch of a bundle listed in bundleIdentifiers starts it.
class FakeWorkspace final : public platform::Workspace {
public:
    bool claimBundleIdentifier(const QString& bundleIdentifier) override;
    bool isRunning(const QString& bundleIdentifier) override { return running.contains(bundleIdentifier); }
    std::optional<qint64> processIdentifier(const QString& bundleIdentifier) override;
    bool forceTerminate(const QString& bundleIdentifier) override;
    bool launchApplication(const QString& bundlePath) override;

    QMap<QString, qint64> running;              // bundle identifier -> pid
    QMap<QString, QString> bundleIdentifiers;   // bundle path -> identifier it runs as
    QStringList launched;                       // bundle paths, in order
    QStringList terminated;                     // bundle identifiers, in order
    QSet<QString> claimed;
    bool launchSucceeds = true;
    bool terminateSucceeds = true;

private:
    qint64 nextPid_ = 4000;
};

// Alerts answered at once with the next queued answer, else the first
// button; every request is kept.
class RecordingAlerts final : public platform::Alerts {
public:
    int run(const platform::AlertRequest& request) override {
        requests.push_back(request);
        if (whileOpen) whileOpen();
        if (answers.empty()) return answer;
        const int next = answers.front();
        answers.pop_front();
        return next;
    }
    std::vector<platform::AlertRequest> requests;
    std::deque<int> answers;  // the buttons chosen, in turn
    int answer = 0;           // the button chosen once `answers` is empty
    // What happens while an alert is open, before it is answered (a modal
    // alert's event loop runs the window's retries).
    std::function<void()> whileOpen;
};

}  // namespace testsupport
