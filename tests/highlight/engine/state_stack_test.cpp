/*
 * Exercises the linked stack of state names that carries the tokenizer from one line to the next,
 * together with the lookup of a state by name and the splitting of names at dots. Small helpers
 * turn a stack into a vector or a std::string, so that expectations speak of contents and not of
 * nodes. The first tests fix the plain path: a colon-separated string is read into nodes and
 * written back, with limits on the bytes taken. The last two compare shortcuts, which carry a
 * stack over or write only its new part, with that plain path. Ownership matters throughout: a
 * node pushed with true owns its copied name, one pushed with false borrows it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/engine/state_stack.h"

namespace {

// The links lead from the top down, so each name is inserted at the front: "comment" over "root"
// gives {"comment"}, then {"root", "comment"}. That is the order of the string form; a null stack
// gives an empty vector.
std::vector<std::string> namesBottomFirst(const state_stack_node* top) {
    std::vector<std::string> names;
    for (; top != nullptr; top = top->below) names.insert(names.begin(), top->name);
    return names;
}

// The returned array belongs to the caller, so it is copied before delete[]. A null stack is valid
// here and gives an empty string.
std::string written(const state_stack_node* top) {
    char* text = state_stack_to_string(top);
    std::string result = text;
    delete[] text;
    return result;
}

// The names are listed bottom first. The written string equals the input except where reading cut
// the last name.
struct ReadCase {
    const char* name;
    std::string line_state;
    std::vector<std::string> names;
    std::string writtenBack;
};

class LineStateStrings : public ::testing::TestWithParam<ReadCase> {};

// Reading sees only the string and no grammar, so every node must come out with state_unresolved
// and with its own copy of its name.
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

// Longer than the 1024-byte limits on reading and on writing, so both cut it.
const std::string longName(1030, 'x');

// A colon separates only when something follows it: "root:" is one name, while "root::comment" has
// an empty one in the middle. In the long case "root:" takes 5 of the 1024 bytes, which leaves
// 1019 for the last name.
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

// On writing the limit applies to each name, not to the whole string: the result has 5 + 1024 =
// 1029 bytes, more than a later read would take.
TEST(StateStack, NamesContributeAtMost1024BytesWhenWritten) {
    state_stack_node* stack = state_stack_push(nullptr, 0, "root", false);
    stack = state_stack_push(stack, state_unresolved, state_name_copy(longName.data(), longName.size()), true);
    EXPECT_EQ(written(stack), "root:" + std::string(1024, 'x'));
    state_stack_free(stack);
}

// Names are written without escaping, so "root:raw.a:b" no longer tells a colon inside a name from
// a separator, and two nodes come back as three.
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
    // The first node borrows the grammar's name for state 0, hence a known index and no ownership.
    state_stack_node* stack = state_stack_initial(&grammar);
    EXPECT_EQ(state_stack_depth(stack), 1u);
    EXPECT_EQ(stack->state_index, 0u);
    EXPECT_FALSE(stack->owns_name);
    stack = state_stack_push(stack, state_unresolved, state_name_copy("a", 1), true);
    // Replaces the top and leaves the depth at two, so the "a" pushed before is gone and one pop
    // leads back to "root".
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

// An exact match wins over the shortened name: "tag.special" gives 3 although "tag" is also a
// state. Otherwise the name is cut at its first dot, so "tag.script.text/javascript" is looked up
// as "tag". Either way the whole name must be equal; "ro" doesn't find "root".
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
    // The dot is at index 1, well inside the window, so the 302 bytes of the whole name don't
    // matter.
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

// The node lives on the test's own stack and borrows the literal, so only the returned piece is
// released. A piece that doesn't exist is an empty string, not null, and is still an array to
// delete.
TEST_P(NameParts, SplitAtDots) {
    state_stack_node node{0, const_cast<char*>(GetParam().stateName), nullptr, false};
    char* part = state_name_part(&node, GetParam().k);
    EXPECT_STREQ(part, GetParam().part);
    delete[] part;
}

// Pieces count from 0. A final dot doesn't split: "tag." is a single piece that keeps its dot,
// whereas the dots of "a..b" give "a", "" and "b".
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

namespace {

// The last name becomes the top. Each node owns a copy, so the stack may outlive the vector it was
// made from.
state_stack_node* stackOf(const std::vector<std::string>& names) {
    state_stack_node* top = nullptr;
    for (const std::string& name : names) top = state_stack_push(top, 0, state_name_copy(name.data(), name.size()), true);
    return top;
}

// A stack of `count` names of `width` bytes under a top name, sized so that
// the 1024 bytes read end at every place near the top name's start.
std::vector<std::vector<std::string>> stacksAroundTheCut() {
    std::vector<std::vector<std::string>> stacks;
    // With width 7 and shift 0, one byte and 127 names of 7 bytes with their colons make 1017
    // bytes. After one more colon the top name starts at byte 1018, so "tag.div" is read as
    // "tag.di".
    for (size_t width : {1, 7, 8, 30}) {
        // Each shift lengthens the bottom name by one byte and so moves everything above it one
        // byte towards the cut.
        for (size_t shift = 0; shift < 12; ++shift) {
            std::vector<std::string> names(1, std::string(1 + shift, 'r'));
            while (names.size() * (width + 1) < 1024 - width) names.push_back(std::string(width, 'a' + names.size() % 26));
            for (const char* top : {"tag.div", "", "x", "comment"}) {
                names.push_back(top);
                stacks.push_back(names);
                names.pop_back();
            }
            names.push_back("");  // an empty name just below the cut
            names.push_back("inner");
            stacks.push_back(names);
        }
    }
    // Names whose text reads back differently: one holding a colon, one over the limit by itself,
    // an empty top, which turns into a final colon, and a lone empty name.
    stacks.push_back({"root", "a:b", "c"});
    stacks.push_back({"root", std::string(1100, 'n')});
    stacks.push_back({"root", ""});
    stacks.push_back({""});
    return stacks;
}

// Carrying a stack to the next line without its string must give exactly
// the stack that reading the string back gives, cut names and all.
TEST(StateStack, ReadBackWithoutTheStringGivesWhatReadingTheStringGives) {
    // Counts the stacks carried over, because a shortcut that always declined would pass every
    // comparison below.
    int reused = 0;
    for (const auto& names : stacksAroundTheCut()) {
        state_stack_node* stack = stackOf(names);
        // The reference is read first, since the next call may take the stack over. On success
        // only the result is freed; on null the stack still belongs to the caller.
        state_stack_node* read = state_stack_from_string(written(stack).c_str());
        state_stack_node* carried = state_stack_as_read_back(stack);
        if (carried == nullptr) {
            state_stack_free(stack);  // the caller reads the string instead
        } else {
            ++reused;
            EXPECT_EQ(namesBottomFirst(carried), namesBottomFirst(read)) << written(read);
            EXPECT_EQ(written(carried), written(read));
            EXPECT_EQ(state_stack_reads_back_same(carried), state_stack_reads_back_same(read));
            state_stack_free(carried);
        }
        state_stack_free(read);
    }
    // There are 244 stacks: 4 widths times 12 shifts times 5 tops, and 4 special ones.
    EXPECT_GT(reused, 150);  // most stacks are carried, not read
}

// Writing only what a line pushed onto the string stored for its start gives
// the whole string, whatever the line popped first.
TEST(StateStack, WritingOnlyTheNewNodesGivesTheWholeString) {
    for (const auto& names : stacksAroundTheCut()) {
        state_stack_node* start = stackOf(names);
        // The tail carries many of the long strings past the 1024 bytes read. It also gives the
        // lone empty name something to read, so that the top node used below isn't null.
        const std::string stored = written(start) + ":ignored:beyond:the:read";
        state_stack_node* read = state_stack_from_string(stored.c_str());
        state_stack_free(start);
        // Taken before anything is pushed, so it separates the nodes that the stored string
        // already covers from those added later.
        const uint64_t since = read->serial;
        for (size_t pops = 0; pops < 4; ++pops) {
            state_stack_node* base = read;
            // Steps down without freeing and stops at the bottom node, so shallow stacks repeat
            // the same base.
            for (size_t i = 0; i < pops && base->below != nullptr; ++i) base = base->below;
            // Pushed above a node the line kept; the popped nodes stay owned by `read`.
            state_stack_node* end = state_stack_push(base, 0, "pushed.$1", false);
            end = state_stack_push(end, 0, "", false);
            // Old contents must be replaced, not appended to.
            std::string out = "stale";
            state_stack_write_since(end, since, stored, out);
            std::string whole;
            state_stack_write(end, whole);
            EXPECT_EQ(out, whole);
            // Only the two pushed nodes are released, the lower one first while it can still be
            // reached. Freeing the whole chain would also take the nodes that `read` owns and the
            // next round needs.
            delete end->below;
            delete end;
        }
        state_stack_free(read);
    }
}

}  // namespace
