#include "highlight/engine/byte_classes.h"

#include <cstring>

#include "highlight/engine/pattern_syntax.h"
namespace {

bool isHex(unsigned char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(unsigned char c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

byte_set range(unsigned from, unsigned to) {
    byte_set set;
    for (unsigned c = from; c <= to; ++c) set.set(c);
    return set;
}

byte_set digits() { return range('0', '9') | high_bytes(); }
byte_set wordBytes() { return range('0', '9') | range('a', 'z') | range('A', 'Z') | byte_set().set('_') | high_bytes(); }
// The information separators 0x1C to 0x1F count as space in some Unicode
// readings; taking them in costs nothing.
byte_set spaceBytes() { return range('\t', '\r') | range(0x1C, 0x1F) | byte_set().set(' ') | high_bytes(); }
// \h is a hex digit here; horizontal space too, in case a syntax reads it so.
byte_set hexOrBlank() { return range('0', '9') | range('a', 'f') | range('A', 'F') | byte_set().set(' ').set('\t') | high_bytes(); }

void setCodePoint(byte_set& set, unsigned long value) {
    if (value < 0x80) {
        set.set(value);
    } else {
        set |= high_bytes();
    }
}

bool hexEscape(const unsigned char*& p, byte_set& set) {
    if (*p == '{') {
        ++p;
        unsigned long value = 0;
        int count = 0;
        while (isHex(*p) && count < 8) {
            value = value * 16 + hexValue(*p++);
            ++count;
        }
        if (*p != '}' || count == 0) return false;
        ++p;
        setCodePoint(set, value);
        return true;
    }
    unsigned value = 0;
    for (int i = 0; i < 2 && isHex(*p); ++i) value = value * 16 + hexValue(*p++);
    setCodePoint(set, value);
    return true;
}

bool fixedHex(const unsigned char*& p, byte_set& set, int digitsWanted) {
    unsigned long value = 0;
    for (int i = 0; i < digitsWanted; ++i) {
        if (!isHex(*p)) return false;
        value = value * 16 + hexValue(*p++);
    }
    setCodePoint(set, value);
    return true;
}

unsigned long firstSet(const byte_set& set) {
    for (unsigned long b = 0; b < 256; ++b) {
        if (set.test(b)) return b;
    }
    return 0;
}

}  // namespace

const byte_set& high_bytes() {
    static const byte_set set = range(0x80, 0xFF);
    return set;
}

byte_set all_bytes() { return byte_set().set(); }

byte_set case_folded(byte_set set) {
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        if (set.test(c) || set.test(c - 32)) set.set(c).set(c - 32);
    }
    return set | high_bytes();
}

bool read_escaped_set(const unsigned char*& p, byte_set& set, bool in_class) {
    const unsigned char c = *p++;
    switch (c) {
        case 'd': set = digits(); return true;
        case 'w': set = wordBytes(); return true;
        case 's': set = spaceBytes(); return true;
        case 'h': set = hexOrBlank(); return true;
        case 'D': case 'W': case 'S': case 'H': set = all_bytes(); return true;
        case 'n': set.set('\n'); return true;
        case 't': set.set('\t'); return true;
        case 'r': set.set('\r'); return true;
        case 'f': set.set('\f'); return true;
        case 'v': set.set('\v'); return true;
        case 'a': set.set('\a'); return true;
        case 'e': set.set(0x1B); return true;
        case 'b':
            if (!in_class) return false;
            set.set('\b');
            return true;
        case 'x': return hexEscape(p, set);
        case 'u': return fixedHex(p, set, 4);
        case '0': {
            unsigned value = 0;
            for (int i = 0; i < 2 && *p >= '0' && *p <= '7'; ++i) value = value * 8 + (*p++ - '0');
            setCodePoint(set, value);
            return true;
        }
        default:
            // Escaped punctuation stands for itself; an escaped letter or
            // digit not listed above is a feature this reading skips.
            if (is_ascii_letter(c) || is_ascii_digit(c) || c >= 0x80 || c == '\0') return false;
            set.set(c);
            return true;
    }
}

bool read_character_class(const unsigned char*& p, bool caseless, byte_set& result) {
    bool negated = false;
    if (*p == '^') {
        negated = true;
        ++p;
    }
    byte_set set;
    // Members read as more bytes than they hold (\W, a POSIX bracket, a
    // nested class, an intersection): their complement would hold too
    // few, so a negated class with one of them is every byte.
    bool inexact = false;
    bool first = true;
    for (;;) {
        const unsigned char c = *p;
        if (c == '\0') return false;
        if (c == ']' && !first) {
            ++p;
            break;
        }
        first = false;
        if (c == '&' && p[1] == '&') {
            // Taken as a union: more bytes, never fewer, unless negated.
            inexact = true;
            p += 2;
            continue;
        }
        if (c == '[') {
            if (p[1] == ':') {
                const char* end = std::strstr(reinterpret_cast<const char*>(p), ":]");
                if (end == nullptr) return false;
                set = all_bytes();  // a POSIX bracket: not worth telling apart
                inexact = true;
                p = reinterpret_cast<const unsigned char*>(end) + 2;
                continue;
            }
            ++p;
            byte_set inner;
            if (!read_character_class(p, caseless, inner)) return false;
            set |= inner;
            inexact = true;
            continue;
        }
        // One character, or a range from it.
        byte_set single;
        unsigned long from = 0;
        bool isSingleChar = true;
        if (c == '\\') {
            ++p;
            const unsigned char e = *p;
            if (!read_escaped_set(p, single, /*in_class=*/true)) return false;
            if (e == 'D' || e == 'W' || e == 'S' || e == 'H' || e == 'h' || e == 's') inexact = true;
            // Only an escape for one character can start a range.
            isSingleChar = single.count() == 1 && e != 'd' && e != 'w' && e != 's' && e != 'h';
            from = isSingleChar ? firstSet(single) : 0;
        } else {
            from = c;
            ++p;
            if (c >= 0x80) {
                while ((*p & 0xC0) == 0x80) ++p;
                isSingleChar = false;  // a range from it reaches only high bytes
            }
            single.set(c);
            if (c >= 0x80) single |= high_bytes();
        }
        set |= single;
        if (*p == '-' && p[1] != ']' && p[1] != '\0') {
            const unsigned char* dash = p;
            ++p;
            unsigned long to = 0;
            byte_set end;
            if (*p == '\\') {
                ++p;
                if (!read_escaped_set(p, end, /*in_class=*/true) || end.count() != 1) return false;
                to = firstSet(end);
            } else if (*p == '[') {
                p = dash;  // "a-[" : the '-' is a literal, read next round
                set.set('-');
                ++p;
                continue;
            } else {
                to = *p++;
                if (to >= 0x80) {
                    while ((*p & 0xC0) == 0x80) ++p;
                }
            }
            if (!isSingleChar || to >= 0x80) set |= high_bytes();
            const unsigned long last = to >= 0x80 ? 0x7F : to;
            for (unsigned long b = from; isSingleChar && b <= last; ++b) set.set(b);
        }
    }
    if (negated) {
        if (caseless || inexact) {
            result = all_bytes();
        } else {
            result = set.flip() | high_bytes();
        }
        return true;
    }
    result = caseless ? case_folded(set) : set;
    return true;
}
