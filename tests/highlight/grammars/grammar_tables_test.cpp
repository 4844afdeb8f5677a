// The generated builders hold exactly the checked tables: every state, rule,
// action and case in order, every string byte for byte, every pattern
// compiled, and word lists that accept their words and nothing else.
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <cstring>
#include <map>
#include <gtest/gtest.h>
#include <string>

#include "highlight/engine/grammar_model.h"
#include "highlight/engine/pattern_rewrite.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/grammars/grammar_builders.h"
#include "highlight/grammars/grammar_catalog.h"
#include "tests/highlight/grammars/grammar_data.h"

namespace {

// The setup runs once, before the first test of the suite, so the tests can build grammars and
// match with their regexes straight away.
class GrammarTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

std::string text(const QJsonValue& value) { return value.toString().toStdString(); }

// A JSON string or null against a record's string or null.
void expect_same_string(const QJsonValue& expected, const char* actual, const std::string& where) {
    // A null and an empty string are kept apart. A key missing from the table reads as Undefined,
    // not null, so it would demand an empty string from the record; a table has to spell out null
    // to say that there is none.
    if (expected.isNull()) {
        EXPECT_EQ(actual, nullptr) << where;
    } else {
        ASSERT_NE(actual, nullptr) << where;
        EXPECT_EQ(std::string(actual), text(expected)) << where;
    }
}

// Tries one match from offset 0 and holds if the overall match ends at the last byte. A match that
// stops early does not count: on "iff", a match of "if" ends at 2, not 3. The end is read before
// the result is freed.
bool matches_whole(const regex_handle* regex, const std::string& subject) {
    match_result* result = regex_match_at(regex, subject.data(), subject.size(), 0);
    if (result == nullptr) return false;
    const bool whole = result->end[0] == static_cast<int64_t>(subject.size());
    match_result_free(result);
    return whole;
}

// Accepts each word, whatever the third argument, and rejects the near
// misses that are not words of the list themselves.
void expect_word_list(case_predicate predicate, const regex_handle* alternation, const QJsonArray& words,
                      const std::string& where) {
    // The words are compared as UTF-8 bytes, the form the predicate gets them in, and duplicates
    // in the list collapse.
    QSet<QByteArray> set;
    for (const QJsonValue& word : words) set.insert(word.toString().toUtf8());
    auto accepts = [&](const QByteArray& s) { return predicate(s.constData(), size_t(s.size()), false); };
    for (const QByteArray& word : set) {
        EXPECT_TRUE(predicate(word.constData(), size_t(word.size()), false)) << where << " rejects " << word.data();
        EXPECT_TRUE(predicate(word.constData(), size_t(word.size()), true)) << where << " rejects " << word.data();
        EXPECT_TRUE(matches_whole(alternation, word.toStdString())) << where << " alternation misses " << word.data();
        // Flipping bit 0x20 changes the case of an ASCII letter, so "if" gives "If" and "iF". Any
        // other byte just becomes a different one. In a word of one byte both flips hit the same
        // byte.
        QByteArray flipped_first = word, flipped_last = word;
        flipped_first[0] = char(flipped_first[0] ^ 0x20);
        flipped_last[flipped_last.size() - 1] = char(flipped_last[flipped_last.size() - 1] ^ 0x20);
        for (const QByteArray& miss : {word + "x", word + " ", word.left(word.size() - 1), "_" + word,
                                       flipped_first, flipped_last}) {
            // A near miss can be a word in its own right: with "in" and "int" both listed, cutting
            // the last byte of "int" gives "in". The set therefore gives the expected answer,
            // rather than a fixed false.
            EXPECT_EQ(accepts(miss), set.contains(miss)) << where << " on '" << miss.data() << "'";
        }
    }
    EXPECT_EQ(accepts(QByteArray()), set.contains(QByteArray())) << where << " on the empty text";
}

// Identical pattern texts may share one compiled handle; different texts never do.
class HandleOwners {
public:
    // The first sighting of a handle stores a copy of its text. On a later one emplace leaves that
    // entry alone and returns it, so the new text is compared with the first.
    void expect_one_text(const regex_handle* handle, const char* text, const std::string& where) {
        auto [it, fresh] = texts_.emplace(handle, text);
        if (!fresh) {
            EXPECT_EQ(it->second, text) << where << ": one handle compiled from two patterns";
        }
    }

private:
    // Keyed by address, which works because the built grammars keep their handles: a freed
    // handle's address could come back with another pattern.
    std::map<const regex_handle*, std::string> texts_;
};

// Walks one grammar's records and its JSON side by side. A rule leads to its action, an action to
// its groups and cases, and a case back to an action, while the where string grows into a path
// such as "root rule 3 case 2 next". An ASSERT that fails leaves just the helper it stands in, so
// the caller goes on with the next record.
class TableComparer {
public:
    TableComparer(const QJsonObject& tables, HandleOwners& owners) : tables_(tables), owners_(owners) {}

    void rule(const QJsonObject& expected, const tokenizer_rule& actual, const std::string& where) {
        ASSERT_NE(actual.source, nullptr) << where;
        // A null written means that source already is the pattern as the table has it, so both
        // checks below then compare the same text.
        const char* written = actual.written != nullptr ? actual.written : actual.source;
        EXPECT_EQ(std::string(written), text(expected["pattern"])) << where;
        // What is compiled is the pattern's linear form.
        EXPECT_EQ(std::string(actual.source), linear_pattern(text(expected["pattern"]))) << where;
        // Charged scans: a run of any character after its opening, else a
        // possessive run after literals, measured from where they end.
        std::string opening = uncounted_scan_opening(actual.source);
        std::string atom;
        // The possessive run is looked for only when the first reading found no opening. The call
        // needs atom, but its value is not compared.
        const bool run = opening.empty() && leading_possessive_run(actual.source, opening, atom);
        // A null scan_opening stands for no opening and is compared as an empty string, since a
        // std::string must not be built from null.
        EXPECT_EQ(std::string(actual.scan_opening != nullptr ? actual.scan_opening : ""), opening) << where;
        // Only the presence of scan_run is checked, not what it holds.
        EXPECT_EQ(actual.scan_run != nullptr, run) << where;
        ASSERT_NE(actual.regex, nullptr) << where;
        // The handle is paired with the linear form, the text that was compiled, so two written
        // patterns with the same linear form may share it.
        owners_.expect_one_text(actual.regex, actual.source, where);
        action(expected["action"].toObject(), actual.action, where);
    }

    // Calls itself for each group and, through one_case, for each case, and ends at actions that
    // have neither.
    void action(const QJsonObject& expected, const tokenizer_action& actual, const std::string& where) {
        expect_same_string(expected["token"], actual.token, where + " token");
        expect_same_string(expected["next"], actual.next, where + " next");
        expect_same_string(expected["switch_to"], actual.switch_to, where + " switch_to");
        EXPECT_EQ(actual.token_needs_substitution, expected["token_needs_substitution"].toBool() ? 1 : 0) << where;
        const QJsonArray groups = expected["group_actions"].toArray();
        // The counts must agree before the loop, which indexes the JSON array and the record's
        // array with the same i. The same holds for the cases below.
        ASSERT_EQ(actual.group_count, uint32_t(groups.size())) << where;
        for (uint32_t i = 0; i < actual.group_count; ++i) {
            action(groups[i].toObject(), actual.group_actions[i], where + " group " + std::to_string(i + 1));
        }
        const QJsonArray cases = expected["cases"].toArray();
        ASSERT_EQ(actual.case_count, uint32_t(cases.size())) << where;
        for (uint32_t i = 0; i < actual.case_count; ++i) {
            one_case(cases[i].toObject(), actual.cases[i], where + " case " + std::to_string(i + 1));
        }
    }

private:
    void one_case(const QJsonObject& expected, const tokenizer_case& actual, const std::string& where) {
        EXPECT_EQ(actual.selector, expected["selector"].toInt()) << where;
        EXPECT_EQ(actual.negate, expected["negate"].toBool() ? 1u : 0u) << where;
        EXPECT_EQ(actual.regex_needs_substitution, expected["pattern_needs_substitution"].toBool() ? 1 : 0) << where;
        ASSERT_NE(actual.regex, nullptr) << where << ": every case pattern is compiled";
        ASSERT_NE(actual.regex_source, nullptr) << where;
        owners_.expect_one_text(actual.regex, actual.regex_source, where);
        // The kind decides which predicate the record must carry: none for a pattern, a shared
        // function for always and end_of_line, and a function of its own for a word list.
        const std::string kind = text(expected["kind"]);
        if (kind == "pattern") {
            EXPECT_EQ(actual.predicate, nullptr) << where;
            EXPECT_EQ(std::string(actual.regex_source), text(expected["pattern"])) << where;
        } else if (kind == "always") {
            EXPECT_EQ(actual.predicate, &case_always) << where;
            // This pattern matches the empty string at the start, so it holds on any text, just as
            // the case should.
            EXPECT_STREQ(actual.regex_source, "^(?:)") << where;
        } else if (kind == "end_of_line") {
            EXPECT_EQ(actual.predicate, &case_end_of_line) << where;
        } else {
            // A kind that is none of the four fails here and ends the check of this case.
            ASSERT_EQ(kind, "word_list") << where;
            ASSERT_NE(actual.predicate, nullptr) << where;
            const QString list = expected["word_list"].toString();
            const QJsonArray words = tables_["word_lists"].toObject()[list].toArray();
            // A list is checked in full once, wherever it is first used.
            if (!checked_lists_.contains(list)) {
                // Later cases that use the same list need only have a predicate; their action is
                // still compared below.
                checked_lists_.insert(list);
                expect_word_list(actual.predicate, actual.regex, words, where + " list " + list.toStdString());
            }
        }
        action(expected["action"].toObject(), actual.action, where);
    }

    QJsonObject tables_;
    // Held by reference and shared between comparers, so the owner must outlive them.
    HandleOwners& owners_;
    // Names of the lists already checked in this grammar. Each grammar gets a new comparer, so a
    // list name that two grammars share is checked in both.
    QSet<QString> checked_lists_;
};

TEST_F(GrammarTables, CatalogServesEveryLanguageOnceWithItsOwnTable) {
    const std::vector<grammar_data> all = load_all_grammar_data();
    EXPECT_EQ(all.size(), 47u);
    EXPECT_EQ(grammar_catalog().size(), 47u);
    // Two files served by one builder would leave fewer than 47 addresses in this set.
    QSet<const void*> builders;
    for (const grammar_data& data : all) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString() << " has no builder in the catalog";
        builders.insert(reinterpret_cast<const void*>(data.entry->build));
    }
    EXPECT_EQ(builders.size(), 47);
    // Spot checks of the names the editor's language table uses.
    EXPECT_EQ(grammar_catalog().front().build, &build_apex_grammar);
    EXPECT_STREQ(grammar_catalog().front().display_name, "Apex");
    EXPECT_EQ(grammar_catalog().back().build, &build_yaml_grammar);
    EXPECT_STREQ(grammar_catalog()[5].display_name, "C++");
    // The catalog's order counts here: Apex has to come first, C++ sixth and YAML last.
    EXPECT_EQ(grammar_catalog()[5].build, &build_cpp_grammar);
}

TEST_F(GrammarTables, EveryBuilderBuildsOnceAndReturnsTheSameGrammarAfter) {
    for (const grammar_catalog_entry& entry : grammar_catalog()) {
        const tokenizer_grammar* first = entry.build();
        ASSERT_NE(first, nullptr) << entry.display_name;
        // Saved before the second call. If both calls return the same object, a rebuild in place
        // would change first->states as well, and comparing the two afterwards would show nothing.
        const tokenizer_state* states = first->states;
        // A grammar whose first state has no rules offers no handle to compare, so null skips that
        // check.
        const regex_handle* first_regex = first->state_count > 0 && first->states[0].rule_count > 0
                                              ? first->states[0].rules[0].regex
                                              : nullptr;
        const tokenizer_grammar* second = entry.build();
        EXPECT_EQ(second, first) << entry.display_name;
        EXPECT_EQ(second->states, states) << entry.display_name;
        if (first_regex != nullptr) {
            EXPECT_EQ(second->states[0].rules[0].regex, first_regex) << entry.display_name;
        }
    }
}

TEST_F(GrammarTables, EveryGrammarHoldsItsTableExactly) {
    // Lives outside the loop, so a handle shared between two grammars must also have one text.
    HandleOwners owners;
    for (const grammar_data& data : load_all_grammar_data()) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString();
        SCOPED_TRACE(data.file.toStdString());
        const tokenizer_grammar* grammar = data.entry->build();
        const QJsonArray states = data.tables["states"].toArray();
        ASSERT_EQ(grammar->state_count, uint32_t(states.size()));
        EXPECT_STREQ(grammar->states[0].name, "root");
        // Made anew for each grammar, because word lists are looked up by name in that grammar's
        // own tables.
        TableComparer compare(data.tables, owners);
        compare.action(data.tables["default_action"].toObject(), grammar->default_action, "default action");
        for (uint32_t s = 0; s < grammar->state_count; ++s) {
            const QJsonObject state = states[s].toObject();
            const tokenizer_state& built = grammar->states[s];
            EXPECT_EQ(std::string(built.name), text(state["name"]));
            const QJsonArray rules = state["rules"].toArray();
            ASSERT_EQ(built.rule_count, uint32_t(rules.size())) << built.name;
            for (uint32_t r = 0; r < built.rule_count; ++r) {
                const std::string where = std::string(built.name) + " rule " + std::to_string(r + 1);
                compare.rule(rules[r].toObject(), built.rules[r], where);
            }
        }
    }
}

// A word list decides by exact bytes: case, length and every byte count.
TEST_F(GrammarTables, WordListsCompareExactly) {
    struct Row {
        const char* language;
        const char* scrutinee;
        bool in_list;
    };
    // The rows vary one thing at a time: "iF" and "If" the case, "iff" and "i" the length. R lists
    // "NaN " with its trailing space, so the bare "NaN" is no word there.
    const Row rows[] = {
        {"Lua", "if", true},       {"Lua", "iF", false},   {"Lua", "If", false},    {"Lua", "iff", false},
        {"Lua", "i", false},       {"Lua", "...", true},   {"Python", "True", true}, {"Python", "true", false},
        {"R", "NaN ", true},       {"R", "NaN", false},
    };
    for (const Row& row : rows) {
        const tokenizer_grammar* grammar = nullptr;
        for (const grammar_catalog_entry& entry : grammar_catalog()) {
            if (std::strcmp(entry.display_name, row.language) == 0) grammar = entry.build();
        }
        ASSERT_NE(grammar, nullptr) << row.language;
        // The answer of the first word-list case in the grammar that knows the word decides.
        bool any = false;
        // Each loop also tests any, so the search stops at the first predicate that accepts the
        // word. A false answer means that all those tried refused it.
        for (uint32_t s = 0; s < grammar->state_count && !any; ++s) {
            for (uint32_t r = 0; r < grammar->states[s].rule_count && !any; ++r) {
                // Only the cases directly under a rule's action are searched, not those of its
                // groups or those nested in other cases.
                const tokenizer_action& action = grammar->states[s].rules[r].action;
                for (uint32_t c = 0; c < action.case_count && !any; ++c) {
                    const case_predicate p = action.cases[c].predicate;
                    // Pattern cases have no predicate to call, and the two shared predicates are
                    // not word lists, so their answers must not count.
                    if (p == nullptr || p == &case_always || p == &case_end_of_line) continue;
                    any = p(row.scrutinee, std::strlen(row.scrutinee), false);
                }
            }
        }
        EXPECT_EQ(any, row.in_list) << row.language << " '" << row.scrutinee << "'";
    }
}

}  // namespace
