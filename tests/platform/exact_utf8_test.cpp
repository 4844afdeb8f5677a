// Counting the bytes that decoding replaced, against texts whose invalid
// bytes are known; decoding a text in parts.
#include "platform/exact_utf8.h"
#include "platform/text_in_parts.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

struct ReplacedCase {
    const char* name;
    QByteArray bytes;
    qsizetype replaced;
};

class BytesReplaced : public ::testing::TestWithParam<ReplacedCase> {};

TEST_P(BytesReplaced, CountsOnlyWhatWasNotUtf8) {
    const QByteArray& bytes = GetParam().bytes;
    EXPECT_EQ(platform::bytesReplacedInDecoding(bytes, platform::fromUtf8Exactly(bytes)), GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BytesReplaced,
    ::testing::Values(ReplacedCase{"ValidTextHasNone", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xED\x95\x9C", 0},
                      ReplacedCase{"AWrittenReplacementCharacterIsNoReplacement", "a \xEF\xBF\xBD b", 0},
                      ReplacedCase{"ALatinOneByte", "caf\xE9", 1},
                      ReplacedCase{"BytesThatNeverStartACharacter", "\xFF\xFE x \xC0\x80", 4},
                      ReplacedCase{"WrittenAndMadeReplacementsTogether", "\xEF\xBF\xBD\xFF\xEF\xBF\xBD", 1},
                      ReplacedCase{"ACharacterCutOffAtTheEnd", "ok \xE2\x82", 2},
                      ReplacedCase{"ALeadingByteOrderMarkIsText", "\xEF\xBB\xBF\xFF", 1},
                      ReplacedCase{"AnEncodedSurrogate", "\xED\xA0\x80", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A text decoded as its parts arrive is the text decoded at once, wherever
// the parts are cut: inside a character, a byte order mark, an invalid run.
TEST(TextInParts, IsTheTextDecodedAtOnceWhereverThePartsAreCut) {
    const QByteArray texts[] = {
        "caf\xC3\xA9 \xF0\x9F\x98\x80 \xED\x95\x9C\xED\x95\x9C\xED\x95\x9C end",
        "\xEF\xBB\xBF" "begins with a mark, \xEF\xBB\xBF and one inside",
        "\xEF\xBF\xBD written, \xFF\xFE made, \xC0\x80 overlong, \xED\xA0\x80 surrogate",
        "cut short \xF0\x9F\x98",
        "\xF0\x9F" "\xE2\x82\xAC" "\xE2" "x\x80\x80" "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
        // No ASCII byte at all: Hangul, a two-byte letter, emoji.
        "\xED\x95\x9C\xEA\xB8\x80\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xED\x95\x9C",
        // Invalid bytes beside characters, with no ASCII byte to cut at.
        "\xED\x95\x9C\xFF\xED\x95\xF0\x9F\x98\xC3\xC3\xA9\xF8\x88\x80\x80\x80\xED\x95\x9C",
        // A run of continuation bytes with no lead, after a character and alone.
        "\xE2\x82\xAC\x80\x80\x80\x80\x80\x80\x80\xBF\xBF\xED\x95\x9C\x80",
    };
    for (const QByteArray& bytes : texts) {
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        const QString whole = platform::fromUtf8Exactly(bytes);
        const qsizetype replaced = platform::bytesReplacedInDecoding(bytes, whole);
        const auto decodeInParts = [&](const std::vector<qsizetype>& cuts) {
            platform::TextInParts parts(platform::TextInParts::Encoding::Utf8);
            qsizetype from = 0;
            for (const qsizetype cut : cuts) {
                parts.append(QByteArrayView(bytes).sliced(from, cut - from));
                from = cut;
            }
            parts.append(QByteArrayView(bytes).sliced(from));
            const QString text = parts.take();
            EXPECT_EQ(text, whole);
            EXPECT_EQ(parts.replacedBytes(), replaced);
        };
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            decodeInParts({cut});
        }
        std::vector<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < bytes.size(); ++cut) everyByte.push_back(cut);
        decodeInParts(everyByte);
    }
}

// A text with no ASCII byte is decoded as it comes, not held whole until
// its end: at most the start of one character waits for the next part.
TEST(TextInParts, HoldsBackAtMostACharacterOfATextWithoutAscii) {
    const QByteArray hangul = QString(3000, QChar(0xD55C)).toUtf8();
    const QByteArray stray(3000, '\x80');
    for (const QByteArray& bytes : {hangul, stray}) {
        platform::TextInParts parts(platform::TextInParts::Encoding::Utf8);
        // Parts of 1000 bytes: each ends inside a three-byte character.
        for (qsizetype from = 0; from < bytes.size(); from += 1000) {
            parts.append(QByteArrayView(bytes).sliced(from, std::min<qsizetype>(1000, bytes.size() - from)));
            EXPECT_LE(parts.heldBytes(), 3) << "after byte " << from;
        }
        EXPECT_EQ(parts.take(), platform::fromUtf8Exactly(bytes));
    }
}

TEST(TextInParts, LatinOneIsDecodedByteForByte) {
    platform::TextInParts parts(platform::TextInParts::Encoding::Latin1);
    parts.append("caf\xE9 ");
    parts.append("\xFF");
    EXPECT_EQ(parts.take(), QString::fromLatin1("caf\xE9 \xFF"));
    EXPECT_EQ(parts.replacedBytes(), 0);
}

}  // namespace
