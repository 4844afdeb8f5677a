#pragma once
#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM (logout, shutdown, kill) and SIGHUP (the session went away) as a
// request to quit, delivered from the event loop: a signal handler may do
// next to nothing, so it only writes the signal's number to a socket the
// event loop watches. While one object lives, it has the signals; its end
// gives them their default action back, or, once endAtOnceMeanwhile() was
// called, ending the program at once.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // From the first line of main: while no object lives (nothing is open
    // that a quit would keep), SIGTERM and SIGHUP end the program at once
    // with status 0, as a quit does.
    static void endAtOnceMeanwhile();

    QuitSignals();
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The living object, if any.
    static QuitSignals* current();

signals:
    void received(int signal);

private:
    void readSignal();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
