/*
 * Splits the text of a regular expression into a flat, left-to-right list of pieces, each with its
 * byte range, kind, quantifiers and, where it can be worked out, the set of bytes it takes.
 * pattern_read copies the text and runs a Reader over the copy; pattern_read_kept does so once per
 * distinct text and keeps the result. Groups form no tree: opening and closing pieces stand in the
 * list as they come, and pairing them is left to the caller. Text that cannot be followed yields
 * an unknown piece or a vaguer group kind, not an error.
 */
#include "highlight/engine/pattern_form.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "highlight/engine/byte_classes.h"
#include "highlight/engine/pattern_syntax.h"

namespace {

// The end of an interval quantifier "{n}", "{n,}", "{n,m}" or "{,m}" at
// `at`, or `at` when the brace is a literal.
size_t intervalEnd(std::string_view p, size_t at) {
    size_t i = at + 1;
    const size_t digitsStart = i;
    while (i < p.size() && is_ascii_digit(p[i])) ++i;
    bool any = i > digitsStart;
    if (i < p.size() && p[i] == ',') {
        ++i;
        const size_t second = i;
        while (i < p.size() && is_ascii_digit(p[i])) ++i;
        any = any || i > second;
    }
    // At least one bound must be given, so "{,}" is a literal. In "a{2,5}" with `at` 1, the digits
    // end at 3, the comma is passed, the second digits end at 5 and the result is 6.
    return any && i < p.size() && p[i] == '}' ? i + 1 : at;
}

// The end of the bracket class that opens at `at` (nested classes and
// escapes included), or npos when it does not close.
size_t classEnd(std::string_view p, size_t at) {
    size_t i = at + 1;
    if (i < p.size() && p[i] == '^') ++i;
    // In "[]a]" the ']' at 1 is stepped over here, so the class ends at 4 and not at 2.
    if (i < p.size() && p[i] == ']') ++i;  // a first ']' is literal
    while (i < p.size()) {
        if (p[i] == '\\') {
            // This may step past the end when the backslash is the last byte; the loop then stops
            // and the class counts as unclosed.
            i += 2;
        } else if (p[i] == '[') {
            const size_t inner = classEnd(p, i);
            if (inner == std::string_view::npos) return inner;
            i = inner;
        } else if (p[i] == ']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// The characters a one-character piece takes when it names them all: a
// plain character, a backslash before ASCII punctuation, or a class that
// lists only such characters ("[eE]", "[\-+]"). A class "lists its
// characters" only when it is not negated and holds no unescaped '-' (a
// range), '[' (a nested class or POSIX bracket) or '&' (an intersection),
// and no byte from 0x80: a character beyond ASCII is never listed, so it is
// never a literal. Empty for anything else.
}  // namespace

// The piece must come without its quantifiers: the last byte of a class is taken to be its ']' and
// is not checked. Characters are returned in written order, duplicates included.
std::string pattern_listed(std::string_view piece) {
    if (piece.size() == 1 && std::strchr("[.\\", piece[0]) == nullptr) return std::string(piece);
    if (piece.size() == 2 && piece[0] == '\\' && std::ispunct(static_cast<unsigned char>(piece[1]))) {
        return std::string(1, piece[1]);
    }
    // A character of several UTF-8 bytes also ends here, having neither a backslash nor a bracket
    // in front.
    if (piece.size() < 3 || piece[0] != '[' || piece[1] == '^') return "";
    std::string listed;
    for (size_t i = 1; i + 1 < piece.size(); ++i) {
        char c = piece[i];
        if (c == '\\') {
            // In "[\-+]" the backslash at 1 moves on to the '-', which is listed as a plain
            // character, and '+' follows: the result is "-+". A letter or digit after the
            // backslash, as in "[\d]", gives up on the whole class.
            c = piece[++i];
            if (!std::ispunct(static_cast<unsigned char>(c))) return "";
        } else if (c == '-' || c == '[' || c == '&' || static_cast<unsigned char>(c) >= 0x80) {
            return "";
        }
        listed += c;
    }
    return listed;
}

namespace {

// Counts by bytes alone, without regard to classes or group openings: "(?:a|b)+" counts 3, for the
// '?', the '|' and the '+', and "[*]" counts 1. Only escaped characters are left out.
size_t countChoicePoints(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (std::strchr("|?*+{", text[i]) != nullptr) {
            ++count;
        }
    }
    return count;
}

// Walks the text once, appending to the form it was given. Its view points into that form's own
// text, so the form must be neither moved nor have its text changed while the reader is in use.
class Reader {
public:
    explicit Reader(pattern_form& form) : form_(form), p_(form.text) {}

    void read() {
        // A piece takes at least one byte, so this room is enough and the list never grows while
        // being read. The same fact makes the loop below end.
        form_.pieces.reserve(p_.size());
        size_t i = 0;
        while (i < p_.size()) i = piece(i);
        form_.pieces.shrink_to_fit();  // kept for the process: room for every byte is too much
    }

private:
    // One piece from `at`, with its quantifiers; where the next starts.
    size_t piece(size_t at) {
        pattern_piece piece{};
        piece.kind = piece_kind::unknown;
        piece.begin = static_cast<uint32_t>(at);
        size_t end = at + 1;
        const char c = p_[at];
        // A quantifier on a group lands on its closing piece: "(ab)+" puts the '+' on the ')'.
        // Right after an opening piece there is nothing to repeat yet, so a '*' there becomes a
        // piece of its own.
        bool quantifiable = true;
        if (c == '\\') {
            end = escape(at, piece);
        } else if (c == '[') {
            end = bracket(at, piece);
        } else if (c == '(') {
            end = group(at, piece);
            // A comment or an option switch is no group to close.
            quantifiable = piece.kind != piece_kind::open || piece.group == group_kind::comment ||
                           piece.group == group_kind::options;
        } else if (c == ')') {
            piece.kind = piece_kind::close;
        } else if (c == '|') {
            piece.kind = piece_kind::bar;
        } else if (c == '^') {
            piece.kind = piece_kind::line_start;
        } else if (c == '$') {
            piece.kind = piece_kind::line_end;
        } else if (c == '.') {
            piece.kind = piece_kind::dot;
            piece.one_character = true;
            piece.bytes_known = true;
            piece.bytes = all_bytes();
        } else if (c == '*' || c == '+' || c == '?') {
            piece.kind = piece_kind::unknown;  // a quantifier with nothing before it
        } else {
            piece.kind = piece_kind::character;
            piece.one_character = true;
            // An interval that follows something repeatable is taken by quantifiers(), so a
            // well-formed one is met here only where nothing precedes it, as in "{2}" at the start
            // or just after "(". Its brace is then kept as a character, with this flag set.
            piece.opens_interval = c == '{' && intervalEnd(p_, at) != at;
            end = at + utf8_lead_length(static_cast<unsigned char>(c));
            // A character cut short by the end of the text must not reach beyond it.
            if (end > p_.size()) end = p_.size();
        }
        piece.end = static_cast<uint32_t>(end);
        size_t q = end;
        if (quantifiable) q = quantifiers(end, piece);
        // `end` stops before the quantifiers and `quantifier_end` after them: for "a+?b" the first
        // piece has 0, 1 and 3 as begin, end and quantifier end, and the next starts at 3. Without
        // quantifiers the two ends are equal.
        piece.quantifier_end = static_cast<uint32_t>(q);
        form_.pieces.push_back(std::move(piece));
        return q;
    }

    // Collects stacked quantifiers in written order and returns where they end, or `at` if there
    // are none. "a+*?" gives two: a '+', then a lazy '*'.
    size_t quantifiers(size_t at, pattern_piece& piece) {
        size_t q = at;
        for (;;) {
            pattern_quantifier quantifier{};
            if (q < p_.size() && (p_[q] == '*' || p_[q] == '+' || p_[q] == '?')) {
                quantifier.mark = p_[q];
                ++q;
            } else if (q < p_.size() && p_[q] == '{' && intervalEnd(p_, q) != q) {
                const size_t close = intervalEnd(p_, q);
                quantifier.mark = '{';
                size_t i = q + 1;
                // No bounds check is needed in these digit loops: intervalEnd has already found
                // the '}' that stops them.
                while (is_ascii_digit(p_[i])) {
                    quantifier.lower = quantifier.lower * 10 + static_cast<uint32_t>(p_[i++] - '0');
                    quantifier.lower_given = true;
                }
                quantifier.upper = quantifier.lower;
                if (p_[i] == ',') {
                    quantifier.comma = true;
                    // "{3}" keeps 3 for both bounds, but after a comma the upper one starts
                    // afresh. An upper of 0 with `upper_given` unset means no upper bound was
                    // written, as in "{2,}"; "{,4}" likewise leaves `lower_given` unset.
                    quantifier.upper = 0;
                    ++i;
                    while (is_ascii_digit(p_[i])) {
                        quantifier.upper = quantifier.upper * 10 + static_cast<uint32_t>(p_[i++] - '0');
                        quantifier.upper_given = true;
                    }
                }
                q = close;
            } else {
                return q;
            }
            if (q < p_.size() && (p_[q] == '?' || p_[q] == '+')) {
                quantifier.mode = p_[q] == '?' ? repeat_mode::lazy : repeat_mode::possessive;
                ++q;
            }
            piece.quantifiers.push_back(quantifier);
        }
    }

    size_t escape(size_t at, pattern_piece& piece) {
        if (at + 1 >= p_.size()) return at + 1;  // unknown: a backslash at the end
        piece.kind = piece_kind::escape;
        const char e = p_[at + 1];
        // Digits and letters outside this list are not marked, since "\1" or "\b" need not stand
        // for one character.
        piece.one_character = std::strchr("dDwWsShH", e) != nullptr || (!is_ascii_digit(e) && !is_ascii_letter(e));
        if (std::strchr("AzZGbBK", e) != nullptr) {
            piece.anchor = true;
            // Leaves before the byte set is read: an anchor takes no bytes, so `bytes_known` stays
            // unset.
            return at + 2;
        }
        const auto* start = reinterpret_cast<const unsigned char*>(p_.data()) + at + 1;
        const unsigned char* p = start;
        byte_set set;
        // The call moves `p` past what it read, so an escape may be longer than two bytes. If it
        // fails, the piece is just the backslash and the next byte, and what follows is read as
        // further pieces.
        if (!read_escaped_set(p, set, /*in_class=*/false)) return at + 2;
        piece.bytes_known = true;
        piece.bytes = set;
        return at + 1 + static_cast<size_t>(p - start);
    }

    size_t bracket(size_t at, pattern_piece& piece) {
        const size_t end = classEnd(p_, at);
        if (end == std::string_view::npos) return p_.size();  // unknown to the end
        piece.kind = piece_kind::bracket;
        piece.one_character = true;
        piece.negated = at + 1 < p_.size() && p_[at + 1] == '^';
        // A nested class or an intersection.
        for (size_t i = at + 1 + (piece.negated ? 1 : 0) + (p_[at + 1 + (piece.negated ? 1 : 0)] == ']' ? 1 : 0);
             i + 1 < end; ++i) {
            if (p_[i] == '\\') {
                // An escaped '[' or '&' opens nothing, so the character after a backslash is
                // skipped.
                ++i;
            } else if (p_[i] == '[' || (p_[i] == '&' && p_[i + 1] == '&')) {
                piece.nested = true;
            }
        }
        const auto* start = reinterpret_cast<const unsigned char*>(p_.data()) + at + 1;
        const unsigned char* p = start;
        byte_set set;
        // The set is kept only if the class reader stops exactly where classEnd did; if they
        // disagree on the extent, the piece remains a bracket with unknown bytes.
        if (read_character_class(p, false, set) && at + 1 + static_cast<size_t>(p - start) == end) {
            piece.bytes_known = true;
            piece.bytes = set;
            // The first read moved `p` past the class, so it goes back for the second, which fills
            // the folded set. That set is filled only when `bytes_known` is set.
            p = start;
            read_character_class(p, true, piece.folded);
        }
        return end;
    }

    size_t group(size_t at, pattern_piece& piece) {
        piece.kind = piece_kind::open;
        piece.group = group_kind::capture;
        if (at + 1 >= p_.size() || p_[at + 1] != '?') return at + 1;
        const size_t k = at + 2;
        const char kind = k < p_.size() ? p_[k] : '\0';
        const char after = k + 1 < p_.size() ? p_[k + 1] : '\0';
        switch (kind) {
            case ':': piece.group = group_kind::plain; return k + 1;
            case '>': piece.group = group_kind::atomic; return k + 1;
            case '=': piece.group = group_kind::ahead; return k + 1;
            case '!': piece.group = group_kind::not_ahead; return k + 1;
            default: break;
        }
        // Must come before the named groups below, which would take the "<" of "(?<=" as the start
        // of a name.
        if (kind == '<' && (after == '=' || after == '!')) {
            piece.group = after == '=' ? group_kind::behind : group_kind::not_behind;
            return k + 2;
        }
        if (kind == '#') {
            // The first ')' ends the comment, even after a backslash. The whole comment is one
            // piece, with no closing piece to follow.
            const size_t close = p_.find(')', k);
            piece.group = group_kind::comment;
            if (close == std::string_view::npos) {
                piece.kind = piece_kind::unknown;
                return p_.size();
            }
            return close + 1;
        }
        if (kind == '<' || kind == '\'') {
            const size_t close = p_.find(kind == '<' ? '>' : '\'', k + 1);
            piece.group = group_kind::named;
            if (close == std::string_view::npos) {
                piece.kind = piece_kind::unknown;
                return p_.size();
            }
            // Only the opening and the name belong to this piece: "(?<id>x)" returns 6, and the
            // 'x' is the next piece.
            return close + 1;
        }
        // Options: "(?i)", "(?m-i)", "(?i:...)"; 'm' changes nothing a
        // reader here follows, and anything else is not followed.
        bool on = true;
        for (size_t i = k; i < p_.size(); ++i) {
            const char option = p_[i];
            if (option == 'i') {
                // Depends on the '-' seen so far: "(?i)" sets 1 and "(?m-i)" sets 0.
                piece.caseless = on ? 1 : 0;
            } else if (option == 'm') {
            } else if (option == '-') {
                on = false;
            } else if (option == ')') {
                piece.group = group_kind::options;
                return i + 1;
            } else if (option == ':') {
                piece.group = group_kind::options_group;
                return i + 1;
            } else {
                break;
            }
        }
        piece.group = kind == 'P' ? group_kind::p_named : group_kind::other;
        // Only "(?" is consumed, so the rest of the opening is read as ordinary pieces. Text that
        // runs out before a ':' or ')' ends up here too.
        return k;
    }

    pattern_form& form_;
    std::string_view p_;
};

}  // namespace

// The pieces hold offsets into the form's text, not pointers, so the finished form can be returned
// and moved freely.
pattern_form pattern_read(std::string_view text) {
    pattern_form form;
    form.text = std::string(text);
    form.choice_points = countChoicePoints(form.text);
    Reader(form).read();
    return form;
}

// `text` must not be null. The lookup goes by content, so equal texts at different addresses share
// one form. The map is never destroyed and its entries are never removed, so the returned pointer
// holds for the whole process. There is no lock: calls must not overlap on several threads.
const pattern_form* pattern_read_kept(const char* text) {
    static auto* kept = new std::unordered_map<std::string, std::unique_ptr<pattern_form>>();
    auto& slot = (*kept)[text];
    if (slot == nullptr) slot = std::make_unique<pattern_form>(pattern_read(text));
    return slot.get();
}
