#include "clipboard/capture_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <algorithm>

namespace clipboard {
namespace {

// A piece of text as Qt's JSON writer writes it inside a string, without
// the quotes: for the few characters the loop below leaves to it.
QByteArray escapedByQt(QStringView piece) {
    const QByteArray array = QJsonDocument(QJsonArray{piece.toString()}).toJson(QJsonDocument::Compact);
    return array.sliced(2, array.size() - 4);  // ["…"]
}

bool writtenAsIs(char16_t c) { return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\'; }

// Not a lone surrogate: UTF-8 as it is.
const char16_t* endOfEncodable(const char16_t* at, const char16_t* end) {
    while (at < end && *at >= 0x80) {
        if (!QChar::isSurrogate(*at)) {
            ++at;
        } else if (QChar::isHighSurrogate(*at) && at + 1 < end && QChar::isLowSurrogate(at[1])) {
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

// The body escaped as Qt's writer escapes a string, written straight into
// the JSON: Qt's writer goes through a copy of the text in its own
// containers, which for a large capture held the thread for seconds.
void appendEscaped(QByteArray& json, QStringView body) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    const char16_t* at = body.utf16();
    const char16_t* const end = at + body.size();
    // A piece at a time: room for its longest UTF-8 is made before it is
    // written, and never more than the slack the caller reserved.
    const auto write = [&](const char16_t* from, const char16_t* to) {
        while (from < to) {
            qsizetype length = std::min<qsizetype>(kCaptureJsonSlice, to - from);
            // A surrogate pair is never cut in two.
            if (from + length < to && QChar::isHighSurrogate(from[length - 1])) ++length;
            const qsizetype size = json.size();
            json.resize(size + utf8.requiredSpace(length));
            json.resize(utf8.appendToBuffer(json.data() + size, QStringView(from, length)) - json.constData());
            from += length;
        }
    };
    while (at < end) {
        const char16_t* run = at;
        while (at < end && writtenAsIs(*at)) ++at;
        at = endOfEncodable(at, end);
        if (at > run) write(run, at);
        if (at == end) break;
        // A run stops at an ASCII character JSON escapes, or a lone
        // surrogate.
        if (writtenAsIs(*at) || endOfEncodable(at, end) > at) continue;
        switch (*at) {
        case u'"': json += "\\\""; break;
        case u'\\': json += "\\\\"; break;
        case u'\n': json += "\\n"; break;
        case u'\r': json += "\\r"; break;
        case u'\t': json += "\\t"; break;
        // Other controls and a lone surrogate: rare, and written as Qt does.
        default: json += escapedByQt(QStringView(at, 1));
        }
        ++at;
    }
}

}  // namespace

QByteArray captureJson(const CapturedNote& note) {
    // The keys are written sorted, so the body comes first.
    const QByteArray frame =
        QJsonDocument(QJsonObject{{"id", note.id}, {"date", note.date}, {"body", QString()}}).toJson(
            QJsonDocument::Compact);
    const qsizetype bodyAt = QByteArrayView("{\"body\":\"").size();
    QByteArray json = frame.first(bodyAt);
    // Its length in ASCII, and room to encode the last piece in.
    json.reserve(frame.size() + note.body.size() + 3 * (kCaptureJsonSlice + 1));
    appendEscaped(json, note.body);
    json += frame.sliced(bodyAt);
    // Qt's JSON reader drops a U+FEFF that begins a string, unless escaped.
    const QByteArray rawMark = "{\"body\":\"\xEF\xBB\xBF";
    if (json.startsWith(rawMark)) json.replace(0, rawMark.size(), "{\"body\":\"\\ufeff");
    return json;
}

}  // namespace clipboard
