// The editor's language table registers every generated grammar under the
// display name its own table carries, and in the same order.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "highlight/grammars/grammar_catalog.h"
#include "highlight/lexer/lexer_statics.h"

namespace {

TEST(GrammarRegistration, EachDisplayNameServesItsOwnGrammar) {
    const auto table = language_table();
    ASSERT_FALSE(table.empty());
    EXPECT_STREQ(table[0].display_name, "Plain Text");
    const auto languages = table.subspan(1);
    ASSERT_EQ(languages.size(), grammar_catalog().size());
    for (size_t i = 0; i < languages.size(); ++i) {
        const grammar_catalog_entry& generated = grammar_catalog()[i];
        EXPECT_STREQ(languages[i].display_name, generated.display_name) << "entry " << i + 1;
        EXPECT_EQ(languages[i].builder, generated.build) << languages[i].display_name;
    }
}

}  // namespace
