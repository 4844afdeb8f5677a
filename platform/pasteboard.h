#pragma once
#include "platform/large_text_holds.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class X11ClipboardReader;

// The general pasteboard: the CLIPBOARD selection only, never the mouse
// selection (every mouse selection would otherwise count as a copy).
class GeneralPasteboard {
public:
    using TextRead = std::function<void(std::optional<QString>)>;

    // The most text taken from the clipboard, in bytes as its owner sends
    // them; a larger text is read as no text.
    static constexpr qint64 kLargestTextBytes = 64 * 1024 * 1024;

    virtual ~GeneralPasteboard() = default;
    // Raised at every change of the clipboard's content or owner.
    virtual long changeCount() const = 0;
    // When the latest change was made, in seconds on the X server's clock
    // (later changes have later times); absent when unknown. Unlike the time
    // a change is seen, this does not move when the reader is held up.
    virtual std::optional<double> changeTime() const { return std::nullopt; }
    // The plain text on the clipboard; absent when it holds something else,
    // or when its owner does not answer within a tenth of a second.
    virtual std::optional<QString> plainText() const = 0;
    // The same without waiting: `done` runs later with the text, absent for
    // no text or an owner that stays silent. Reads still unfinished go on
    // beside it, each to its own answer or patience; a text that arrives in
    // parts waits for one arriving before it, so one large text is held at
    // a time.
    virtual void readPlainText(TextRead done) { done(plainText()); }
    // Inside `done`: whether an absent text means the owner did not answer
    // (it may yet), rather than that it offers no text.
    virtual bool readWentUnanswered() const { return false; }
    // Inside `done`: whether an absent text means the program that made the
    // change refused the read, having copied again: its text is unknown,
    // not absent.
    virtual bool readWentRefused() const { return false; }
    // Inside `done`: how many bytes of the owner's text were not UTF-8 and
    // were each replaced by U+FFFD.
    virtual qsizetype readReplacedBytes() const { return 0; }
    // Inside `done`: the hold that makes a large text count as held in
    // memory (none for a small one), kept by whoever keeps the text.
    virtual LargeTextHolds::Hold readHold() const { return nullptr; }
    // From now on, a large text whose transfer begins while another is held
    // in memory keeps its bytes in `folder` until that one is let go; its
    // read is answered then.
    virtual void keepLargeTextsIn(const QString& folder) { (void)folder; }
    // The program is about to end: the texts kept in that folder are read
    // now, until `deadline`, each read answered as it would have been
    // later. How many are left unread.
    virtual std::size_t finishTextsOnDisk(QDeadlineTimer deadline) {
        (void)deadline;
        return 0;
    }
    // The program is about to end: the large texts still arriving are
    // taken to their end while their owners keep sending, until `deadline`,
    // each read answered as it would have been (one that ends on disk is
    // read by finishTextsOnDisk). Those not finished are logged as lost;
    // how many.
    virtual std::size_t finishTransfers(QDeadlineTimer deadline) {
        (void)deadline;
        return 0;
    }
    // Runs `changed` once the changes that came together are counted, so
    // that each can be read before a newer one takes the clipboard; none:
    // only polls see changes. Empty: stops.
    virtual void setOnChange(std::function<void()> changed) { (void)changed; }

    // What the X server said of a change: when it was made and the window
    // that took the clipboard (0 when none).
    struct Change {
        double time = 0;
        unsigned long owner = 0;
    };
    // The change that raised the count to `count`, while it is among the
    // last few; absent when unknown.
    virtual std::optional<Change> change(long count) const {
        (void)count;
        return std::nullopt;
    }
};

// Whether a change made at `changeTime` (as GeneralPasteboard::changeTime)
// came later than an event at `serverTimeMs` on the same server (an X
// event's time: milliseconds, 32 bits that wrap). True when either time is
// unknown (0 for the event), since nothing then says otherwise.
bool changedAfter(std::optional<double> changeTime, unsigned long serverTimeMs);

// Over QClipboard for the change count. Text is read on a private X
// connection with a deadline, since Qt's own read waits seconds for an owner
// that never answers; without X (or for our own copies) Qt reads it.
// Needs a QGuiApplication.
class QtGeneralPasteboard final : public QObject, public GeneralPasteboard {
    Q_OBJECT
public:
    QtGeneralPasteboard();
    ~QtGeneralPasteboard() override;
    long changeCount() const override;
    std::optional<double> changeTime() const override;
    std::optional<QString> plainText() const override;
    void readPlainText(TextRead done) override;
    bool readWentUnanswered() const override;
    bool readWentRefused() const override;
    qsizetype readReplacedBytes() const override;
    LargeTextHolds::Hold readHold() const override;
    void keepLargeTextsIn(const QString& folder) override;
    std::size_t finishTextsOnDisk(QDeadlineTimer deadline) override;
    std::size_t finishTransfers(QDeadlineTimer deadline) override;
    void setOnChange(std::function<void()> changed) override;
    std::optional<Change> change(long count) const override;

    // How long an owner may stay silent: a blocking read holds up the
    // caller at most this long per answer; a read in the background waits
    // longer, since nothing waits on it, and twice as long each time the
    // same change is read again after a silence, up to the longest.
    static constexpr int kBlockingSilenceMs = 100;
    static constexpr int kBackgroundSilenceMs = 1000;
    static constexpr int kLongestBackgroundSilenceMs = 16000;

private:
    bool readsThroughQt() const;
    long changeCount_ = 0;
    std::function<void()> onChange_;
    bool lastReadThroughQt_ = false;
    // The change the background reads were last for, and their patience.
    long patienceCount_ = -1;
    int patienceMs_ = kBackgroundSilenceMs;
    std::unique_ptr<X11ClipboardReader> reader_;
};

}  // namespace platform
