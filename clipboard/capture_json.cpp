#include "clipboard/capture_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace clipboard {
namespace {

// A piece of text as JSON writes it inside a string, without the quotes.
QByteArray escaped(QStringView piece) {
    const QByteArray array = QJsonDocument(QJsonArray{piece.toString()}).toJson(QJsonDocument::Compact);
    return array.sliced(2, array.size() - 4);  // ["…"]
}

}  // namespace

QByteArray captureJson(const CapturedNote& note) {
    // The keys are written sorted, so the body comes first.
    const QByteArray frame =
        QJsonDocument(QJsonObject{{"id", note.id}, {"date", note.date}, {"body", QString()}}).toJson(
            QJsonDocument::Compact);
    const qsizetype bodyAt = QByteArrayView("{\"body\":\"").size();
    QByteArray json = frame.first(bodyAt);
    json.reserve(frame.size() + note.body.size());
    const QStringView body = note.body;
    for (qsizetype at = 0; at < body.size();) {
        qsizetype length = std::min(kCaptureJsonSlice, body.size() - at);
        // A surrogate pair is never cut in two.
        if (at + length < body.size() && body[at + length - 1].isHighSurrogate()) ++length;
        json += escaped(body.sliced(at, length));
        at += length;
    }
    json += frame.sliced(bodyAt);
    // Qt's JSON reader drops a U+FEFF that begins a string, unless escaped.
    const QByteArray rawMark = "{\"body\":\"\xEF\xBB\xBF";
    if (json.startsWith(rawMark)) json.replace(0, rawMark.size(), "{\"body\":\"\\ufeff");
    return json;
}

}  // namespace clipboard
