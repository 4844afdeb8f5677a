#pragma once
#include "clipboard/capture_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace clipboard {

// A capture as the spool writes it: {"body":…,"date":…,"id":…,"order":…}
// (without an order where it has none), the bytes Qt's JSON writer gives
// for the whole object (a U+FEFF that begins the body escaped, since Qt's
// reader would drop it). The body is escaped a slice at a time and each
// piece handed to `sink` as it is made, so a large capture is never held
// again whole; false as soon as `sink` refuses a piece.
bool writeCaptureJson(const CapturedNote& note, const std::function<bool(QByteArrayView)>& sink);
// The same JSON in one piece.
QByteArray captureJson(const CapturedNote& note);

// The characters escaped at a time (one more where a surrogate pair would
// be cut).
inline constexpr qsizetype kCaptureJsonSlice = 64 * 1024;

}  // namespace clipboard
