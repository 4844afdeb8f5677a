/*
 * Keeps the calling thread's events running while slow work goes on in a worker thread.
 */
#include "app/notes/work_behind_box.h"

#include "app/notes/store_wait_box.h"
#include "platform/quit_signals.h"

#include <QEventLoop>
#include <QTimer>
#include <thread>

namespace {

// Work that ends sooner shows no box.
constexpr int kShowWaitAfterMs = 500;

}  // namespace

void workBehindBox(const std::function<void(const std::atomic<bool>& stop)>& work, const QString& words, bool* quit) {
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    QEventLoop loop;
    std::thread worker([&] {
        work(stop);
        ended = true;
        // Queued, so that a worker ending just before exec() still ends the loop: the call waits
        // in the event queue until the loop runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    StoreWaitBox box;
    box.tell(words);
    QTimer showSoon;
    showSoon.setSingleShot(true);
    QObject::connect(&showSoon, &QTimer::timeout, &box, [&] { box.show(); });
    showSoon.start(kShowWaitAfterMs);
    // Leaves the loop running, since only the work's own end may finish the wait.
    const auto stopWork = [&] {
        *quit = true;
        stop = true;
    };
    QObject::connect(&box, &QMessageBox::finished, &loop, stopWork);
    if (platform::QuitSignals* quitSignals = platform::QuitSignals::current())
        QObject::connect(quitSignals, &platform::QuitSignals::received, &loop, stopWork);
    // Also ended when the application is told to quit.
    if (!ended) loop.exec();
    if (!ended) stopWork();
    // The worker uses `stop`, `ended` and `loop` by reference, so it must end before they go.
    worker.join();
}
