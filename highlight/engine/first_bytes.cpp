#include "highlight/engine/first_bytes.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hexValue(unsigned char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

byte_set range(unsigned from, unsigned to) {
    byte_set set;
    for (unsigned c = from; c <= to; ++c) set.set(c);
    return set;
}

// Every byte a character of two or more UTF-8 bytes can start with, and
// then some: the pieces below add them whenever non-ASCII text may match.
const byte_set& highBytes() {
    static const byte_set set = range(0x80, 0xFF);
    return set;
}

byte_set allBytes() { return byte_set().set(); }

byte_set digits() { return range('0', '9') | highBytes(); }
byte_set wordBytes() { return range('0', '9') | range('a', 'z') | range('A', 'Z') | byte_set().set('_') | highBytes(); }
// The information separators 0x1C to 0x1F count as space in some Unicode
// readings; taking them in costs nothing.
byte_set spaceBytes() { return range('\t', '\r') | range(0x1C, 0x1F) | byte_set().set(' ') | highBytes(); }
// \h is a hex digit here; horizontal space too, in case a syntax reads it so.
byte_set hexOrBlank() { return range('0', '9') | range('a', 'f') | range('A', 'F') | byte_set().set(' ').set('\t') | highBytes(); }

// Both cases of every ASCII letter in the set; non-ASCII folds (the Kelvin
// sign for "k", "ß" for "ss") start with a high byte.
byte_set caseFolded(byte_set set) {
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        if (set.test(c) || set.test(c - 32)) set.set(c).set(c - 32);
    }
    return set | highBytes();
}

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
        if (failed_ || *p_ != '\0' || first.nullable || first.leadingLookAhead) return {allBytes(), allBytes(), {}};
        // A match that can be empty (a look-ahead alone) says nothing of the
        // byte after the first.
        return {first.set, first.empty ? allBytes() : first.one, std::move(first.pairs)};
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
                while (isDigit(*q)) {
                    lower = lower * 10 + (*q++ - '0');
                    lowerGiven = anyDigit = true;
                }
                upper = lower;
                if (*q == ',') {
                    ++q;
                    upper = 0;
                    while (isDigit(*q)) {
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
        result.set = allBytes();
        result.nullable = result.empty = true;
        result.one = allBytes();
        return result;
    }

    // One character: a byte beyond ASCII starts a longer one, whose next
    // byte is beyond ASCII too.
    static First bytes(byte_set set) {
        First result;
        result.set = set;
        result.one = set;
        addPair(result.pairs, set & highBytes(), highBytes());
        return result;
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
        if (c >= 0x80) set |= highBytes();
        return bytes(caseless && isLetter(c) ? caseFolded(set) : set);
    }

    First atom(bool& caseless) {
        const unsigned char c = *p_++;
        switch (c) {
            case '(':
                return group(caseless);
            case '[': {
                const byte_set set = characterClass(caseless);
                return failed_ ? fail() : bytes(set);
            }
            case '.':
                return bytes(allBytes());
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
                    if (caseless) return bytes(allBytes());
                    First character = literal(c, false);
                    // Written whole, it is matched whole: never one byte.
                    if (p_ > start) character.one.reset();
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
                if (!escapedSet(set, /*inClass=*/false)) return fail();
                return bytes(caseless ? caseFolded(set) : set);
            }
        }
    }

    // An escape that stands for one character or a class of them, inside a
    // class or outside; false for anything not followed.
    bool escapedSet(byte_set& set, bool inClass) {
        const unsigned char c = *p_++;
        switch (c) {
            case 'd': set = digits(); return true;
            case 'w': set = wordBytes(); return true;
            case 's': set = spaceBytes(); return true;
            case 'h': set = hexOrBlank(); return true;
            case 'D': case 'W': case 'S': case 'H': set = allBytes(); return true;
            case 'n': set.set('\n'); return true;
            case 't': set.set('\t'); return true;
            case 'r': set.set('\r'); return true;
            case 'f': set.set('\f'); return true;
            case 'v': set.set('\v'); return true;
            case 'a': set.set('\a'); return true;
            case 'e': set.set(0x1B); return true;
            case 'b':
                if (!inClass) return false;
                set.set('\b');
                return true;
            case 'x': return hexEscape(set);
            case 'u': return fixedHex(set, 4);
            case '0': {
                unsigned value = 0;
                for (int i = 0; i < 2 && *p_ >= '0' && *p_ <= '7'; ++i) value = value * 8 + (*p_++ - '0');
                setCodePoint(set, value);
                return true;
            }
            default:
                // Escaped punctuation stands for itself; an escaped letter or
                // digit not listed above is a feature this reading skips.
                if (isLetter(c) || isDigit(c) || c >= 0x80 || c == '\0') return false;
                set.set(c);
                return true;
        }
    }

    static void setCodePoint(byte_set& set, unsigned long value) {
        if (value < 0x80) {
            set.set(value);
        } else {
            set |= highBytes();
        }
    }

    bool hexEscape(byte_set& set) {
        if (*p_ == '{') {
            ++p_;
            unsigned long value = 0;
            int count = 0;
            while (isHex(*p_) && count < 8) {
                value = value * 16 + hexValue(*p_++);
                ++count;
            }
            if (*p_ != '}' || count == 0) return false;
            ++p_;
            setCodePoint(set, value);
            return true;
        }
        unsigned value = 0;
        for (int i = 0; i < 2 && isHex(*p_); ++i) value = value * 16 + hexValue(*p_++);
        setCodePoint(set, value);
        return true;
    }

    bool fixedHex(byte_set& set, int digitsWanted) {
        unsigned long value = 0;
        for (int i = 0; i < digitsWanted; ++i) {
            if (!isHex(*p_)) return false;
            value = value * 16 + hexValue(*p_++);
        }
        setCodePoint(set, value);
        return true;
    }

    // After '['. The set of bytes the class can start a character with.
    byte_set characterClass(bool caseless) {
        bool negated = false;
        if (*p_ == '^') {
            negated = true;
            ++p_;
        }
        byte_set set;
        // Members read as more bytes than they hold (\W, a POSIX bracket, a
        // nested class, an intersection): their complement would hold too
        // few, so a negated class with one of them is every byte.
        bool inexact = false;
        bool first = true;
        for (;;) {
            const unsigned char c = *p_;
            if (c == '\0') {
                failed_ = true;
                return allBytes();
            }
            if (c == ']' && !first) {
                ++p_;
                break;
            }
            first = false;
            if (c == '&' && p_[1] == '&') {
                // Taken as a union: more bytes, never fewer, unless negated.
                inexact = true;
                p_ += 2;
                continue;
            }
            if (c == '[') {
                if (p_[1] == ':') {
                    const char* end = std::strstr(reinterpret_cast<const char*>(p_), ":]");
                    if (end == nullptr) {
                        failed_ = true;
                        return allBytes();
                    }
                    set = allBytes();  // a POSIX bracket: not worth telling apart
                    inexact = true;
                    p_ = reinterpret_cast<const unsigned char*>(end) + 2;
                    continue;
                }
                ++p_;
                set |= characterClass(caseless);
                inexact = true;
                if (failed_) return allBytes();
                continue;
            }
            // One character, or a range from it.
            byte_set single;
            unsigned long from = 0;
            bool isSingleChar = true;
            if (c == '\\') {
                ++p_;
                const unsigned char e = *p_;
                if (!escapedSet(single, /*inClass=*/true)) {
                    failed_ = true;
                    return allBytes();
                }
                if (e == 'D' || e == 'W' || e == 'S' || e == 'H' || e == 'h' || e == 's') inexact = true;
                // Only an escape for one character can start a range.
                isSingleChar = single.count() == 1 && e != 'd' && e != 'w' && e != 's' && e != 'h';
                from = isSingleChar ? firstSet(single) : 0;
            } else {
                from = c;
                ++p_;
                if (c >= 0x80) {
                    while ((*p_ & 0xC0) == 0x80) ++p_;
                    isSingleChar = false;  // a range from it reaches only high bytes
                }
                single.set(c);
                if (c >= 0x80) single |= highBytes();
            }
            set |= single;
            if (*p_ == '-' && p_[1] != ']' && p_[1] != '\0') {
                const unsigned char* dash = p_;
                ++p_;
                unsigned long to = 0;
                byte_set end;
                if (*p_ == '\\') {
                    ++p_;
                    if (!escapedSet(end, /*inClass=*/true) || end.count() != 1) {
                        failed_ = true;
                        return allBytes();
                    }
                    to = firstSet(end);
                } else if (*p_ == '[') {
                    p_ = dash;  // "a-[" : the '-' is a literal, read next round
                    set.set('-');
                    ++p_;
                    continue;
                } else {
                    to = *p_++;
                    if (to >= 0x80) {
                        while ((*p_ & 0xC0) == 0x80) ++p_;
                    }
                }
                if (!isSingleChar || to >= 0x80) set |= highBytes();
                const unsigned long last = to >= 0x80 ? 0x7F : to;
                for (unsigned long b = from; isSingleChar && b <= last; ++b) set.set(b);
            }
        }
        if (negated) {
            if (caseless || inexact) return allBytes();
            set.flip();
            return set | highBytes();
        }
        return caseless ? caseFolded(set) : set;
    }

    static unsigned long firstSet(const byte_set& set) {
        for (unsigned long b = 0; b < 256; ++b) {
            if (set.test(b)) return b;
        }
        return 0;
    }

    const unsigned char* p_;
    bool failed_ = false;
};

}  // namespace

first_bytes_reading pattern_first_reading(const char* source) {
    if (choicePoints(source) > most_choice_points) return {allBytes(), allBytes(), {}};
    return Reader(source).read();
}

byte_set pattern_first_bytes(const char* source) { return pattern_first_reading(source).first; }

byte_set bytes_after_first(const first_bytes_reading& reading, unsigned char first) {
    if (reading.one.test(first)) return allBytes();
    byte_set next;
    for (const auto& [from, to] : reading.pairs) {
        if (from.test(first)) next |= to;
    }
    return next;
}
