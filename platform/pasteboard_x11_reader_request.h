#pragma once
// What the files of X11ClipboardReader share: a read in progress, and the
// trace of reads.
#include "platform/pasteboard_x11_reader.h"
#include "platform/text_on_disk.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <X11/Xlib.h>

namespace platform {

// Each change and read as it went, for telling why a copy made no note:
// off unless QT_LOGGING_RULES turns on "quillarium.clipboard.reads.debug".
Q_DECLARE_LOGGING_CATEGORY(readsTrace)

struct X11ClipboardReader::Request {
    Window window = 0;
    // While a held read is asked again: the window its owner's transfer
    // went to. An owner still busy with that transfer answers nothing new
    // until it ends, but sends its chunks there once asked; one that gave
    // it up answers the new request. Whichever answers first is read.
    Window heldTransfer = 0;
    // The other of those two once one answered: kept until the read ends,
    // so that a late answer to it finds a window.
    Window spare = 0;
    bool fallbackTarget = false;  // STRING after UTF8_STRING was refused
    bool incremental = false;
    // Answered INCR while another text was arriving in parts: its transfer
    // is not asked for until that one ends, so one large text is held at a
    // time.
    bool held = false;
    bool blocking = false;  // readNow waits for it
    // The change it reads: no request is sent for it once a newer one is
    // known.
    long changeCount = 0;
    // The server time its requests carry: that change's own, never
    // CurrentTime, which an owner answers whenever it took the selection.
    std::optional<unsigned long> time;
    // The number of its latest request on this connection.
    unsigned long convertSerial = 0;
    // Decoded as it arrives: a large text's bytes are never held whole
    // beside it, and no decoding of the whole holds up this thread.
    std::optional<TextInParts> text;
    // Or its bytes as they came, kept on disk: another large text was held
    // in memory when they began.
    std::unique_ptr<TextOnDisk> onDisk;
    // Where its read comes among all reads (LargeTextHolds), and, while its
    // large text is held in memory, its hold.
    quint64 order = 0;
    LargeTextHolds::Hold hold;
    qsizetype received = 0;       // bytes
    // Bytes taken of the property in hand, its later slices still there.
    qsizetype partTaken = 0;
    // Slices asked for and not yet taken, oldest first, and where the next
    // one begins; the size of the property in hand once a slice told it.
    std::deque<unsigned int> slicesAsked;
    qsizetype askedUpTo = 0;
    qsizetype partBytes = -1;
    // The owner's next part came while slices of the one before were still
    // on their way: taken once they are in.
    bool nextPartWaits = false;
    // The size its owner gave (a transfer's lower bound, or the property's),
    // so that the text is made that large at once rather than grown and
    // moved as each part comes.
    qsizetype announcedBytes = 0;
    qsizetype replacedBytes = 0;  // of them, not UTF-8
    // Past the largest text taken: its read has ended as no text and its
    // bytes are no longer kept, but its parts are still taken (and so
    // deleted) to the end, since an owner sending in parts serves nothing
    // else until then (xclip), and one left waiting never pastes again.
    bool overCap = false;
    int silenceMs = 0;
    QElapsedTimer sinceAnswer;
    Done done;
};

}  // namespace platform
