#include "clipboard/capture_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <algorithm>

namespace clipboard {
namespace {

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

// A character JSON escapes, as Qt's writer escapes it: a short form where
// JSON has one, otherwise \u and four lowercase hex digits (controls, a
// lone surrogate). Returns the end of what it wrote.
char* writeEscape(char* out, char16_t c) {
    const auto pair = [&](char second) {
        out[0] = '\\';
        out[1] = second;
        return out + 2;
    };
    switch (c) {
        case u'"': return pair('"');
        case u'\\': return pair('\\');
        case u'\b': return pair('b');
        case u'\f': return pair('f');
        case u'\n': return pair('n');
        case u'\r': return pair('r');
        case u'\t': return pair('t');
        default: break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'u';
    for (int digit = 0; digit < 4; ++digit) out[2 + digit] = kHex[(c >> (12 - 4 * digit)) & 0xF];
    return out + 6;
}

// At most six bytes a character: "\u001f"; UTF-8 takes at most three.
constexpr qsizetype kMostBytesPerCharacter = 6;

// One slice of the body escaped into `out`, which has room for its longest
// form; returns the end of what was written. Runs that need no escape go
// through Qt's UTF-8 encoder whole; a run never splits a surrogate pair.
char* escapeSlice(QStringEncoder& utf8, char* out, const char16_t* at, const char16_t* end) {
    while (at < end) {
        const char16_t* run = at;
        while (at < end && writtenAsIs(*at)) ++at;
        at = endOfEncodable(at, end);
        if (at > run) out = utf8.appendToBuffer(out, QStringView(run, at - run));
        if (at == end) break;
        // A run stops at an ASCII character JSON escapes, or a lone
        // surrogate.
        if (writtenAsIs(*at) || endOfEncodable(at, end) > at) continue;
        out = writeEscape(out, *at++);
    }
    return out;
}

}  // namespace

bool writeCaptureJson(const CapturedNote& note, const std::function<bool(QByteArrayView)>& sink) {
    // The keys are written sorted, so the body comes first.
    QJsonObject fields{{"id", note.id}, {"date", note.date}, {"body", QString()}};
    if (note.order > 0) fields.insert("order", note.order);
    const QByteArray frame = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    const qsizetype bodyAt = QByteArrayView("{\"body\":\"").size();
    if (!sink(QByteArrayView(frame).first(bodyAt))) return false;
    const char16_t* at = QStringView(note.body).utf16();
    const char16_t* const end = at + note.body.size();
    QByteArray slice;
    // Qt's JSON reader drops a U+FEFF that begins a string, unless escaped.
    if (at < end && *at == 0xFEFF) {
        slice = "\\ufeff";
        ++at;
    }
    QStringEncoder utf8(QStringEncoder::Utf8);
    // One buffer for every slice: a large body is never held again whole.
    const qsizetype room = std::min<qsizetype>(kCaptureJsonSlice + 1, end - at) * kMostBytesPerCharacter;
    const qsizetype start = slice.size();
    slice.resize(start + room);
    char* out = slice.data() + start;
    do {
        qsizetype length = std::min<qsizetype>(kCaptureJsonSlice, end - at);
        // A surrogate pair is never cut in two.
        if (at + length < end && QChar::isHighSurrogate(at[length - 1])) ++length;
        out = escapeSlice(utf8, out, at, at + length);
        at += length;
        if (!sink(QByteArrayView(slice.constData(), out - slice.constData()))) return false;
        out = slice.data();
    } while (at < end);
    return sink(QByteArrayView(frame).sliced(bodyAt));
}

QByteArray captureJson(const CapturedNote& note) {
    QByteArray json;
    writeCaptureJson(note, [&](QByteArrayView piece) {
        json += piece;
        return true;
    });
    return json;
}

}  // namespace clipboard
