#include "clipboard/suite_observer.h"

#include <QFileInfo>

namespace clipboard {

SuiteObserver::SuiteObserver(const QString& filePath, std::function<void()> onChange)
    : filePath_(filePath), onChange_(std::move(onChange)) {
    // The folder tells when the file is created or renamed into place.
    watcher_.addPath(QFileInfo(filePath_).absolutePath());
    rearm();
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        rearm();
        onChange_();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (watcher_.files().contains(filePath_)) return;
        if (!QFileInfo::exists(filePath_)) return;
        rearm();
        onChange_();
    });
}

void SuiteObserver::rearm() {
    if (!watcher_.files().contains(filePath_) && QFileInfo::exists(filePath_)) watcher_.addPath(filePath_);
}

}  // namespace clipboard
