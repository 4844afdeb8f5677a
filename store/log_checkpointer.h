#pragma once
#include "store/store_file_identity.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace store_detail {

class Connection;

// Copies the write-ahead log back into the file on a thread and a
// connection of its own, so that the save that fills the log never waits
// for the copy and the flush to disk after it: a keystroke stays a
// keystroke. Replaces the connection's automatic checkpoint. A passive
// checkpoint never makes a writer wait; whatever it leaves is copied at the
// next request or when saves pause. A log that outgrows the bound because
// saves come faster than the copies only grows meanwhile: every commit past
// the bound wakes the thread again, and no commit copies it itself.
// Whenever the thread leaves the log wholly copied, it starts the log anew
// at once: the commit that starts a log waits for its header to reach the
// disk, which a save on the watched connection's thread then need not.
// Its connection, opened at the first request, stays open, so that the log
// can still be copied through it once the file has left the path
// (emptyWhole()).
class LogCheckpointer {
public:
    // Watches `connection`'s commits; once its log holds `bytes` or more,
    // the thread (started then) checkpoints `file`, the one the connection
    // reads, while it is at the path: no other.
    LogCheckpointer(std::shared_ptr<Connection> connection, const FileId& file, std::int64_t bytes);
    // Stops watching, lets a checkpoint in progress end, and stops.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    // Checkpoints the thread has finished, for tests.
    int finished() const;
    // Has the thread copy the log now, whatever it holds.
    void request();
    // The same before a run of saves: a log all in the file is started
    // anew there, with a commit that changes nothing.
    void readyLog();
    // Has the thread copy the log into the file and, once all of it is
    // there, cut it to nothing and start it anew; a log another reader
    // still needs is left for next time, and nothing waits for a lock.
    // `done` runs on the thread afterwards (also when the file is no longer
    // at the path and nothing was done), unless the checkpointer stops first.
    void empty(std::function<void()> done);
    // The file left the path: no commit is watched any more (on the watched
    // connection's thread), and the thread's connection closes without
    // copying anything or removing log files by name, which may be another
    // file's by then. After it, this may be destroyed on any thread.
    void detach();
    // Whether the thread holds a connection to the file (it still does
    // once the file left the path).
    bool readsFile() const;
    // Copies all of the log into the file and cuts it to nothing on the
    // thread, waiting up to `busyWait` ms for readers of older frames;
    // the caller (never the watched connection's thread) waits for it.
    // False when a reader kept it, or the thread has no connection.
    bool emptyWhole(int busyWait);

private:
    static int onCommit(void* self, sqlite3* db, const char* name, int frames);
    void run();

    std::shared_ptr<Connection> connection_;
    std::string path_;
    FileId file_;
    int frames_ = 0;  // `bytes` in pages of the file
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    std::vector<std::function<void()>> emptied_;  // callers of empty() not yet answered
    std::vector<std::pair<int, std::promise<bool>>> wholly_;  // callers of emptyWhole() waiting
    std::atomic<bool> reads_ = false;
    bool detached_ = false;
    bool stopping_ = false;
    int finished_ = 0;
    std::thread thread_;
};

// Starts an emptied log with a commit that changes nothing, so that the
// next save into it need not wait for its header to reach the disk.
// Nothing when the write lock stays held.
bool startLogAnew(Connection& connection);

}  // namespace store_detail
