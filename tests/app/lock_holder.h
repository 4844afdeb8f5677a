#pragma once
#include <QProcess>
#include <string>

namespace testsupport {

// Another process holding the store: BEGIN IMMEDIATE (writers wait) or an
// exclusive lock (readers wait too), until stop().
class LockHolder {
public:
    LockHolder(const std::string& path, bool exclusive) {
        const char* script = R"(
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
if sys.argv[2] == 'exclusive':
    c.execute('PRAGMA locking_mode=EXCLUSIVE')
    c.execute('BEGIN EXCLUSIVE')
else:
    c.execute('BEGIN IMMEDIATE')
print('held', flush=True)
sys.stdin.readline()
)";
        process_.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script),
                                                   QString::fromStdString(path),
                                                   exclusive ? QStringLiteral("exclusive") : QStringLiteral("write")});
        process_.waitForStarted(30000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running) process_.waitForReadyRead(30000);
        held_ = process_.readLine().trimmed() == "held";
    }
    ~LockHolder() { stop(); }
    bool held() const { return held_; }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("\n");
        process_.closeWriteChannel();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
    bool held_ = false;
};

}  // namespace testsupport
