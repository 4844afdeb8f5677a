#include "platform/pasteboard.h"

#include "platform/pasteboard_x11_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {
namespace {

std::optional<QString> qtPlainText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

}  // namespace

QtGeneralPasteboard::QtGeneralPasteboard() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) reader_ = X11ClipboardReader::open();
    // Count and time come from the same events where the server reports
    // the changes to our reader; Qt's signal would come on another
    // connection, in another order.
    if (reader_ && reader_->seesChanges()) return;
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard) return;
        ++changeCount_;
        if (onChange_) onChange_();
    });
}

QtGeneralPasteboard::~QtGeneralPasteboard() = default;

long QtGeneralPasteboard::changeCount() const {
    return reader_ && reader_->seesChanges() ? reader_->changeCount() : changeCount_;
}

std::optional<double> QtGeneralPasteboard::changeTime() const {
    return reader_ ? reader_->changeTime() : std::nullopt;
}

bool QtGeneralPasteboard::readsThroughQt() const {
    // Our own copy is answered by our own event loop, which a blocking read
    // on the private connection would hold up: Qt hands it over directly.
    return !reader_ || QGuiApplication::clipboard()->ownsClipboard();
}

std::optional<QString> QtGeneralPasteboard::plainText() const {
    if (readsThroughQt()) return qtPlainText();
    return reader_->readNow(kBlockingSilenceMs);
}

void QtGeneralPasteboard::readPlainText(TextRead done) {
    lastReadThroughQt_ = readsThroughQt();
    if (lastReadThroughQt_) {
        done(qtPlainText());
        return;
    }
    // A busy owner answers requests one after another: one given up on
    // still costs it a whole answer, so asking again at the same patience
    // would only put it further behind, and its text would never be read.
    const long count = changeCount();
    if (count != patienceCount_) {
        patienceCount_ = count;
        patienceMs_ = kBackgroundSilenceMs;
    }
    reader_->read(patienceMs_, [this, count, done = std::move(done)](std::optional<QString> text) {
        if (!text && reader_->lastReadUnanswered() && count == patienceCount_) {
            patienceMs_ = std::min(2 * patienceMs_, kLongestBackgroundSilenceMs);
        }
        done(std::move(text));
    });
}

}  // namespace platform

namespace platform {

bool changedAfter(std::optional<double> changeTime, unsigned long serverTimeMs) {
    if (!changeTime || serverTimeMs == 0) return true;
    const auto changeMs = static_cast<std::uint32_t>(std::llround(*changeTime * 1000.0));
    // The server compares its times this way: the later of two is the one
    // less than half the 32-bit range ahead.
    return static_cast<std::int32_t>(changeMs - static_cast<std::uint32_t>(serverTimeMs)) > 0;
}

bool QtGeneralPasteboard::readWentUnanswered() const { return reader_ && reader_->lastReadUnanswered(); }

bool QtGeneralPasteboard::readWentRefused() const {
    return reader_ && !lastReadThroughQt_ && reader_->lastReadRefused();
}

qsizetype QtGeneralPasteboard::readReplacedBytes() const {
    return reader_ && !lastReadThroughQt_ ? reader_->lastReadReplacedBytes() : 0;
}

LargeTextHolds::Hold QtGeneralPasteboard::readHold() const {
    return reader_ && !lastReadThroughQt_ ? reader_->lastReadHold() : nullptr;
}

void QtGeneralPasteboard::keepLargeTextsIn(const QString& folder) {
    if (reader_) reader_->keepLargeTextsIn(folder);
}

std::size_t QtGeneralPasteboard::finishTextsOnDisk(QDeadlineTimer deadline) {
    return reader_ ? reader_->finishTextsOnDisk(deadline) : 0;
}

std::size_t QtGeneralPasteboard::finishTransfers(QDeadlineTimer deadline) {
    return reader_ ? reader_->finishTransfers(deadline) : 0;
}

void QtGeneralPasteboard::setOnChange(std::function<void()> changed) {
    onChange_ = std::move(changed);
    if (reader_ && reader_->seesChanges()) reader_->onChange = onChange_;
}

std::optional<GeneralPasteboard::Change> QtGeneralPasteboard::change(long count) const {
    if (!reader_) return std::nullopt;
    const auto change = reader_->change(count);
    if (!change) return std::nullopt;
    return Change{change->first, change->second};
}

}  // namespace platform
