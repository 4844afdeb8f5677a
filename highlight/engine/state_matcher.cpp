#include "highlight/engine/state_matcher.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "highlight/engine/first_bytes.h"
#include "highlight/engine/pattern_form.h"
#include "highlight/engine/simple_rule.h"
#include "highlight/engine/state_stack.h"
#include "highlight/engine/walked_rule.h"

namespace {

// Group numbers must stay plain counts for the shift to work: no
// back-references, named groups or subexpression calls.
bool combinable(const pattern_form& form) {
    for (const pattern_piece& piece : form.pieces) {
        if (piece.kind == piece_kind::escape) {
            const char next = form.text[piece.begin + 1];
            if ((next >= '1' && next <= '9') || next == 'k' || next == 'g') return false;
        } else if (piece.kind == piece_kind::open &&
                   (piece.group == group_kind::named || piece.group == group_kind::p_named)) {
            return false;
        }
    }
    return true;
}

const pattern_form* formOf(const tokenizer_rule& rule) {
    return rule.form != nullptr ? rule.form : pattern_read_kept(rule.source);
}

// The rules of a state that can match at a position starting with one
// byte, in their order: first those of a simple shape, matched without the
// library, then the rest, walked while each answers (walked_rule.h), else in
// one combined pattern when there are two or more and all combine.
struct RuleSubset {
    std::vector<uint32_t> simple;
    std::vector<uint32_t> rules;
    regex_handle* regex = nullptr;
    std::vector<int> firstGroup;  // per rule of `rules`: the combined group of its group 1
    std::vector<int> groupCount;  // per rule of `rules`: its own capture groups
    // The combined pattern went over its limit here last time, and the rules
    // matched one by one since were not all cheap: the next step at such a
    // text would most likely pass the same text again for nothing.
    mutable bool combinedOver = false;
    // How far walking the rules is worth it here: a walk that leaves the
    // match to the library is work done twice, so where walks mostly do,
    // they are tried only now and then.
    mutable int8_t walkTrust = 8;

    RuleSubset() = default;
    RuleSubset(const RuleSubset&) = delete;
    RuleSubset& operator=(const RuleSubset&) = delete;
    ~RuleSubset() {
        regex_free(regex);
    }
};

void combine(const tokenizer_state& state, RuleSubset& subset) {
    if (subset.rules.size() < 2) return;
    std::string pattern;
    int group = 1;
    for (const uint32_t index : subset.rules) {
        const tokenizer_rule& rule = state.rules[index];
        if (!combinable(*formOf(rule))) return;
        const int captures = regex_capture_count(rule.regex);
        subset.firstGroup.push_back(group);
        subset.groupCount.push_back(captures);
        group += captures + 1;
        if (!pattern.empty()) pattern += '|';
        pattern += "(?:";
        pattern += rule.source;
        pattern += ")()";
    }
    subset.regex = regex_try_compile(pattern.c_str());
}

// Whether an action reads more of its rule's match than its length: its
// groups, or $-sequences, which may name them.
bool readsGroups(const tokenizer_action& action) {
    if (action.group_count > 0 || action.token_needs_substitution) return true;
    for (const char* name : {action.next, action.switch_to}) {
        if (name != nullptr && std::strchr(name, '$') != nullptr) return true;
    }
    for (uint32_t i = 0; i < action.case_count; ++i) {
        const tokenizer_case& c = action.cases[i];
        if ((c.selector >= 1 && c.selector < 100) || c.regex_needs_substitution || readsGroups(c.action)) return true;
    }
    return false;
}

// A rule matched without the library: of a simple shape, or walked, with
// its groups' regions where its action reads them.
struct OwnMatcher {
    std::unique_ptr<simple_rule> simple;
    std::unique_ptr<walked_rule> walked;
};

OwnMatcher ownMatcherOf(const tokenizer_rule& rule, const pattern_form& form) {
    OwnMatcher own;
    own.simple = simple_rule_read(form);
    if (own.simple != nullptr) return own;
    const bool groups = readsGroups(rule.action);
    own.walked = walked_rule_read(form, groups);
    // The groups must be numbered as the library numbers them.
    if (own.walked != nullptr && groups && own.walked->groups != regex_capture_count(rule.regex)) own.walked.reset();
    return own;
}

// Whether a skippable rule can be recorded as failed at a byte: its
// literals' first, or one its run takes.
bool recordedAt(const tokenizer_rule& rule, unsigned byte) {
    return rule.skip_opening_length != 0 ? byte == static_cast<unsigned char>(rule.skip_opening[0])
                                         : rule.skip_run->takes.test(byte);
}

class StateMatcher {
public:
    explicit StateMatcher(const tokenizer_state& state) : rules_(state.rules), ruleCount_(state.rule_count) {
        readings_.reserve(state.rule_count);
        for (uint32_t i = 0; i < state.rule_count; ++i) {
            const pattern_form& form = *formOf(state.rules[i]);
            readings_.push_back(pattern_first_reading(form));
            own_.push_back(ownMatcherOf(state.rules[i], form));
            addScanRule(state.rules[i], i);
            addSkipRule(state.rules[i], i);
        }
        bySubsetByte_.fill(nullptr);
    }

    const OwnMatcher& own(uint32_t rule) const { return own_[rule]; }
    const scan_rule_table& scanRules() const { return scanByByte_; }
    const skip_rule_table& skipRules() const {
        static const skip_rule_table none;
        return skipByByte_ != nullptr ? *skipByByte_ : none;
    }

    // The subset without the rules skipped: the last answer is kept, since
    // a run of skipped steps asks the same again and again.
    [[gnu::noinline, gnu::cold]] const RuleSubset& without(const tokenizer_state& state, const RuleSubset& from,
                                                           skipped_rules skipped) {
        if (&from == lastFrom_ && skipped == lastSkipped_) return *lastWithout_;
        std::vector<uint32_t> rules;
        for (const std::vector<uint32_t>* part : {&from.simple, &from.rules}) {
            for (const uint32_t i : *part) {
                if (!rule_skipped(skipped, i)) rules.push_back(i);
            }
        }
        lastWithout_ = &subsetOf(state, rules);
        lastFrom_ = &from;
        lastSkipped_ = skipped;
        return *lastWithout_;
    }

    bool builtFrom(const tokenizer_state& state) const {
        return rules_ == state.rules && ruleCount_ == state.rule_count;
    }

    // Built on first use of each byte: most states meet only a few dozen
    // distinct bytes, and many bytes share one subset.
    const RuleSubset& subsetFor(const tokenizer_state& state, unsigned char byte) {
        const RuleSubset* known = bySubsetByte_[byte];
        if (known != nullptr) return *known;
        std::vector<uint32_t> rules;
        for (uint32_t i = 0; i < ruleCount_; ++i) {
            if (readings_[i].first.test(byte)) rules.push_back(i);
        }
        bySubsetByte_[byte] = &subsetOf(state, rules);
        return *bySubsetByte_[byte];
    }

    // The same, narrowed by the byte after: a space followed by a letter
    // starts no heading, list item or fence in prose.
    const RuleSubset& subsetFor(const tokenizer_state& state, unsigned char byte, unsigned char next) {
        auto& row = afterByte_[byte];
        if (row == nullptr) row = nextByteRow(state, byte);
        if (row->noneNarrowed) return subsetFor(state, byte);
        const RuleSubset*& known = row->byNext[next];
        if (known == nullptr) {
            std::vector<uint32_t> rules;
            for (size_t i = 0; i < row->rules.size(); ++i) {
                if (row->next[i].test(next)) rules.push_back(row->rules[i]);
            }
            known = &subsetOf(state, rules);
        }
        return *known;
    }

private:
    // A run with no opening is charged only where its class takes the first
    // byte; any byte beyond ASCII may start a character it takes.
    void addScanRule(const tokenizer_rule& rule, uint32_t index) {
        if (rule.scan_opening_length == 0 && rule.scan_run == nullptr) return;
        const run_rule entry{index, rule.scan_opening_length, rule.scan_opening, rule.scan_run};
        for (size_t b = 0; b < 256; ++b) {
            const bool starts = rule.scan_opening_length != 0
                                    ? b == static_cast<unsigned char>(rule.scan_opening[0])
                                    : b >= 128 || rule.scan_run->takes.test(b);
            if (!starts) continue;
            scanByByte_.by_byte[b].push_back(entry);
            scanByByte_.any.set(b);
        }
    }

    // A failure is recorded only over ASCII, where every byte is a character.
    void addSkipRule(const tokenizer_rule& rule, uint32_t index) {
        if (rule.skip_run == nullptr || index >= 64) return;
        const run_rule entry{index, rule.skip_opening_length, rule.skip_opening, rule.skip_run};
        if (skipByByte_ == nullptr) skipByByte_ = std::make_unique<skip_rule_table>();
        for (unsigned b = 0; b < 128; ++b) {
            if (!recordedAt(rule, b)) continue;
            skipByByte_->by_byte[b].push_back(entry);
            if (rule.skip_opening_length != 0) {
                skipByByte_->next_bytes[b].set(static_cast<unsigned char>(rule.skip_opening[0]) & 0x7f);
            } else {
                skipByByte_->next_bytes[b] |= rule.skip_run->takes;
            }
        }
    }

    struct NextByteRow {
        std::vector<uint32_t> rules;  // the rules that can start with the byte
        std::vector<byte_set> next;   // per rule: the bytes that can follow
        bool noneNarrowed = true;     // every rule can be followed by every byte
        std::array<const RuleSubset*, 256> byNext{};
    };

    std::unique_ptr<NextByteRow> nextByteRow(const tokenizer_state& state, unsigned char byte) {
        auto row = std::make_unique<NextByteRow>();
        for (uint32_t i = 0; i < ruleCount_; ++i) {
            if (!readings_[i].first.test(byte)) continue;
            row->rules.push_back(i);
            row->next.push_back(bytes_after_first(readings_[i], byte));
            row->noneNarrowed = row->noneNarrowed && row->next.back().all();
        }
        if (row->noneNarrowed) subsetFor(state, byte);
        return row;
    }

    const RuleSubset& subsetOf(const tokenizer_state& state, const std::vector<uint32_t>& rules) {
        auto& slot = subsets_[rules];
        if (slot == nullptr) {
            slot = std::make_unique<RuleSubset>();
            size_t leading = 0;
            while (leading < rules.size() && own_[rules[leading]].simple != nullptr) ++leading;
            slot->simple.assign(rules.begin(), rules.begin() + static_cast<std::ptrdiff_t>(leading));
            slot->rules.assign(rules.begin() + static_cast<std::ptrdiff_t>(leading), rules.end());
            combine(state, *slot);
        }
        return *slot;
    }


    const tokenizer_rule* rules_;  // what it was built from, to notice a reused address
    uint32_t ruleCount_;
    std::vector<first_bytes_reading> readings_;
    std::vector<OwnMatcher> own_;
    scan_rule_table scanByByte_;  // rules with a scan, by first byte
    std::array<const RuleSubset*, 256> bySubsetByte_;
    std::array<std::unique_ptr<NextByteRow>, 256> afterByte_;
    std::map<std::vector<uint32_t>, std::unique_ptr<RuleSubset>> subsets_;
    // Kept apart from what every step reads: few states have such rules.
    std::unique_ptr<skip_rule_table> skipByByte_;  // rules that can be skipped, by first byte
    const RuleSubset* lastFrom_ = nullptr;
    skipped_rules lastSkipped_ = 0;
    const RuleSubset* lastWithout_ = nullptr;
};

std::unordered_map<const tokenizer_state*, std::unique_ptr<StateMatcher>>& matchers() {
    static auto* built = new std::unordered_map<const tokenizer_state*, std::unique_ptr<StateMatcher>>();
    return *built;
}

// Runs of positions stay in one state, and a line goes back and forth
// between a few (a rule body and its value): the last answers, kept by the
// state's address, save a lookup.
struct KnownMatcher {
    const tokenizer_state* state = nullptr;
    StateMatcher* matcher = nullptr;
};
std::array<KnownMatcher, 16> knownMatchers;

KnownMatcher& knownSlot(const tokenizer_state& state) {
    return knownMatchers[(reinterpret_cast<uintptr_t>(&state) / sizeof(tokenizer_state)) & 15];
}

void forgetLastMatcher() { knownMatchers.fill(KnownMatcher{}); }

[[gnu::noinline]] StateMatcher& lookUpMatcher(const tokenizer_state& state) {
    auto& entry = matchers()[&state];
    if (entry == nullptr || !entry->builtFrom(state)) entry = std::make_unique<StateMatcher>(state);
    knownSlot(state) = KnownMatcher{&state, entry.get()};
    return *entry;
}

// Asked at every step: the common answer without a call.
inline StateMatcher& matcherFor(const tokenizer_state& state) {
    const KnownMatcher& known = knownSlot(state);
    if (known.state == &state && known.matcher->builtFrom(state)) return *known.matcher;
    return lookUpMatcher(state);
}

enum class Outcome { matched, none, over, failed };

Outcome matchCombined(const RuleSubset& subset, const char* text, size_t end, size_t start, match_buffer& match,
                      int32_t& rule, const match_call_limits* limits) {
    // Not counted: the rule-by-rule retry that follows is. Capped at the
    // first rung, which no rule tried within it can then have passed.
    match_call_limits uncounted;
    if (limits != nullptr) uncounted.retry_limit = limits->first_rung != 0 ? limits->first_rung : limits->retry_limit;
    regex_regions region;
    switch (regex_match_unreported(subset.regex, text, end, start, &uncounted, &region)) {
        case regex_outcome::matched:
            break;
        case regex_outcome::none:
            return Outcome::none;
        case regex_outcome::over_limit:
            return Outcome::over;
        case regex_outcome::error:
            return Outcome::failed;
    }
    const auto limit = static_cast<int64_t>(end - start);
    for (size_t i = 0; i < subset.rules.size(); ++i) {
        const int first = subset.firstGroup[i];
        const int marker = first + subset.groupCount[i];
        if (region.begin[marker] < 0) continue;
        match.resize(subset.groupCount[i] + 1);
        match.set(0, region.begin[0], region.end[0], limit);
        for (int g = 0; g < subset.groupCount[i]; ++g) {
            match.set(g + 1, region.begin[first + g], region.end[first + g], limit);
        }
        rule = static_cast<int32_t>(subset.rules[i]);
        return Outcome::matched;
    }
    return Outcome::failed;
}

int32_t matchEach(const tokenizer_state& state, const std::vector<uint32_t>& rules, const char* text, size_t end,
                  size_t start, match_buffer& match, match_call_limits* limits) {
    for (const uint32_t i : rules) {
        if (regex_match_into(state.rules[i].regex, text, end, start, match, limits)) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t match_first_rule_one_by_one(const tokenizer_state& state, const char* text, size_t end, size_t start,
                                    match_buffer& match, match_call_limits* limits, skipped_rules skipped) {
    for (uint32_t i = 0; i < state.rule_count; ++i) {
        if (rule_skipped(skipped, i)) continue;
        if (regex_match_into(state.rules[i].regex, text, end, start, match, limits)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t match_first_rule(const tokenizer_state& state, const char* text, size_t end, size_t start,
                         match_buffer& match, const match_time_check* time_check, match_call_limits* limits,
                         skipped_rules skipped) {
    if (start >= end) return match_first_rule_one_by_one(state, text, end, start, match, limits, skipped);
    StateMatcher& matcher = matcherFor(state);
    const auto first = static_cast<unsigned char>(text[start]);
    const RuleSubset& all = start + 1 < end
                                ? matcher.subsetFor(state, first, static_cast<unsigned char>(text[start + 1]))
                                : matcher.subsetFor(state, first);
    const RuleSubset& subset = skipped == 0 ? all : matcher.without(state, all, skipped);
    for (const uint32_t i : subset.simple) {
        switch (simple_rule_match(*matcher.own(i).simple, text, end, start, match)) {
            case simple_outcome::matched:
                return static_cast<int32_t>(i);
            case simple_outcome::none:
                break;
            case simple_outcome::ask_library:
                if (regex_match_into(state.rules[i].regex, text, end, start, match, limits)) {
                    return static_cast<int32_t>(i);
                }
                break;
        }
    }
    // Walked in order while each rule answers; where one leaves it to the
    // library, the library matches them all, as if no walk had been made.
    if (subset.walkTrust > 0 && !subset.rules.empty()) {
        bool walkedAll = true;
        for (const uint32_t i : subset.rules) {
            const OwnMatcher& own = matcher.own(i);
            simple_outcome outcome = simple_outcome::ask_library;
            if (own.walked != nullptr) {
                outcome = walked_rule_match(*own.walked, text, end, start, match);
            } else if (own.simple != nullptr) {
                // A simple rule after a walked one: "[^']+" after "[^']+$".
                outcome = simple_rule_match(*own.simple, text, end, start, match);
            }
            if (outcome == simple_outcome::ask_library) {
                walkedAll = false;
                break;
            }
            if (outcome == simple_outcome::matched) {
                if (subset.walkTrust < 16) ++subset.walkTrust;
                return static_cast<int32_t>(i);
            }
        }
        if (walkedAll) {
            if (subset.walkTrust < 16) ++subset.walkTrust;
            return -1;
        }
        subset.walkTrust = static_cast<int8_t>(subset.walkTrust - 4);
    } else if (subset.walkTrust <= 0) {
        ++subset.walkTrust;
    }
    if (subset.regex != nullptr) {
        if (!subset.combinedOver || limits == nullptr) {
            int32_t rule = -1;
            switch (matchCombined(subset, text, end, start, match, rule, limits)) {
                case Outcome::matched:
                    return rule;
                case Outcome::none:
                    return -1;
                case Outcome::over:
                    subset.combinedOver = true;
                    break;
                case Outcome::failed:
                    break;
            }
        }
        if (time_check != nullptr && time_check->out_of_time(time_check->context)) return match_out_of_time;
    }
    // One by one, each rule is charged what the rule-by-rule path charges it,
    // whether or not the combined pattern was tried first.
    const unsigned long chargedBefore = limits != nullptr ? limits->charged : 0;
    const int32_t rule = matchEach(state, subset.rules, text, end, start, match, limits);
    if (limits != nullptr && limits->charged == chargedBefore) subset.combinedOver = false;
    return rule;
}

const scan_rule_table& scan_rules_of(const tokenizer_state& state) { return matcherFor(state).scanRules(); }

const skip_rule_table& skip_rules_of(const tokenizer_state& state) { return matcherFor(state).skipRules(); }

void skip_first_bytes_add(tokenizer_state& state, uint32_t index) {
    const tokenizer_rule& rule = state.rules[index];
    if (rule.skip_run == nullptr || index >= 64) return;
    for (unsigned b = 0; b < 128; ++b) {
        if (recordedAt(rule, b)) state.skip_first_bytes[b >> 6] |= uint64_t{1} << (b & 63);
    }
}

namespace {

// A case pattern read once: its source, kept to notice a handle reused for
// another pattern, and its simple shape, if it has one.
struct CasePattern {
    const char* sourceAt = nullptr;  // the grammar's own string: the same text as long as it lives
    std::string source;
    std::unique_ptr<simple_rule> simple;
};

std::unordered_map<const regex_handle*, CasePattern>& casePatterns() {
    static auto* read = new std::unordered_map<const regex_handle*, CasePattern>();
    return *read;
}

}  // namespace

bool match_case_pattern(const regex_handle* pattern, const char* source, const char* text, size_t length,
                        match_buffer& match) {
    auto [entry, added] = casePatterns().try_emplace(pattern);
    if (added || (entry->second.sourceAt != source && entry->second.source != source)) {
        entry->second = CasePattern{source, source, simple_rule_read(source)};
    }
    if (entry->second.simple != nullptr) {
        switch (simple_rule_match(*entry->second.simple, text, length, 0, match)) {
            case simple_outcome::matched:
                return true;
            case simple_outcome::none:
                return false;
            case simple_outcome::ask_library:
                break;
        }
    }
    return regex_match_into(pattern, text, length, 0, match);
}

void forget_combined_patterns(const tokenizer_grammar* grammar) {
    forgetLastMatcher();
    grammar_forget_written_states();
    casePatterns().clear();
    for (uint32_t i = 0; i < grammar->state_count; ++i) matchers().erase(&grammar->states[i]);
}
