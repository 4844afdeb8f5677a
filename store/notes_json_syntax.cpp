/*
 * Walks JSON text once, byte by byte, and reports the first string, key or number it refuses, or a
 * byte-order mark at the start. The loop in run() hands strings and numbers to methods that move
 * pos_ past the whole token, and other bytes to structure(), which keeps a stack of open
 * containers so that string() can tell keys from values. Misplaced brackets, commas and words are
 * not reported, so an empty result does not prove the text valid; that is left to QJsonDocument.
 */
#include "store/notes_json_syntax.h"

#include "platform/exact_utf8.h"

#include <QRegularExpression>
#include <QSet>
#include <vector>

namespace {

JsonProblem at(const QString& problem, qsizetype offset) {
    return {QStringLiteral("%1 at byte %2").arg(problem).arg(offset), offset};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Scanner {
public:
    explicit Scanner(QByteArrayView bytes) : bytes_(bytes) {}

    std::optional<JsonProblem> run() {
        if (bytes_.startsWith("\xEF\xBB\xBF")) return at(QStringLiteral("a byte-order mark"), 0);
        while (pos_ < bytes_.size()) {
            const char c = bytes_[pos_];
            if (c == '"') {
                if (auto problem = string()) return problem;
                continue;
            }
            // A "." opens a number too, so that .5 is refused as a whole; a "+" does not, and
            // passes through structure() unreported.
            if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
                if (auto problem = number()) return problem;
                continue;
            }
            structure(c);
            ++pos_;
        }
        return std::nullopt;
    }

private:
    // expectsKey says whether the next string is a key: "{" and a "," in an object set it, ":"
    // clears it. Each object has its own set of keys, so a nested object may repeat a name of the
    // outer one.
    struct Container {
        bool isObject = false;
        bool expectsKey = false;
        QSet<QString> keys;
    };

    void structure(char c) {
        switch (c) {
            case '{': containers_.push_back({true, true, {}}); break;
            case '[': containers_.push_back({false, false, {}}); break;
            case '}':
            case ']':
                // Either bracket closes the innermost container, and a surplus one is ignored: the
                // text may be one that Qt refused.
                if (!containers_.empty()) containers_.pop_back();
                break;
            case ',':
                if (!containers_.empty() && containers_.back().isObject) containers_.back().expectsKey = true;
                break;
            case ':':
                if (!containers_.empty()) containers_.back().expectsKey = false;
                break;
            default: break;
        }
    }

    // Reads the string starting at pos_ (its opening quote) and moves past it.
    std::optional<JsonProblem> string() {
        const qsizetype start = pos_++;
        const bool isKey = !containers_.empty() && containers_.back().isObject && containers_.back().expectsKey;
        QString text;
        qsizetype runStart = pos_;
        // Text is collected for keys alone, as values are not compared. The plain bytes between
        // two escapes are decoded as one run, so no UTF-8 sequence is cut in the middle.
        const auto flushRun = [&] {
            if (isKey) text += platform::fromUtf8Exactly(bytes_.sliced(runStart, pos_ - runStart));
        };
        while (pos_ < bytes_.size()) {
            // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be
            // negative and pass for control characters below.
            const auto c = static_cast<unsigned char>(bytes_[pos_]);
            if (c == '"') {
                flushRun();
                ++pos_;
                return isKey ? key(text, start) : std::nullopt;
            }
            if (c < 0x20) {
                return at(QStringLiteral("a raw control character (0x%1) inside a string").arg(c, 2, 16, QLatin1Char('0')),
                          pos_);
            }
            if (c != '\\') {
                ++pos_;
                continue;
            }
            flushRun();
            const std::optional<char16_t> unit = escape();
            if (!unit) return escapeProblem_;
            if (isKey) text += QChar(*unit);
            runStart = pos_;
        }
        // The text ended before a closing quote; QJsonDocument reports that itself.
        return std::nullopt;
    }

    // Reads the escape at pos_ and moves past it; the UTF-16 unit it stands
    // for (a surrogate pair adds its high half here and its low half next).
    std::optional<char16_t> escape() {
        const qsizetype start = pos_;
        // A backslash as the last byte gives '\0', which falls to the default case and is reported
        // with no character after it.
        const char kind = pos_ + 1 < bytes_.size() ? bytes_[pos_ + 1] : '\0';
        pos_ += 2;
        switch (kind) {
            case '"': return u'"';
            case '\\': return u'\\';
            case '/': return u'/';
            case 'b': return u'\b';
            case 'f': return u'\f';
            case 'n': return u'\n';
            case 'r': return u'\r';
            case 't': return u'\t';
            case 'u': break;
            default:
                escapeProblem_ = at(QStringLiteral("an unknown escape \"\\%1\" inside a string")
                                        .arg(platform::fromUtf8Exactly(bytes_.sliced(start + 1, kind ? 1 : 0))),
                                    start);
                return std::nullopt;
        }
        const std::optional<char16_t> unit = hexUnit(pos_);
        if (!unit) {
            escapeProblem_ = at(QStringLiteral("an unknown escape inside a string"), start);
            return std::nullopt;
        }
        pos_ += 4;
        const bool high = QChar::isHighSurrogate(*unit);
        const bool low = QChar::isLowSurrogate(*unit);
        const bool pairedAfter = high && bytes_.sliced(pos_).startsWith("\\u") && hexUnit(pos_ + 2) &&
                                 QChar::isLowSurrogate(*hexUnit(pos_ + 2));
        const bool pairedBefore = low && pairedHigh_ == start;
        if ((high && !pairedAfter) || (low && !pairedBefore)) {
            escapeProblem_ = at(QStringLiteral("an unpaired surrogate escape inside a string"), start);
            return std::nullopt;
        }
        if (high) pairedHigh_ = pos_;
        return unit;
    }

    std::optional<char16_t> hexUnit(qsizetype from) const {
        if (from + 4 > bytes_.size()) return std::nullopt;
        char16_t unit = 0;
        for (qsizetype i = from; i < from + 4; ++i) {
            const int value = hexValue(bytes_[i]);
            if (value < 0) return std::nullopt;
            unit = static_cast<char16_t>(unit * 16 + value);
        }
        return unit;
    }

    std::optional<JsonProblem> key(const QString& text, qsizetype start) {
        Container& object = containers_.back();
        if (object.keys.contains(text)) {
            return at(QStringLiteral("the key \"%1\" given twice in one object").arg(text), start);
        }
        object.keys.insert(text);
        return std::nullopt;
    }

    std::optional<JsonProblem> number() {
        // Takes the longest run of characters a number may hold, then wants the grammar to match
        // all of it. For 01 the match is just "0", one character of two, so it is refused; "1."
        // fails the same way, and .5 does not match at all, which gives length 0.
        const qsizetype start = pos_;
        while (pos_ < bytes_.size() && QByteArrayView("+-.eE0123456789").contains(bytes_[pos_])) ++pos_;
        static const QRegularExpression grammar(QStringLiteral(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)"));
        const QString token = QString::fromLatin1(bytes_.sliced(start, pos_ - start));
        if (grammar.match(token, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                .capturedLength() == token.size()) {
            return std::nullopt;
        }
        return at(QStringLiteral("the number \"%1\", which JSON does not allow").arg(token), start);
    }

    QByteArrayView bytes_;
    qsizetype pos_ = 0;
    std::vector<Container> containers_;
    qsizetype pairedHigh_ = -1;  // where the low half of the last high surrogate starts
    // Set before each empty return of escape(), whose own result has no room for the reason;
    // string() passes it on.
    JsonProblem escapeProblem_;
};

}  // namespace

std::optional<JsonProblem> strictJsonProblem(QByteArrayView bytes) { return Scanner(bytes).run(); }
