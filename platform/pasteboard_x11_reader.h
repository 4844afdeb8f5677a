#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct _XDisplay;
union _XEvent;
class QSocketNotifier;
class QTimer;

namespace platform {

// Reads the CLIPBOARD selection's plain text on a private X connection, so
// that an owner that never answers cannot hold up the caller: a read gives
// up once the owner has been silent for a deadline. Large texts arrive in
// INCR chunks; the deadline then counts from the last chunk.
class X11ClipboardReader final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString>)>;

    // nullptr when no X server can be reached.
    static std::unique_ptr<X11ClipboardReader> open();
    ~X11ClipboardReader() override;

    // Starts a read and returns at once; `done` runs later on this thread
    // with the text, or absent when there is no text or the owner stayed
    // silent for `silenceMs`. A read started while another is unfinished
    // ends that one first: with its text if the owner's answer has come in,
    // else absent.
    void read(int silenceMs, Done done);
    // The same, waiting here for the answer (at most silenceMs per answer).
    std::optional<QString> readNow(int silenceMs);

private:
    struct Request;
    explicit X11ClipboardReader(_XDisplay* display);
    void start(int silenceMs, Done done);
    void convert();
    void handleEvents();
    void handle(const _XEvent& event);
    void takeProperty();
    void finish(std::optional<QString> text);
    void armDeadline();
    void flush();

    _XDisplay* display_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* deadline_ = nullptr;
    std::unique_ptr<Request> request_;
    unsigned long clipboard_, property_, incr_, utf8_, utf8Mime_, string_;
};

}  // namespace platform
