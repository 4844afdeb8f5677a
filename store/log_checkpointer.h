#pragma once
#include "store/store_file_identity.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace store_detail {

class Connection;

// Copies the write-ahead log back into the file on a thread and a
// connection of its own, so that the save that fills the log never waits
// for the copy and the flush to disk after it: a keystroke stays a
// keystroke. Replaces the connection's automatic checkpoint. A passive
// checkpoint never makes a writer wait; whatever it leaves is copied at the
// next request or when saves pause. Should the log still reach twice the
// bound, the commit that finds it so copies it itself.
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
    // Has the thread start the log anew when it is empty, with a commit
    // that changes nothing: the header of a log started anew is flushed to
    // disk by the commit that starts it.
    void readyLog();

private:
    static int onCommit(void* self, sqlite3* db, const char* name, int frames);
    void run();

    std::shared_ptr<Connection> connection_;
    FileId file_;
    int frames_ = 0;  // `bytes` in pages of the file
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool readyLog_ = false;
    bool stopping_ = false;
    int finished_ = 0;
    std::thread thread_;
};

}  // namespace store_detail
