#pragma once
#include <QByteArray>
#include <QList>
#include <QRect>
#include <optional>

// The notes window's frame as stored under "MainWindowFrameKey": the JSON
// [[x, y], [width, height]].
QByteArray encodeWindowFrame(const QRect& frame);
// Nothing unless the data is exactly that shape with finite numbers and a
// positive size.
std::optional<QRect> decodeWindowFrame(const QByteArray& data);

// The frame moved (and shrunk where needed) so that it lies on one of the
// screens: on the screen it overlaps most, else on the first one.
QRect keepOnScreens(const QRect& frame, const QList<QRect>& screens);

// The frame the window is designed with, taken when none is stored: 1000 by
// 700 (less on a smaller screen), centred in the screen's free area.
QRect designedFrame(const QRect& available);

inline constexpr const char* kMainWindowFrameKey = "MainWindowFrameKey";
