#include "platform/pasteboard_x11_reader_request.h"

#include "platform/log.h"

#include <algorithm>
#include <poll.h>

namespace platform {
namespace {

std::string megabytes(qsizetype bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1).toStdString() + " MB";
}

}  // namespace

bool X11ClipboardReader::awaitsLargeText(const Request& request) {
    return request.done && !request.blocking && (request.incremental || request.heldTransfer || slicesDue(request));
}

std::size_t X11ClipboardReader::finishTransfers(QDeadlineTimer deadline) {
    const auto awaiting = [this] {
        return std::count_if(requests_.begin(), requests_.end(),
                             [](const auto& request) { return awaitsLargeText(*request); });
    };
    endTransfersWithoutRead();
    if (awaiting() == 0) return 0;
    qCDebug(readsTrace, "the program ends: large texts still arriving (%ld) are taken to their end",
            static_cast<long>(awaiting()));
    std::size_t lost = 0;
    // As the event loop would, but only for this reader's connection: each
    // transfer ends, the next held one begins, until none is left.
    for (;;) {
        endTransfersWithoutRead();
        if (!transferring()) startHeldTransfer();
        const auto arriving = std::find_if(requests_.begin(), requests_.end(), [](const auto& request) {
            return awaitsLargeText(*request) && !request->held;
        });
        if (arriving == requests_.end() || deadline.hasExpired()) break;
        Request& request = **arriving;
        const qint64 silentFor = request.sinceAnswer.elapsed();
        if (silentFor >= kEndStallMs) {
            giveUpAtTheEnd(request);
            ++lost;
        } else if (slicesDue(request)) {
            takeProperty(request);
        } else {
            if (XEventsQueued(display_, QueuedAfterFlush) == 0) {
                qint64 wait = kEndStallMs - silentFor;
                if (!deadline.isForever()) wait = std::min(wait, deadline.remainingTime());
                pollfd socket{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&socket, 1, static_cast<int>(wait));
            }
            handleEvents();
        }
    }
    // Out of time: the held ones first, so that none is asked for as the
    // one before it ends.
    for (;;) {
        auto left = std::find_if(requests_.begin(), requests_.end(),
                                 [](const auto& request) { return awaitsLargeText(*request) && request->held; });
        if (left == requests_.end())
            left = std::find_if(requests_.begin(), requests_.end(),
                                [](const auto& request) { return awaitsLargeText(*request); });
        if (left == requests_.end()) break;
        giveUpAtTheEnd(**left);
        ++lost;
    }
    return lost;
}

void X11ClipboardReader::endTransfersWithoutRead() {
    // A transfer no read waits for (a text over the cap, one begun for no
    // change read) would only hold up those that are.
    for (;;) {
        const auto unread = std::find_if(requests_.begin(), requests_.end(), [](const auto& request) {
            return !request->done && (request->incremental || request->heldTransfer || slicesDue(*request));
        });
        if (unread == requests_.end()) return;
        finish(**unread, std::nullopt);
    }
}

void X11ClipboardReader::giveUpAtTheEnd(Request& request) {
    std::string came = megabytes(request.received);
    if (request.announcedBytes > request.received) came += " of at least " + megabytes(request.announcedBytes);
    logWarning("A large copy was still arriving as the program ended and could not be finished, so it is lost (" +
            came + " came)");
    // Its bytes on disk go with it.
    finish(request, std::nullopt, NoText::Silent);
}

}  // namespace platform
