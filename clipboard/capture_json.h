#pragma once
#include "clipboard/capture_store.h"

#include <QByteArray>

namespace clipboard {

// A capture as the spool writes it: {"body":…,"date":…,"id":…}, the bytes
// Qt's JSON writer gives for the whole object (a U+FEFF that begins the body
// escaped, since Qt's reader would drop it). The body is escaped straight
// into the JSON, so a large one is held once more as bytes, not three times
// over.
QByteArray captureJson(const CapturedNote& note);

// The characters encoded at a time (one more where a surrogate pair would
// be cut).
inline constexpr qsizetype kCaptureJsonSlice = 64 * 1024;

}  // namespace clipboard
