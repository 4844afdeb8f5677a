#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/engine/state_stack.h"

namespace {

std::vector<std::string> namesBottomFirst(const state_stack_node* top) {
    std::vector<std::string> names;
    for (; top != nullptr; top = top->below) names.insert(names.begin(), top->name);
    return names;
}

std::string written(const state_stack_node* top) {
    char* text = state_stack_to_string(top);
    std::string result = text;
    delete[] text;
    return result;
}

struct ReadCase {
    const char* name;
    std::string line_state;
    std::vector<std::string> names;
    std::string writtenBack;
};

class LineStateStrings : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineStateStrings, ReadAndWriteBack) {
    const ReadCase& c = GetParam();
    state_stack_node* stack = state_stack_from_string(c.line_state.c_str());
    EXPECT_EQ(namesBottomFirst(stack), c.names);
    EXPECT_EQ(state_stack_depth(stack), c.names.size());
    EXPECT_EQ(written(stack), c.writtenBack);
    for (const state_stack_node* node = stack; node != nullptr; node = node->below) {
        EXPECT_EQ(node->state_index, state_unresolved);
        EXPECT_TRUE(node->owns_name);
    }
    state_stack_free(stack);
}

const std::string longName(1030, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, LineStateStrings,
    ::testing::Values(ReadCase{"EmptyIsTheEmptyStack", "", {}, ""},
                      ReadCase{"OneState", "root", {"root"}, "root"},
                      ReadCase{"TopIsLast", "root:comment", {"root", "comment"}, "root:comment"},
                      ReadCase{"TrailingColonStaysInTheName", "root:", {"root:"}, "root:"},
                      ReadCase{"EmptyMiddleName", "root::comment", {"root", "", "comment"}, "root::comment"},
                      ReadCase{"DottedNamesKept", "root:tag.div:string.\"", {"root", "tag.div", "string.\""},
                               "root:tag.div:string.\""},
                      // Only the first 1024 bytes are read: the last name is cut.
                      ReadCase{"ReadsAtMost1024Bytes", "root:" + longName, {"root", std::string(1019, 'x')},
                               "root:" + std::string(1019, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StateStack, NamesContributeAtMost1024BytesWhenWritten) {
    state_stack_node* stack = state_stack_push(nullptr, 0, "root", false);
    stack = state_stack_push(stack, state_unresolved, state_name_copy(longName.data(), longName.size()), true);
    EXPECT_EQ(written(stack), "root:" + std::string(1024, 'x'));
    state_stack_free(stack);
}

TEST(StateStack, NameWithColonSplitsWhenReadBack) {
    state_stack_node* stack = state_stack_push(nullptr, 0, "root", false);
    stack = state_stack_push(stack, state_unresolved, "raw.a:b", false);
    char* text = state_stack_to_string(stack);
    state_stack_node* back = state_stack_from_string(text);
    EXPECT_EQ(namesBottomFirst(back), (std::vector<std::string>{"root", "raw.a", "b"}));
    delete[] text;
    state_stack_free(back);
    state_stack_free(stack);
}

TEST(StateStack, PushPopSwitch) {
    static tokenizer_state states[] = {{"root", nullptr, 0}};
    tokenizer_grammar grammar{states, 1, {}};
    state_stack_node* stack = state_stack_initial(&grammar);
    EXPECT_EQ(state_stack_depth(stack), 1u);
    EXPECT_EQ(stack->state_index, 0u);
    EXPECT_FALSE(stack->owns_name);
    stack = state_stack_push(stack, state_unresolved, state_name_copy("a", 1), true);
    stack = state_stack_switch(stack, state_unresolved, state_name_copy("b", 1), true);
    EXPECT_EQ(written(stack), "root:b");
    stack = state_stack_pop(stack);
    EXPECT_EQ(written(stack), "root");
    stack = state_stack_pop(stack);
    EXPECT_EQ(stack, nullptr);
    EXPECT_EQ(written(stack), "");
}

struct FindCase {
    const char* name;
    const char* stateName;
    uint32_t index;
};

class FindState : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindState, ExactNameThenPartBeforeTheFirstDot) {
    static tokenizer_state states[] = {{"root", nullptr, 0}, {"string", nullptr, 0}, {"tag", nullptr, 0},
                                       {"tag.special", nullptr, 0}};
    EXPECT_EQ(grammar_find_state(states, 4, GetParam().stateName), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindState,
                         ::testing::Values(FindCase{"Exact", "tag", 2}, FindCase{"StringWithQuote", "string.\"", 1},
                                           FindCase{"TagWithParts", "tag.script.text/javascript", 2},
                                           FindCase{"ExactDottedWins", "tag.special", 3},
                                           FindCase{"RootWithEmptyPart", "root.", 0},
                                           FindCase{"Unknown", "nosuch", state_not_found},
                                           FindCase{"UnknownWithParts", "nosuch.x", state_not_found},
                                           FindCase{"Empty", "", state_not_found},
                                           FindCase{"PrefixIsNotAName", "ro", state_not_found}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateStack, DotFoundOnlyWithinTheFirst256Bytes) {
    static tokenizer_state states[] = {{"root", nullptr, 0}, {"x", nullptr, 0}};
    const std::string far = std::string(256, 'x') + ".a";
    EXPECT_EQ(grammar_find_state(states, 2, far.c_str()), state_not_found);
    const std::string near = "x." + std::string(300, 'a');
    EXPECT_EQ(grammar_find_state(states, 2, near.c_str()), 1u);
}

struct PartCase {
    const char* name;
    const char* stateName;
    uint32_t k;
    const char* part;
};

class NameParts : public ::testing::TestWithParam<PartCase> {};

TEST_P(NameParts, SplitAtDots) {
    state_stack_node node{0, const_cast<char*>(GetParam().stateName), nullptr, false};
    char* part = state_name_part(&node, GetParam().k);
    EXPECT_STREQ(part, GetParam().part);
    delete[] part;
}

INSTANTIATE_TEST_SUITE_P(Cases, NameParts,
                         ::testing::Values(PartCase{"SecondPiece", "tag.div", 1, "div"},
                                           PartCase{"BeyondTheLast", "tag.div", 2, ""},
                                           PartCase{"FinalDotStays", "tag.", 0, "tag."},
                                           PartCase{"NothingAfterFinalDot", "comment.", 1, ""},
                                           PartCase{"EmptyPieceInside", "a..b", 1, ""},
                                           PartCase{"ThirdPiece", "a..b", 2, "b"},
                                           PartCase{"EmptyName", "", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
