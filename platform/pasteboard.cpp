#include "platform/pasteboard.h"

#include "platform/pasteboard_x11_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {
namespace {

std::optional<QString> qtPlainText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

}  // namespace

QtGeneralPasteboard::QtGeneralPasteboard() {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) ++changeCount_;
    });
    if (QGuiApplication::platformName() == QLatin1String("xcb")) reader_ = X11ClipboardReader::open();
}

QtGeneralPasteboard::~QtGeneralPasteboard() = default;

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
    if (readsThroughQt()) {
        done(qtPlainText());
        return;
    }
    reader_->read(kBackgroundSilenceMs, std::move(done));
}

}  // namespace platform
