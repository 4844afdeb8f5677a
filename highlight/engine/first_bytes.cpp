#include "highlight/engine/first_bytes.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "highlight/engine/byte_classes.h"
#include "highlight/engine/pattern_form.h"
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

// A pattern that cannot start with the byte at a position still fails there
// only after trying its saved alternatives, each a retry that the tokenizer
// counts. Below this many the failure stays within the retries a match is
// charged nothing for (128), so skipping the call changes no count.
constexpr size_t most_choice_points = 32;

class Reader {
public:
    explicit Reader(const pattern_form& form) : form_(form), pieces_(form.pieces) {}

    first_bytes_reading read() {
        bool caseless = false;
        First first = alternation(caseless);
        // A leading look-ahead may scan far before the first byte decides.
        if (failed_ || k_ != pieces_.size() || first.nullable || first.leadingLookAhead) {
            return {all_bytes(), all_bytes(), {}};
        }
        // A match that can be empty (a look-ahead alone) says nothing of the
        // byte after the first.
        return {first.set, first.empty ? all_bytes() : first.one, std::move(first.pairs)};
    }

private:
    bool at(piece_kind kind) const { return k_ < pieces_.size() && pieces_[k_].kind == kind; }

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
            if (failed_ || !at(piece_kind::bar)) return result;
            // A quantifier after '|' repeats nothing.
            if (!pieces_[k_].quantifiers.empty()) return fail();
            ++k_;
        }
    }

    First sequence(bool& caseless) {
        First result;
        result.nullable = true;
        result.empty = true;
        while (!failed_ && k_ < pieces_.size() && !at(piece_kind::bar) && !at(piece_kind::close)) {
            First item = atom(caseless);
            if (failed_) break;
            // The quantifiers after the atom: for a group, those after its ')'.
            quantifiers(item, pieces_[quantified_]);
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

    static void optional(First& item) {
        item.nullable = true;
        item.empty = true;
    }

    static void quantifiers(First& item, const pattern_piece& piece) {
        for (const pattern_quantifier& q : piece.quantifiers) {
            if (q.mark == '*' || q.mark == '?') {
                optional(item);
                if (q.mark == '*') repeats(item);
            } else if (q.mark == '+') {
                repeats(item);
            } else {
                // No upper bound: at least two, for the pairs.
                const unsigned long upper = q.comma && !q.upper_given ? 2 : q.upper;
                if (!q.lower_given || q.lower == 0) optional(item);
                if (upper != 1) repeats(item);
                // Two rounds or more, none of them empty: never one byte.
                if (q.lower >= 2 && !item.empty) item.one.reset();
            }
            // A lazy '?' after it makes it optional once more to this
            // reading, a possessive '+' repeats it once more.
            if (q.mode == repeat_mode::lazy) optional(item);
            if (q.mode == repeat_mode::possessive) repeats(item);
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
        const pattern_piece& piece = pieces_[k_];
        quantified_ = k_;
        ++k_;
        const std::string_view text = form_.text_of(piece);
        switch (piece.kind) {
            case piece_kind::open:
                return group(piece, caseless);
            case piece_kind::bracket:
                if (!piece.bytes_known) return fail();
                return bytes(caseless ? piece.folded : piece.bytes);
            case piece_kind::dot:
                return bytes(all_bytes());
            case piece_kind::line_start:
            case piece_kind::line_end:
                return empty();
            case piece_kind::escape:
                if (piece.anchor) return empty();
                if (!piece.bytes_known) return fail();
                return bytes(caseless ? case_folded(piece.bytes) : piece.bytes);
            case piece_kind::character: {
                const auto c = static_cast<unsigned char>(text[0]);
                if (c < 0x80) return literal(c, caseless);
                // A character beyond ASCII may fold to an ASCII letter (the
                // Kelvin sign to "k").
                if (caseless) return bytes(all_bytes());
                First character = literal(c, false);
                // Written whole, it is matched byte for byte: never one
                // byte, and its next byte is beyond ASCII.
                if (text.size() > 1) {
                    character.one.reset();
                    character.pairs = {{character.set & high_bytes(), high_bytes()}};
                }
                return character;
            }
            default:
                return fail();  // a repeat of nothing, or what this reading does not follow
        }
    }

    // The group's body up to its ')', whose quantifiers are the group's.
    First closeGroup(First inner) {
        if (failed_) return inner;
        if (!at(piece_kind::close)) return fail();
        quantified_ = k_;
        ++k_;
        return inner;
    }

    First group(const pattern_piece& piece, bool& caseless) {
        bool inner = caseless;
        switch (piece.group) {
            case group_kind::capture:
            case group_kind::plain:
            case group_kind::atomic:
            case group_kind::named:
                return closeGroup(alternation(inner));
            case group_kind::ahead:
            case group_kind::not_ahead:
            case group_kind::behind:
            case group_kind::not_behind: {
                const First body = closeGroup(alternation(inner));
                // A look-behind at the start of the subject sees nothing and
                // ends at once.
                if (piece.group == group_kind::behind || piece.group == group_kind::not_behind) return empty();
                // A body that can match empty may scan far wherever it is tried.
                if (body.nullable || body.leadingLookAhead) {
                    First result = empty();
                    result.leadingLookAhead = true;
                    return result;
                }
                // (?=B) holds only where B can start, like a byte consumed;
                // (?!B) consumes nothing, but B runs where it can start.
                return zeroWidth(body.set, piece.group == group_kind::not_ahead);
            }
            case group_kind::comment:
                return empty();
            case group_kind::options:
                // "(?i)": to the end of the group it stands in.
                if (piece.caseless >= 0) caseless = piece.caseless == 1;
                return empty();
            case group_kind::options_group:
                if (piece.caseless >= 0) inner = piece.caseless == 1;
                return closeGroup(alternation(inner));
            default:
                return fail();  // extended mode and other options are not followed
        }
    }

    const pattern_form& form_;
    const std::vector<pattern_piece>& pieces_;
    size_t k_ = 0;
    size_t quantified_ = 0;  // the piece whose quantifiers the last atom takes
    bool failed_ = false;
};

}  // namespace

first_bytes_reading pattern_first_reading(const pattern_form& form) {
    if (form.choice_points > most_choice_points) return {all_bytes(), all_bytes(), {}};
    return Reader(form).read();
}

first_bytes_reading pattern_first_reading(const char* source) { return pattern_first_reading(pattern_read(source)); }

byte_set pattern_first_bytes(const char* source) { return pattern_first_reading(source).first; }

byte_set bytes_after_first(const first_bytes_reading& reading, unsigned char first) {
    if (reading.one.test(first)) return all_bytes();
    byte_set next;
    for (const auto& [from, to] : reading.pairs) {
        if (from.test(first)) next |= to;
    }
    return next;
}
