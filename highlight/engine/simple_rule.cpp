#include "highlight/engine/simple_rule.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "highlight/engine/pattern_form.h"
#include "highlight/engine/pattern_syntax.h"
#include "highlight/engine/regex_layer.h"

namespace {

constexpr const char* prefix = "^(?:";

// At most the retries a match is charged nothing for by the tokenizer's work
// bound (its first rung, 128): a little room is kept.
constexpr unsigned long uncharged_retries = 64;

// The source text of each item and its quantifier, and the items each
// capture group spans; or false when the body is not a plain sequence of
// single-character items.
struct ItemText {
    std::string text;
    char quantifier = '\0';
    bool lazy = false;
};

struct Shape {
    std::vector<ItemText> items;
    std::vector<std::pair<size_t, size_t>> groups;  // [first item, end item) in the order groups open
};

// Reads the body of "^(?:...)" from the pattern's form: pieces [from, to).
class ShapeReader {
public:
    ShapeReader(const pattern_form& form, size_t from, size_t to) : form_(form), k_(from), end_(to) {}

    bool read(Shape& shape) {
        // True at the start of every subject.
        if (k_ < end_ && piece().kind == piece_kind::line_start) {
            if (!piece().quantifiers.empty()) return false;
            ++k_;
        }
        return sequence(shape, /*topLevel=*/true) && k_ == end_ && shape.items.size() <= simple_rule_most_items;
    }

private:
    const pattern_piece& piece() const { return form_.pieces[k_]; }

    bool sequence(Shape& shape, bool topLevel) {
        while (k_ < end_ && piece().kind != piece_kind::close) {
            if (piece().kind == piece_kind::open) {
                if (!group(shape)) return false;
                continue;
            }
            if (piece().kind == piece_kind::line_end) {
                // Only as the very last item.
                if (!topLevel || k_ + 1 != end_ || !piece().quantifiers.empty()) return false;
                ++k_;
                shape.items.push_back({"$", '\0'});
                return true;
            }
            if (!atom()) return false;
            ItemText item{std::string(form_.text_of(piece())), '\0'};
            if (!quantifier(piece(), item.quantifier, item.lazy)) return false;
            ++k_;
            shape.items.push_back(std::move(item));
        }
        return true;
    }

    // "(?:...)" is spliced in, or with a quantifier allowed around one item
    // only; "(...)" is spliced in and spans its items.
    bool group(Shape& shape) {
        const group_kind kind = piece().group;
        if (kind != group_kind::capture && kind != group_kind::plain) return false;  // look-around, options...
        const bool capturing = kind == group_kind::capture;
        ++k_;
        const size_t firstItem = shape.items.size();
        const size_t firstGroup = shape.groups.size();
        if (capturing) shape.groups.emplace_back(firstItem, firstItem);
        if (!sequence(shape, /*topLevel=*/false) || k_ >= end_ || piece().kind != piece_kind::close) return false;
        if (capturing) shape.groups[firstGroup].second = shape.items.size();
        char q = '\0';
        bool lazy = false;
        if (!quantifier(piece(), q, lazy)) return false;
        ++k_;
        if (q == '\0') return true;
        if (capturing || shape.items.size() != firstItem + 1 || shape.groups.size() != firstGroup ||
            shape.items.back().quantifier != '\0' || shape.items.back().text == "$") {
            return false;
        }
        shape.items.back().quantifier = q;
        shape.items.back().lazy = lazy;
        return true;
    }

    bool atom() const { return simple_item_piece(form_, piece()); }

    // One '?', '*' or '+', lazy or possessive after '*' or '+' (a run here
    // never gives a character back anyway); stacked quantifiers, intervals
    // and a brace after the item are left to the library.
    bool quantifier(const pattern_piece& at, char& q, bool& lazy) const {
        if (at.quantifiers.size() > 1) return false;
        if (!at.quantifiers.empty()) {
            const pattern_quantifier& written = at.quantifiers[0];
            if (written.mark == '{' || (written.mark == '?' && written.mode != repeat_mode::greedy)) return false;
            q = written.mark;
            lazy = written.mode == repeat_mode::lazy;
        }
        return !(at.quantifier_end < form_.text.size() && form_.text[at.quantifier_end] == '{');
    }

    const pattern_form& form_;
    size_t k_;
    size_t end_;
};

}  // namespace

bool simple_item_piece(const pattern_form& form, const pattern_piece& piece) {
    const std::string_view text = form.text_of(piece);
    switch (piece.kind) {
        case piece_kind::bracket:
            return !piece.nested;
        case piece_kind::escape: {
            const char e = text[1];
            return !((is_ascii_letter(e) && std::strchr("wdshWDSHtnrfv", e) == nullptr) || is_ascii_digit(e) ||
                     static_cast<unsigned char>(e) >= 0x80);
        }
        case piece_kind::dot:
            return true;
        case piece_kind::character:
            // A brace here is a literal: one after an item is refused by quantifier().
            return static_cast<unsigned char>(text[0]) < 0x80 && text[0] != ']';
        default:
            return false;
    }
}

// Grammars share most items, so each answer is kept.
bool simple_item_takes(const std::string& item, std::bitset<128>& takes) {
    static auto* known = new std::unordered_map<std::string, std::optional<std::bitset<128>>>();
    const auto [entry, added] = known->try_emplace(item);
    if (added) {
        regex_handle* handle = regex_try_compile((prefix + item + ")").c_str());
        if (handle != nullptr) {
            std::bitset<128> bytes;
            match_buffer match;
            for (int b = 0; b < 128; ++b) {
                const char byte = static_cast<char>(b);
                if (regex_match_into(handle, &byte, 1, 0, match) && match.length() == 1) bytes.set(b);
            }
            regex_free(handle);
            entry->second = bytes;
        }
    }
    if (!entry->second) return false;
    takes = *entry->second;
    return true;
}

namespace {

// No repeated item shares a byte with what can come after it, and none
// that '$' may follow takes a line feed: the greedy run is then the only
// way to match. Checked again with the library, which must need no
// backtracking on a long run either. A lazy run stops at the same place
// when something that is not optional follows it.
bool needsNoBacktracking(const simple_rule& rule) {
    for (size_t i = 0; i < rule.items.size(); ++i) {
        const simple_rule::item& item = rule.items[i];
        if (!item.optional && !item.repeated) continue;
        bool endsInRequiredItem = false;
        for (size_t j = i + 1; j < rule.items.size(); ++j) {
            const simple_rule::item& next = rule.items[j];
            if (next.line_end ? item.takes.test('\n') : (item.takes & next.takes).any()) return false;
            if (!next.optional) {
                endsInRequiredItem = true;
                break;
            }
        }
        if (item.lazy && !endsInRequiredItem) return false;
    }
    return true;
}

// Greedy runs of one class before a byte they cannot take are made
// possessive by the library, which then backtracks not at all; a lazy run
// counts a retry per byte it passes, so it is left to the library beyond
// simple_rule_lazy_run bytes, where that count could be charged.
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
            if (before.line_end || before.optional || before.takes.none()) continue;
            size_t b = 0;
            while (!before.takes.test(b)) ++b;
            subject += static_cast<char>(b);
        }
        subject += std::string(item.lazy ? simple_rule_lazy_run : 400, static_cast<char>(taken));
        subject += static_cast<char>(stop);
        regex_handle* handle = regex_try_compile(source);
        if (handle == nullptr) return false;
        // The raw call: running over the limit is the expected answer here,
        // not an error to report.
        match_call_limits limits{item.lazy ? uncharged_retries : 20, 0};
        regex_match_unreported(handle, subject.data(), subject.size(), 0, &limits);
        regex_free(handle);
        if (limits.over_limit_calls > 0) return false;
    }
    return true;
}

// The length of the character beyond ASCII at `p` (at most `left` bytes)
// and a key for it, or 0. A byte from 0x80 to 0xBF is a character of its
// own to the library, whatever came before it; of the rest, only
// well-formed UTF-8 is read here: overlong forms, surrogates, values past
// U+10FFFF and cut sequences are left to the library, which reads them its
// own way.
size_t wellFormedLength(const unsigned char* p, size_t left, uint32_t& code) {
    const unsigned char b = p[0];
    size_t length;
    uint32_t low;
    if (b <= 0xBF) {
        code = 0x110000 + b;  // apart from every code point
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, code = b & 0x1F, low = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, code = b & 0x0F, low = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, code = b & 0x07, low = 0x10000;
    } else {
        return 0;
    }
    if (length > left) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

struct simple_rule::wide_answers {
    std::string item;
    regex_handle* pattern = nullptr;  // compiled when first asked: most rules never meet such text
    std::unordered_map<uint32_t, bool> known;

    explicit wide_answers(std::string text) : item(std::move(text)) {}
    wide_answers(const wide_answers&) = delete;
    wide_answers& operator=(const wide_answers&) = delete;
    ~wide_answers() { regex_free(pattern); }

    // Whether the item takes the character of `length` bytes at `p`.
    bool takes(const unsigned char* p, size_t length, uint32_t code) {
        const auto found = known.find(code);
        if (found != known.end()) return found->second;
        if (pattern == nullptr) pattern = regex_try_compile((prefix + item + ")").c_str());
        static match_buffer match;  // one thread, read at once (line_tokenizer.h)
        const bool taken = pattern != nullptr &&
                           regex_match_into(pattern, reinterpret_cast<const char*>(p), length, 0, match) &&
                           match.length() == static_cast<int64_t>(length);
        // A text of many distinct characters asks again rather than grow
        // the table without end.
        if (known.size() < 4096) known.emplace(code, taken);
        return taken;
    }
};

std::unique_ptr<simple_rule> simple_rule_read(const char* source) { return simple_rule_read(pattern_read(source)); }

std::unique_ptr<simple_rule> simple_rule_read(const pattern_form& form) {
    // Rules read "^(?:...)", case patterns "^(?:...)$".
    const std::vector<pattern_piece>& pieces = form.pieces;
    const size_t count = pieces.size();
    const bool endsAtLineEnd = count >= 2 && pieces[count - 1].kind == piece_kind::line_end &&
                               pieces[count - 2].kind == piece_kind::close;
    const size_t bodyEnd = count - (endsAtLineEnd ? 2 : 1);
    if (count < 3 + (endsAtLineEnd ? 1 : 0) || pieces[0].kind != piece_kind::line_start ||
        pieces[0].quantifier_end != 1 || pieces[1].kind != piece_kind::open || pieces[1].group != group_kind::plain ||
        pieces[bodyEnd].kind != piece_kind::close || pieces[bodyEnd].quantifier_end != form.text.size() - (endsAtLineEnd ? 1 : 0)) {
        return nullptr;
    }
    const char* source = form.text.c_str();
    Shape shape;
    if (!ShapeReader(form, 2, bodyEnd).read(shape)) return nullptr;
    if (endsAtLineEnd) shape.items.push_back({"$", '\0'});
    auto rule = std::make_unique<simple_rule>();
    for (const auto& [first, last] : shape.groups) {
        rule->groups.emplace_back(static_cast<uint8_t>(first), static_cast<uint8_t>(last));
    }
    for (const ItemText& text : shape.items) {
        simple_rule::item item;
        std::shared_ptr<simple_rule::wide_answers> wide;
        if (text.text == "$") {
            item.line_end = true;
        } else if (!simple_item_takes(text.text, item.takes)) {
            return nullptr;
        } else {
            wide = std::make_shared<simple_rule::wide_answers>(text.text);
        }
        item.optional = text.quantifier == '?' || text.quantifier == '*';
        item.repeated = text.quantifier == '*' || text.quantifier == '+';
        item.lazy = text.lazy;
        rule->items.push_back(item);
        rule->wide.push_back(std::move(wide));
    }
    if (!needsNoBacktracking(*rule) || !libraryNeedsNoRetries(source, *rule)) return nullptr;
    return rule;
}

namespace {

constexpr size_t wideAskLibrary = SIZE_MAX;

// Item i over the character beyond ASCII at `p`: its width when the item
// takes it, 0 when not, wideAskLibrary when the library must decide. Kept
// out of the loop over ASCII bytes, which most text never leaves.
[[gnu::noinline]] size_t wideStep(const simple_rule& rule, size_t i, const unsigned char* p, size_t left) {
    uint32_t code = 0;
    const size_t width = wellFormedLength(p, left, code);
    if (width == 0) return wideAskLibrary;
    if (!rule.wide[i]->takes(p, width, code)) return 0;
    // What may follow a run or an optional item must not take the same
    // character, or the library might give it back.
    const simple_rule::item& item = rule.items[i];
    if (item.optional || item.repeated) {
        for (size_t j = i + 1; j < rule.items.size() && !rule.items[j].line_end; ++j) {
            if (rule.wide[j]->takes(p, width, code)) return wideAskLibrary;
            if (!rule.items[j].optional) break;
        }
    }
    return width;
}

}  // namespace

simple_outcome simple_rule_match(const simple_rule& rule, const char* text, size_t end, size_t start,
                                 match_buffer& match) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t itemStart[simple_rule_most_items + 1];
    size_t pos = start;
    // Read once: the vector's bounds would be read again after every call.
    const simple_rule::item* const items = rule.items.data();
    const size_t itemCount = rule.items.size();
    for (size_t i = 0; i < itemCount; ++i) {
        const simple_rule::item& item = items[i];
        itemStart[i] = pos;
        if (item.line_end) {
            if (pos != end && bytes[pos] != '\n') return simple_outcome::none;
            continue;
        }
        size_t count = 0;
        while (pos < end) {
            const unsigned char b = bytes[pos];
            if (b < 0x80) {
                if (!item.takes[b]) break;
                ++pos;
            } else {
                const size_t width = wideStep(rule, i, bytes + pos, end - pos);
                if (width == wideAskLibrary) return simple_outcome::ask_library;
                if (width == 0) break;
                pos += width;
            }
            ++count;
            if (!item.repeated) break;
            if (item.lazy && count > simple_rule_lazy_run) return simple_outcome::ask_library;
        }
        if (count == 0 && !item.optional) return simple_outcome::none;
    }
    itemStart[itemCount] = pos;
    const auto limit = static_cast<int64_t>(end - start);
    match.resize(static_cast<int32_t>(rule.groups.size()) + 1);
    match.set(0, 0, static_cast<int64_t>(pos - start), limit);
    for (size_t g = 0; g < rule.groups.size(); ++g) {
        match.set(static_cast<int32_t>(g) + 1, static_cast<int64_t>(itemStart[rule.groups[g].first] - start),
                  static_cast<int64_t>(itemStart[rule.groups[g].second] - start), limit);
    }
    return simple_outcome::matched;
}

run_measure* run_measure_make(const std::string& atom) {
    // One per class: rules that open with the same run share it, and a step
    // measures it once for them all.
    static auto* made = new std::unordered_map<std::string, run_measure*>();
    run_measure*& known = (*made)[atom];
    if (known != nullptr) return known;
    regex_handle* pattern = regex_try_compile((prefix + atom + "*+)").c_str());
    if (pattern == nullptr) return nullptr;
    auto* run = new run_measure(simple_rule_read((prefix + atom + "*)").c_str()), pattern);
    if (!simple_item_takes(atom, run->takes)) run->takes.reset();
    known = run;
    return run;
}

size_t run_measure_wide_length(const run_measure& run, const char* text, size_t end, size_t start) {
    static match_buffer match;  // one thread, read at once (line_tokenizer.h)
    if (run.simple != nullptr) {
        const simple_outcome outcome = simple_rule_match(*run.simple, text, end, start, match);
        if (outcome == simple_outcome::matched) return static_cast<size_t>(match.length());
    }
    return regex_match_into(run.pattern, text, end, start, match) ? static_cast<size_t>(match.length()) : 0;
}
