#pragma once
#include <QFileSystemWatcher>
#include <QString>
#include <functional>

namespace clipboard {

// Runs onChange whenever the settings file is written, created or replaced.
// Writers replace the file by renaming a new one over it, which ends a
// watch, so the file is watched anew after each change.
class SuiteObserver final : public QObject {
    Q_OBJECT
public:
    SuiteObserver(const QString& filePath, std::function<void()> onChange);

private:
    void rearm();
    QString filePath_;
    std::function<void()> onChange_;
    QFileSystemWatcher watcher_;
};

}  // namespace clipboard
