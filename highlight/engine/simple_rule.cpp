#include "highlight/engine/simple_rule.h"

#include <oniguruma.h>

#include <cstring>
#include <string>

#include "highlight/engine/regex_layer.h"

namespace {

constexpr const char* prefix = "^(?:";

// The source text of each item and its quantifier, or false when the body
// is not a plain sequence of single-character items.
struct ItemText {
    std::string text;
    char quantifier = '\0';
};

bool splitItems(const char* body, size_t length, std::vector<ItemText>& items) {
    size_t i = 0;
    if (i < length && body[i] == '^') ++i;  // true at the start of every subject
    while (i < length) {
        const size_t start = i;
        const char c = body[i];
        if (c == '[') {
            ++i;
            if (i < length && body[i] == '^') ++i;
            if (i < length && body[i] == ']') ++i;  // a leading ']' is literal
            while (i < length && body[i] != ']') {
                if (body[i] == '[' || (body[i] == '&' && i + 1 < length && body[i + 1] == '&')) return false;
                if (body[i] == '\\') ++i;
                ++i;
            }
            if (i >= length) return false;
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= length) return false;
            const char e = body[i + 1];
            const bool isLetter = (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z');
            const bool isDigit = e >= '0' && e <= '9';
            if ((isLetter && std::strchr("wdshWDSHtnrfv", e) == nullptr) || isDigit ||
                static_cast<unsigned char>(e) >= 0x80) {
                return false;
            }
            i += 2;
        } else if (c == '$') {
            if (i + 1 != length) return false;  // only as the last item
            items.push_back({"$", '\0'});
            return true;
        } else if (static_cast<unsigned char>(c) >= 0x80 || std::strchr("()[]{}|*+?^", c) != nullptr) {
            return false;
        } else {
            ++i;
        }
        ItemText item{std::string(body + start, i - start), '\0'};
        if (i < length && (body[i] == '?' || body[i] == '*' || body[i] == '+')) {
            item.quantifier = body[i++];
            // Lazy, possessive or stacked quantifiers and intervals are left to the library.
            if (i < length && (body[i] == '?' || body[i] == '*' || body[i] == '+' || body[i] == '{')) return false;
        }
        if (i < length && body[i] == '{') return false;
        items.push_back(std::move(item));
    }
    return !items.empty();
}

// The ASCII bytes a one-character item matches, as Oniguruma sees them.
bool asciiTakes(const std::string& item, std::bitset<128>& takes) {
    regex_handle* handle = regex_try_compile((prefix + item + ")").c_str());
    if (handle == nullptr) return false;
    match_buffer match;
    for (int b = 0; b < 128; ++b) {
        const char byte = static_cast<char>(b);
        if (regex_match_into(handle, &byte, 1, 0, match) && match.length() == 1) takes.set(b);
    }
    regex_free(handle);
    return true;
}

// No repeated item shares a byte with what can come after it, and none
// that '$' may follow takes a line feed: the greedy run is then the only
// way to match. Checked again with the library, which must need no
// backtracking on a long run either.
bool needsNoBacktracking(const simple_rule& rule) {
    for (size_t i = 0; i < rule.items.size(); ++i) {
        const simple_rule::item& item = rule.items[i];
        if (!item.optional && !item.repeated) continue;
        for (size_t j = i + 1; j < rule.items.size(); ++j) {
            const simple_rule::item& next = rule.items[j];
            if (next.line_end ? item.takes.test('\n') : (item.takes & next.takes).any()) return false;
            if (!next.optional) break;
        }
    }
    return true;
}

bool libraryNeedsNoRetries(const char* source, const simple_rule& rule) {
    for (size_t i = 0; i < rule.items.size(); ++i) {
        const simple_rule::item& item = rule.items[i];
        if (!item.repeated || item.takes.none()) continue;
        size_t taken = 0;
        while (!item.takes.test(taken)) ++taken;
        size_t stop = 0;  // a byte that ends the run
        while (stop < 128 && (item.takes.test(stop) || stop == '\n')) ++stop;
        if (stop == 128) continue;
        std::string subject;
        for (size_t j = 0; j < i; ++j) {
            const simple_rule::item& before = rule.items[j];
            if (before.line_end || before.optional) continue;
            size_t b = 0;
            while (!before.takes.test(b)) ++b;
            subject += static_cast<char>(b);
        }
        subject += std::string(400, static_cast<char>(taken));
        subject += static_cast<char>(stop);
        regex_handle* handle = regex_try_compile(source);
        if (handle == nullptr) return false;
        // The raw call: running over the limit is the expected answer here,
        // not an error to report.
        OnigRegion* region = onig_region_new();
        match_call_limits limits{20, 0};
        regex_run_match(handle->regex, subject.data(), subject.size(), 0, region, &limits);
        onig_region_free(region, 1);
        regex_free(handle);
        if (limits.over_limit_calls > 0) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<simple_rule> simple_rule_read(const char* source) {
    const size_t length = std::strlen(source);
    const size_t prefixLength = std::strlen(prefix);
    if (length <= prefixLength + 1 || std::strncmp(source, prefix, prefixLength) != 0 || source[length - 1] != ')') {
        return nullptr;
    }
    std::vector<ItemText> texts;
    if (!splitItems(source + prefixLength, length - prefixLength - 1, texts)) return nullptr;
    auto rule = std::make_unique<simple_rule>();
    for (const ItemText& text : texts) {
        simple_rule::item item;
        if (text.text == "$") {
            item.line_end = true;
        } else if (!asciiTakes(text.text, item.takes)) {
            return nullptr;
        }
        item.optional = text.quantifier == '?' || text.quantifier == '*';
        item.repeated = text.quantifier == '*' || text.quantifier == '+';
        rule->items.push_back(item);
    }
    if (!needsNoBacktracking(*rule) || !libraryNeedsNoRetries(source, *rule)) return nullptr;
    return rule;
}

simple_outcome simple_rule_match(const simple_rule& rule, const char* text, size_t end, size_t start,
                                 size_t& length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t pos = start;
    for (const simple_rule::item& item : rule.items) {
        if (item.line_end) {
            if (pos != end && bytes[pos] != '\n') return simple_outcome::none;
            continue;
        }
        size_t count = 0;
        while (pos < end) {
            const unsigned char b = bytes[pos];
            if (b >= 0x80) return simple_outcome::ask_library;
            if (!item.takes.test(b)) break;
            ++pos;
            ++count;
            if (!item.repeated) break;
        }
        if (count == 0 && !item.optional) return simple_outcome::none;
    }
    length = pos - start;
    return simple_outcome::matched;
}
