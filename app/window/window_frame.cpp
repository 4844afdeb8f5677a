/*
 * Turns a window frame into JSON and back, and fits frames to screens. Decoding checks only the
 * data, not where the frame lies, so a decoded frame can be off every screen until keepOnScreens
 * has placed it. Fractional coordinates are rounded to whole numbers when read.
 */
#include "app/window/window_frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

QByteArray encodeWindowFrame(const QRect& frame) {
    const QJsonArray origin{frame.x(), frame.y()};
    const QJsonArray size{frame.width(), frame.height()};
    return QJsonDocument(QJsonArray{origin, size}).toJson(QJsonDocument::Compact);
}

namespace {

std::optional<std::pair<double, double>> numberPair(const QJsonValue& value) {
    const QJsonArray pair = value.toArray();
    if (!value.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble()) {
        return std::nullopt;
    }
    const double first = pair[0].toDouble();
    const double second = pair[1].toDouble();
    // The limit of a million either way keeps the later rounding and cast to int in range.
    if (!std::isfinite(first) || !std::isfinite(second) || std::abs(first) > 1e6 || std::abs(second) > 1e6) {
        return std::nullopt;
    }
    return std::make_pair(first, second);
}

}  // namespace

std::optional<QRect> decodeWindowFrame(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 2) {
        return std::nullopt;
    }
    const auto origin = numberPair(document.array()[0]);
    const auto size = numberPair(document.array()[1]);
    if (!origin || !size || size->first < 1 || size->second < 1) {
        return std::nullopt;
    }
    return QRect(static_cast<int>(std::lround(origin->first)), static_cast<int>(std::lround(origin->second)),
                 static_cast<int>(std::lround(size->first)), static_cast<int>(std::lround(size->second)));
}

QRect keepOnScreens(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty()) {
        return frame;
    }
    QRect best = screens.front();
    // Starts below zero so that the first screen is taken even without overlap; on equal areas the
    // earlier screen stays.
    long bestArea = -1;
    for (const QRect& screen : screens) {
        const QRect overlap = screen.intersected(frame);
        const long area = overlap.isEmpty() ? 0 : static_cast<long>(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    // Shrunk before it is moved: a frame wider than the screen would give std::clamp an upper
    // bound below its lower one.
    QRect placed(frame.topLeft(), QSize(std::min(frame.width(), best.width()), std::min(frame.height(), best.height())));
    // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a frame 1000
    // wide at 1500 moves to 920.
    placed.moveLeft(std::clamp(placed.left(), best.left(), best.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), best.top(), best.bottom() + 1 - placed.height()));
    return placed;
}

QRect designedFrame(const QRect& available) {
    const QSize size = QSize(1000, 700).boundedTo(available.size());
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    return frame;
}
