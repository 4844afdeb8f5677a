#include "clipboard/app_delegate.h"
#include "clipboard/capture_queue.h"
#include "clipboard/capture_thread.h"
#include "platform/log.h"
#include "store/remove_common_indent.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace clipboard {
namespace {

// Each line, at every line feed; a carriage return and line feed pair is
// one character that is not a line feed, so it does not split.
template <typename Visit>
void forEachLine(QStringView text, Visit visit) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' || (i > 0 && text[i - 1] == u'\r')) continue;
        visit(text.sliced(start, i - start));
        start = i + 1;
    }
    visit(text.sliced(start));
}

// The text without the run of leading spaces its lines share, made in the
// text's own buffer: a large copy is never held twice. With none shared (as in
// most large copies) it is the text itself.
QString withoutCommonIndent(QString text) {
    qsizetype common = -1;
    forEachLine(text, [&](QStringView line) {
        const qsizetype spaces = leadingSpaces(line);
        common = common < 0 ? spaces : std::min(common, spaces);
    });
    if (common <= 0) return text;
    // Each line moves left, onto what was read already: no character is
    // written before it has been read.
    QChar* const out = text.data();
    qsizetype written = 0;
    bool first = true;
    forEachLine(QStringView(text), [&](QStringView line) {
        if (!std::exchange(first, false)) out[written++] = u'\n';
        const QStringView kept = line.sliced(common);
        std::copy(kept.begin(), kept.end(), out + written);
        written += kept.size();
    });
    text.truncate(written);
    return text;
}

}  // namespace

void AppDelegate::capture(const QString& text, qsizetype replacedBytes, platform::LargeTextHolds::Hold hold) {
    if (text.isEmpty()) return;
    if (replacedBytes > 0) {
        platform::systemLog("[QuillariumClipboard] INFO: The copied text is not all UTF-8: " +
                            std::to_string(replacedBytes) + (replacedBytes == 1 ? " byte was" : " bytes were") +
                            " replaced by U+FFFD in the note");
    }
    // Never inside the caller: after the work in hand, one note at a time.
    // The text rides in a holder of its own: Qt copies the call on its way,
    // and a text referred to twice is copied whole to lose its indent.
    QMetaObject::invokeMethod(
        this, [this, held = std::make_shared<QString>(text), hold] { createNote(std::move(*held), hold); },
        Qt::QueuedConnection);
}

void AppDelegate::createNote(QString text, platform::LargeTextHolds::Hold hold) {
    CapturedNote note;
    note.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    note.date = services_.clock.wallMillisecondsSince1970();
    // Given here, as it is handed over: a capture kept on disk by the spool
    // writer may reach it after one handed over later.
    note.order = lastOrder_ = orderAfter(lastOrder_, note.date);
    note.body = withoutCommonIndent(std::move(text));
    note.held = std::move(hold);
    // Saved now, or, with the store busy, later without holding up the
    // copies that follow; the toast shows once it is saved.
    captures().add(std::move(note));
}

void AppDelegate::resumeSpooledCaptures() { captures().resumeSpooled(); }

void AppDelegate::keepCapturesOnDisk() {
    // A copy still arriving is taken in first: it may be the second of a
    // pair whose first was read, and a text that ends on disk is read next.
    services_.pasteboard.finishTransfers(QDeadlineTimer(kFinishArrivingMs));
    // A copy whose text waits on disk for its turn is read now: made twice,
    // it is a capture like any other, not a file left behind.
    if (const std::size_t left = services_.pasteboard.finishTextsOnDisk(QDeadlineTimer(kFinishOnDiskMs)); left > 0) {
        platform::systemLog("[QuillariumClipboard] INFO: " + std::to_string(left) +
                            " large copies kept on disk could not be read before the helper ended, and are lost");
    }
    // Texts read but not yet handed over wait as queued calls.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    captures().keepOnDisk();
}

CaptureSaving& AppDelegate::captures() {
    if (captures_) return *captures_;
    auto saved = [this](const CapturedNote&, CaptureSaving::Shown shown) {
        noteSaved(shown == CaptureSaving::Shown::Toast);
    };
    CaptureSpool spool(CaptureSpool::defaultFolder());
    if (services_.savesOnTheirOwnThread)
        captures_ = std::make_unique<CaptureThread>(services_.notes, std::move(spool), this, std::move(saved));
    else
        captures_ = std::make_unique<CaptureQueue>(services_.notes, std::move(spool), services_.timers,
                                                   services_.clock, std::move(saved));
    return *captures_;
}

void AppDelegate::noteSaved(bool showToast) {
    if (showToast) showOverlay();
    services_.notifications.post(platform::kNoteAddedNotification, QStringLiteral("test"));
    platform::printLine("Posted notification");
}

}  // namespace clipboard
