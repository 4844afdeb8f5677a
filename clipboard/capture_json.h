#pragma once
#include "clipboard/capture_store.h"

#include <QByteArray>

namespace clipboard {

// A capture as the spool writes it: {"body":…,"date":…,"id":…}, the bytes
// Qt's JSON writer gives for the whole object (a U+FEFF that begins the body
// escaped, since Qt's reader would drop it). The body is escaped a slice at
// a time, so a large one is held once more as bytes, not three times over.
QByteArray captureJson(const CapturedNote& note);

// The characters escaped at a time (one more where a surrogate pair would
// be cut).
inline constexpr qsizetype kCaptureJsonSlice = 1024 * 1024;

}  // namespace clipboard
