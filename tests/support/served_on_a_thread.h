#pragma once
#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

// Serves a test clipboard owner (its serve()) on a thread of its own for as
// long as it lives, so that a read that holds this thread (a blocking read)
// is answered. The owner is used by nothing else meanwhile.
template <class Owner>
class ServedOnAThread {
public:
    explicit ServedOnAThread(Owner& owner)
        : thread_([this, &owner] {
              while (!stop_) {
                  owner.serve();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~ServedOnAThread() {
        stop_ = true;
        thread_.join();
    }
    ServedOnAThread(const ServedOnAThread&) = delete;
    ServedOnAThread& operator=(const ServedOnAThread&) = delete;

private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

}  // namespace testsupport
