// Counting the bytes that decoding replaced, against texts whose invalid
// bytes are known.
#include "platform/exact_utf8.h"

#include <gtest/gtest.h>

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

}  // namespace
