#pragma once
#include <QProcess>
#include <QStringList>
#include <string>

namespace testsupport {

// Another process running a Python script on a note store: it prints
// "held" once it holds what it takes, and lets go at stop().
class StoreHoldingProcess {
public:
    StoreHoldingProcess(const char* script, const QStringList& arguments) {
        process_.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
        process_.waitForStarted(30000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running) process_.waitForReadyRead(30000);
        held_ = process_.readLine().trimmed() == "held";
    }
    ~StoreHoldingProcess() { stop(); }
    StoreHoldingProcess(const StoreHoldingProcess&) = delete;
    StoreHoldingProcess& operator=(const StoreHoldingProcess&) = delete;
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

// Another process holding the store: BEGIN IMMEDIATE (writers wait) or an
// exclusive lock (readers wait too), until stop().
class LockHolder : public StoreHoldingProcess {
public:
    LockHolder(const std::string& path, bool exclusive)
        : StoreHoldingProcess(R"(
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
if sys.argv[2] == 'exclusive':
    c.execute('PRAGMA locking_mode=EXCLUSIVE')
    c.execute('BEGIN EXCLUSIVE')
else:
    c.execute('BEGIN IMMEDIATE')
print('held', flush=True)
sys.stdin.readline()
)",
                              {QString::fromStdString(path),
                               exclusive ? QStringLiteral("exclusive") : QStringLiteral("write")}) {}
};

// Another process making a note store at `path`, as the helper does: its
// first transaction open, the file still empty, the journal beside it and
// the file's reserved lock held (so that no connection takes the journal
// for one a crash left), until stop().
class StoreBeingMade : public StoreHoldingProcess {
public:
    explicit StoreBeingMade(const std::string& path)
        : StoreHoldingProcess(R"(
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute('BEGIN IMMEDIATE')
c.execute('CREATE TABLE being_made(x)')
print('held', flush=True)
sys.stdin.readline()
)",
                              {QString::fromStdString(path)}) {}
};

}  // namespace testsupport
