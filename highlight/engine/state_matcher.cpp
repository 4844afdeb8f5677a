#include "highlight/engine/state_matcher.h"

#include <oniguruma.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct CombinedPattern {
    const tokenizer_rule* rules = nullptr;  // what it was built from, to notice a reused address
    uint32_t ruleCount = 0;
    OnigRegex regex = nullptr;  // null: this state is matched rule by rule
    std::vector<int> firstGroup;  // per rule: the combined group of its group 1
    std::vector<int> groupCount;  // per rule: its own capture groups

    ~CombinedPattern() {
        if (regex != nullptr) onig_free(regex);
    }
};

// Group numbers must stay plain counts for the shift to work: no
// back-references, named groups or subexpression calls.
bool combinable(const char* source) {
    for (const char* p = source; *p != '\0'; ++p) {
        if (p[0] == '\\' && p[1] != '\0') {
            const char next = p[1];
            if ((next >= '1' && next <= '9') || next == 'k' || next == 'g') return false;
            ++p;
        } else if (std::strncmp(p, "(?<", 3) == 0 && p[3] != '=' && p[3] != '!') {
            return false;
        } else if (std::strncmp(p, "(?P", 3) == 0) {
            return false;
        }
    }
    return true;
}

void build(const tokenizer_state& state, CombinedPattern& combined) {
    combined.rules = state.rules;
    combined.ruleCount = state.rule_count;
    if (state.rule_count < 2) return;
    std::string pattern;
    int group = 1;
    for (uint32_t i = 0; i < state.rule_count; ++i) {
        const tokenizer_rule& rule = state.rules[i];
        if (!combinable(rule.source)) return;
        const int captures = onig_number_of_captures(rule.regex->regex);
        combined.firstGroup.push_back(group);
        combined.groupCount.push_back(captures);
        group += captures + 1;
        if (i > 0) pattern += '|';
        pattern += "(?:";
        pattern += rule.source;
        pattern += ")()";
    }
    const auto* bytes = reinterpret_cast<const UChar*>(pattern.data());
    OnigErrorInfo info;
    if (onig_new(&combined.regex, bytes, bytes + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                 ONIG_SYNTAX_DEFAULT, &info) != ONIG_NORMAL) {
        combined.regex = nullptr;
    }
}

std::unordered_map<const tokenizer_state*, std::unique_ptr<CombinedPattern>>& patterns() {
    static auto* built = new std::unordered_map<const tokenizer_state*, std::unique_ptr<CombinedPattern>>();
    return *built;
}

const CombinedPattern& combinedFor(const tokenizer_state& state) {
    auto& entry = patterns()[&state];
    if (entry == nullptr || entry->rules != state.rules || entry->ruleCount != state.rule_count) {
        entry = std::make_unique<CombinedPattern>();
        build(state, *entry);
    }
    return *entry;
}

enum class Outcome { matched, none, failed };

Outcome matchCombined(const CombinedPattern& combined, const char* text, size_t end, size_t start,
                      match_buffer& match, int32_t& rule, const match_call_limits* limits) {
    static OnigRegion* region = onig_region_new();
    // Not counted: the rule-by-rule retry that follows is. Capped at the
    // first rung, which no rule tried within it can then have passed.
    match_call_limits uncounted;
    if (limits != nullptr) uncounted.retry_limit = limits->first_rung != 0 ? limits->first_rung : limits->retry_limit;
    const int result = regex_run_match(combined.regex, text, end, start, region, &uncounted);
    if (result == ONIG_MISMATCH) return Outcome::none;
    if (result < 0) return Outcome::failed;
    const auto limit = static_cast<int64_t>(end - start);
    for (uint32_t i = 0; i < combined.ruleCount; ++i) {
        const int first = combined.firstGroup[i];
        const int marker = first + combined.groupCount[i];
        if (region->beg[marker] < 0) continue;
        match.resize(combined.groupCount[i] + 1);
        match.set(0, region->beg[0], region->end[0], limit);
        for (int g = 0; g < combined.groupCount[i]; ++g) {
            match.set(g + 1, region->beg[first + g], region->end[first + g], limit);
        }
        rule = static_cast<int32_t>(i);
        return Outcome::matched;
    }
    return Outcome::failed;
}

}  // namespace

int32_t match_first_rule_one_by_one(const tokenizer_state& state, const char* text, size_t end, size_t start,
                                    match_buffer& match, match_call_limits* limits) {
    for (uint32_t i = 0; i < state.rule_count; ++i) {
        if (regex_match_into(state.rules[i].regex, text, end, start, match, limits)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t match_first_rule(const tokenizer_state& state, const char* text, size_t end, size_t start,
                         match_buffer& match, const match_time_check* time_check, match_call_limits* limits) {
    const CombinedPattern& combined = combinedFor(state);
    if (combined.regex != nullptr) {
        int32_t rule = -1;
        switch (matchCombined(combined, text, end, start, match, rule, limits)) {
            case Outcome::matched:
                return rule;
            case Outcome::none:
                return -1;
            case Outcome::failed:
                break;
        }
        if (time_check != nullptr && time_check->out_of_time(time_check->context)) return match_out_of_time;
    }
    return match_first_rule_one_by_one(state, text, end, start, match, limits);
}

void forget_combined_patterns(const tokenizer_grammar* grammar) {
    for (uint32_t i = 0; i < grammar->state_count; ++i) patterns().erase(&grammar->states[i]);
}
