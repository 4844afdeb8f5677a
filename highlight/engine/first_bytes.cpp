#include "highlight/engine/first_bytes.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "highlight/engine/byte_classes.h"
#include "highlight/engine/pattern_syntax.h"

namespace {


using byte_pairs = std::vector<std::pair<byte_set, byte_set>>;

struct First {
    byte_set set;
    bool nullable = false;
    bool leadingLookAhead = false;  // a look-ahead that may scan far runs before anything is consumed
    // For the byte after the first: whether it can match the empty string
    // (look-arounds included), the bytes it can match alone, and the pairs
    // of a byte and the next one that can occur inside a match.
    bool empty = false;
    byte_set one;
    byte_pairs pairs;
};

void addPairs(byte_pairs& to, const byte_pairs& from) { to.insert(to.end(), from.begin(), from.end()); }

void addPair(byte_pairs& to, const byte_set& first, const byte_set& second) {
    if (first.any() && second.any()) to.emplace_back(first, second);
}

// Saved alternatives a pattern can have: '|', '?', '*', '+' and '{' outside
// escapes (inside classes too, which only counts more).
size_t choicePoints(const char* source) {
    size_t count = 0;
    for (const char* p = source; *p != '\0'; ++p) {
        if (*p == '\\' && p[1] != '\0') {
            ++p;
        } else if (std::strchr("|?*+{", *p) != nullptr) {
            ++count;
        }
    }
    return count;
}

// A pattern that cannot start with the byte at a position still fails there
// only after trying its saved alternatives, each a retry that the tokenizer
// counts. Below this many the failure stays within the retries a match is
// charged nothing for (128), so skipping the call changes no count.
constexpr size_t most_choice_points = 32;

class Reader {
public:
    explicit Reader(const char* source) : p_(reinterpret_cast<const unsigned char*>(source)) {}

    first_bytes_reading read() {
        bool caseless = false;
        First first = alternation(caseless);
        // A leading look-ahead may scan far before the first byte decides.
        if (failed_ || *p_ != '\0' || first.nullable || first.leadingLookAhead) return {all_bytes(), all_bytes(), {}};
        // A match that can be empty (a look-ahead alone) says nothing of the
        // byte after the first.
        return {first.set, first.empty ? all_bytes() : first.one, std::move(first.pairs)};
    }

private:
    // Alternatives up to the closing ')' of the group or the end. An option
    // switch such as "(?i)" holds to the group's end, across later
    // alternatives too.
    First alternation(bool& caseless) {
        First result;
        for (;;) {
            const First one = sequence(caseless);
            result.set |= one.set;
            result.nullable = result.nullable || one.nullable;
            result.leadingLookAhead = result.leadingLookAhead || one.leadingLookAhead;
            result.empty = result.empty || one.empty;
            result.one |= one.one;
            addPairs(result.pairs, one.pairs);
            if (failed_ || *p_ != '|') return result;
            ++p_;
        }
    }

    First sequence(bool& caseless) {
        First result;
        result.nullable = true;
        result.empty = true;
        while (!failed_ && *p_ != '\0' && *p_ != '|' && *p_ != ')') {
            First item = atom(caseless);
            quantifiers(item);
            // Pairs across the two: a one-byte match of what came before,
            // then the first byte of this item.
            addPair(result.pairs, result.one, item.set);
            if (result.empty) addPairs(result.pairs, item.pairs);
            result.one = (item.empty ? result.one : byte_set()) | (result.empty ? item.one : byte_set());
            result.empty = result.empty && item.empty;
            // Only what can start the sequence counts: items after the
            // first one that cannot be empty are still read, to find the end.
            if (result.nullable) {
                result.set |= item.set;
                result.leadingLookAhead = result.leadingLookAhead || item.leadingLookAhead;
            }
            result.nullable = result.nullable && item.nullable;
        }
        return result;
    }

    void quantifiers(First& item) {
        for (;;) {
            const unsigned char c = *p_;
            if (c == '*' || c == '?') {
                item.nullable = true;
                item.empty = true;
                if (c == '*') repeats(item);
                ++p_;
            } else if (c == '+') {
                repeats(item);
                ++p_;
            } else if (c == '{') {
                const unsigned char* q = p_ + 1;
                bool lowerGiven = false, anyDigit = false, upperGiven = false;
                unsigned long lower = 0, upper = 0;
                while (is_ascii_digit(*q)) {
                    lower = lower * 10 + (*q++ - '0');
                    lowerGiven = anyDigit = true;
                }
                upper = lower;
                if (*q == ',') {
                    ++q;
                    upper = 0;
                    while (is_ascii_digit(*q)) {
                        upper = upper * 10 + (*q++ - '0');
                        anyDigit = upperGiven = true;
                    }
                    if (!upperGiven) upper = 2;  // no bound: at least two, for the pairs
                }
                if (*q != '}' || !anyDigit) return;  // a literal '{': the next atom
                if (!lowerGiven || lower == 0) {
                    item.nullable = true;
                    item.empty = true;
                }
                if (upper != 1) repeats(item);
                // Two rounds or more, none of them empty: never one byte.
                if (lower >= 2 && !item.empty) item.one.reset();
                p_ = q + 1;
            } else {
                return;
            }
        }
    }

    // A second round of the item may follow a one-byte first round.
    static void repeats(First& item) { addPair(item.pairs, item.one, item.set); }

    First fail() {
        failed_ = true;
        First result;
        result.set = all_bytes();
        result.nullable = result.empty = true;
        result.one = all_bytes();
        return result;
    }

    // One character. Oniguruma reads a character's length from its first
    // byte alone: after a byte from 0xC0 on, the next byte belongs to the
    // same character whatever it is, and on text that is not valid UTF-8 it
    // may be ASCII ("\xC3." is one word character to \w).
    static First bytes(byte_set set) {
        First result;
        result.set = set;
        result.one = set;
        addPair(result.pairs, set & lead_bytes(), all_bytes());
        return result;
    }

    static const byte_set& lead_bytes() {
        static const byte_set leads = [] {
            byte_set made;
            for (unsigned b = 0xC0; b <= 0xFF; ++b) made.set(b);
            return made;
        }();
        return leads;
    }

    static First empty() {
        First result;
        result.nullable = result.empty = true;
        return result;
    }

    // Consumes nothing, but holds only where the body can start.
    static First zeroWidth(const byte_set& set, bool nullable) {
        First result;
        result.set = set;
        result.nullable = nullable;
        result.empty = true;
        return result;
    }

    First literal(unsigned char c, bool caseless) {
        byte_set set;
        set.set(c);
        if (c >= 0x80) set |= high_bytes();
        return bytes(caseless && is_ascii_letter(c) ? case_folded(set) : set);
    }

    First atom(bool& caseless) {
        const unsigned char c = *p_++;
        switch (c) {
            case '(':
                return group(caseless);
            case '[': {
                byte_set set;
                return read_character_class(p_, caseless, set) ? bytes(set) : fail();
            }
            case '.':
                return bytes(all_bytes());
            case '^':
            case '$':
                return empty();
            case '\\':
                return escape(caseless);
            case '*':
            case '+':
            case '?':
                return fail();  // a repeat of nothing: not a pattern this reading follows
            default:
                if (c >= 0x80) {
                    const unsigned char* start = p_;
                    while ((*p_ & 0xC0) == 0x80) ++p_;
                    // A character beyond ASCII may fold to an ASCII letter
                    // (the Kelvin sign to "k").
                    if (caseless) return bytes(all_bytes());
                    First character = literal(c, false);
                    // Written whole, it is matched byte for byte: never one
                    // byte, and its next byte is beyond ASCII.
                    if (p_ > start) {
                        character.one.reset();
                        character.pairs = {{character.set & high_bytes(), high_bytes()}};
                    }
                    return character;
                }
                return literal(c, caseless);
        }
    }

    First closeGroup(First inner) {
        if (*p_ != ')') return fail();
        ++p_;
        return inner;
    }

    First group(bool& caseless) {
        bool inner = caseless;
        if (*p_ != '?') return closeGroup(alternation(inner));
        ++p_;
        const unsigned char kind = *p_;
        if (kind == ':' || kind == '>') {
            ++p_;
            return closeGroup(alternation(inner));
        }
        if (kind == '=' || kind == '!' || (kind == '<' && (p_[1] == '=' || p_[1] == '!'))) {
            const bool behind = kind == '<';
            p_ += behind ? 2 : 1;
            const First body = closeGroup(alternation(inner));
            // A look-behind at the start of the subject sees nothing and ends
            // at once.
            if (behind) return empty();
            // A body that can match empty may scan far wherever it is tried.
            if (body.nullable || body.leadingLookAhead) {
                First result = empty();
                result.leadingLookAhead = true;
                return result;
            }
            // (?=B) holds only where B can start, like a byte consumed;
            // (?!B) consumes nothing, but B runs where it can start.
            if (kind == '=') return zeroWidth(body.set, false);
            return zeroWidth(body.set, true);
        }
        if (kind == '#') {
            while (*p_ != '\0' && *p_ != ')') ++p_;
            return closeGroup(empty());
        }
        if (kind == '<' || kind == '\'') {
            const char close = kind == '<' ? '>' : '\'';
            while (*p_ != '\0' && *p_ != close) ++p_;
            if (*p_ == '\0') return fail();
            ++p_;
            return closeGroup(alternation(inner));
        }
        // Options: "(?i)", "(?m-i)", "(?i:...)". Extended mode and anything
        // else are not followed.
        bool on = true;
        for (;; ++p_) {
            const unsigned char option = *p_;
            if (option == 'i') {
                inner = on;
            } else if (option == 'm') {
                // Dot-all: a dot is every byte here already.
            } else if (option == '-') {
                on = false;
            } else if (option == ')') {
                ++p_;
                caseless = inner;
                return empty();
            } else if (option == ':') {
                ++p_;
                return closeGroup(alternation(inner));
            } else {
                return fail();
            }
        }
    }

    // After a backslash outside a class.
    First escape(bool caseless) {
        const unsigned char c = *p_;
        if (c == '\0') return fail();
        switch (c) {
            case 'A': case 'z': case 'Z': case 'G': case 'b': case 'B': case 'K':
                ++p_;
                return empty();
            default: {
                byte_set set;
                if (!read_escaped_set(p_, set, /*in_class=*/false)) return fail();
                return bytes(caseless ? case_folded(set) : set);
            }
        }
    }

    const unsigned char* p_;
    bool failed_ = false;
};

}  // namespace

first_bytes_reading pattern_first_reading(const char* source) {
    if (choicePoints(source) > most_choice_points) return {all_bytes(), all_bytes(), {}};
    return Reader(source).read();
}

byte_set pattern_first_bytes(const char* source) { return pattern_first_reading(source).first; }

byte_set bytes_after_first(const first_bytes_reading& reading, unsigned char first) {
    if (reading.one.test(first)) return all_bytes();
    byte_set next;
    for (const auto& [from, to] : reading.pairs) {
        if (from.test(first)) next |= to;
    }
    return next;
}
