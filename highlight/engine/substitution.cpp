/*
 * Replaces $-sequences in a string by text from the rule's match or the top state's name.
 * substitute_dollars_into jumps from one '$' to the next, has dollar_sequence_at recognise what
 * starts there, and appends the value that the regions select. Recognition is done by hand for
 * ASCII and falls back to dollar_sequence_regex, so both must give the same group numbers and
 * offsets. state_piece_case is a separate shortcut that compares a name piece directly with the
 * scrutinee.
 */
#include "highlight/engine/substitution.h"

#include <cstring>

#include "highlight/engine/pattern_syntax.h"

namespace {

// Group numbers in dollar_sequence_regex, which readSequence fills in alike. Group 1 is everything
// after the '$'; at most one of these is set beside it by readSequence.
enum SequenceGroup { dollar = 2, hash = 3, digits = 4, stateDigits = 5, atWord = 6 };

int groupNumber(const char* text, const match_result& regions, int group) {
    int value = 0;
    for (int64_t i = regions.begin[group]; i < regions.end[group]; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

void appendValue(std::string& out, const char* value, size_t length, bool escape) {
    const void* nul = std::memchr(value, '\0', length);
    if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - value);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(value[i]);
        // Bytes from 0x80 up go in without a backslash, which would otherwise split a multibyte
        // character. With escape set, "a.b" becomes "a\.b".
        const bool plain = byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z');
        if (escape && !plain) out.push_back('\\');
        out.push_back(static_cast<char>(byte));
    }
}

// Appends the value of one sequence whose regions start at `text`.
void appendSequenceValue(std::string& out, const char* text, const match_result& regions,
                         const substitution_context& context, bool escape) {
    auto took_part = [&](int group) { return group < regions.count && regions.begin[group] >= 0; };
    if (took_part(digits)) {
        const int n = groupNumber(text, regions, digits);
        const match_result* match = context.match;
        // A number past the rule's last group, a group that took no part, or no match at all
        // appends nothing, so the sequence just disappears.
        if (match != nullptr && n < match->count && match->begin[n] >= 0) {
            appendValue(out, context.match_text + match->begin[n], static_cast<size_t>(match->end[n] - match->begin[n]),
                        escape);
        }
    } else if (took_part(stateDigits)) {
        const int n = groupNumber(text, regions, stateDigits);
        if (n == 0) {
            appendValue(out, context.top->name, std::strlen(context.top->name), escape);
        } else {
            // Parts are counted from 0 here but from 1 in the sequence: "$S1" asks for part 0, as
            // "$S0" is taken by the whole name.
            const state_name_piece part = state_name_piece_of(context.top, static_cast<uint32_t>(n - 1));
            appendValue(out, part.data, part.length, escape);
        }
    }
    // "$$", "$#" and "$@word" stand for nothing.
}

// The regions the $-sequence pattern gives at `at`, found without the
// library: every string substituted while lexing passes here. False when
// a byte beyond ASCII decides (\d and \w take Unicode digits and letters),
// for the library to answer.
bool readSequence(const char* string, size_t length, size_t at, bool& matched, match_buffer& regions) {
    // Reads as 0 past the end, which is neither a digit nor a sequence mark, so the tests below
    // may look ahead freely.
    auto byteAt = [&](size_t i) { return i < length ? static_cast<unsigned char>(string[i]) : 0u; };
    auto beyondAscii = [&](size_t i) { return i < length && byteAt(i) >= 0x80; };
    size_t end = at + 1;
    int group = 0;
    size_t groupStart = at + 1;
    const unsigned c = byteAt(at + 1);
    if (at + 1 >= length) {
        matched = false;
        return true;
    }
    if (c == '$') {
        group = dollar;
        end = at + 2;
    } else if (c == '#') {
        group = hash;
        end = at + 2;
    } else if (is_ascii_digit(c) || c == 's' || c == 'S') {
        group = is_ascii_digit(c) ? digits : stateDigits;
        groupStart = is_ascii_digit(c) ? at + 1 : at + 2;
        if (beyondAscii(groupStart)) return false;
        if (!is_ascii_digit(byteAt(groupStart)) || groupStart >= length) {
            matched = false;
            return true;
        }
        end = groupStart + 1;
        // The byte after the first digit decides whether the number goes on, so one beyond ASCII
        // there leaves the whole answer to the library.
        if (beyondAscii(end)) return false;
        // Two digits at most: "$123" is read as "$12", and the "3" stays as ordinary text.
        if (end < length && is_ascii_digit(byteAt(end))) ++end;
    } else if (c == '@') {
        group = atWord;
        groupStart = at + 2;
        end = groupStart;
        while (end < length) {
            const unsigned b = byteAt(end);
            if (b >= 0x80) return false;
            if (!(is_ascii_digit(b) || is_ascii_letter(b) || b == '_')) break;
            ++end;
        }
        if (end == groupStart) {
            matched = false;
            return true;
        }
    } else if (c >= 0x80) {
        return false;
    } else {
        matched = false;
        return true;
    }
    matched = true;
    regions.resize(7);
    const auto limit = static_cast<int64_t>(length - at);
    // Every group is unset first, since the buffer may hold an earlier sequence. Offsets count
    // from the '$': "$S12" gives group 0 as 0 to 4, group 1 as 1 to 4 and group 5 as 2 to 4.
    for (int32_t i = 0; i < 7; ++i) regions.set(i, -1, -1, limit);
    regions.set(0, 0, static_cast<int64_t>(end - at), limit);
    regions.set(1, 1, static_cast<int64_t>(end - at), limit);
    regions.set(group, static_cast<int64_t>(groupStart - at), static_cast<int64_t>(end - at), limit);
    return true;
}

}  // namespace

bool dollar_sequence_at(const char* string, size_t length, size_t at, match_buffer& regions) {
    bool matched = false;
    // The return value tells whether the hand reading could decide; `matched` is the answer, and
    // has meaning only then.
    if (readSequence(string, length, at, matched, regions)) return matched;
    return regex_match_into(dollar_sequence_regex, string, length, at, regions);
}

void substitute_dollars_into(std::string& out, const char* string, size_t length, const substitution_context& context,
                             bool escape_values) {
    // Shared by all calls and overwritten at each '$', so the regions must be used up before the
    // next one is read, and calls must not run at the same time.
    static match_buffer regions;
    out.clear();
    size_t scan = 0;
    while (scan < length) {
        const void* found = std::memchr(string + scan, '$', length - scan);
        if (found == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(found) - string);
        out.append(string + scan, at - scan);
        if (!dollar_sequence_at(string, length, at, regions)) {
            // A '$' that starts no sequence stays as written, and the scan resumes right after it.
            out.push_back('$');
            scan = at + 1;
            continue;
        }
        appendSequenceValue(out, string + at, regions.view, context, escape_values);
        // The scan moves on in the input, not in `out`, so a '$' inside an inserted value is not
        // substituted again.
        scan = at + static_cast<size_t>(regions.length());
    }
    if (scan < length) out.append(string + scan, length - scan);
}

char* substitute_dollars(const char* string, size_t length, const substitution_context& context) {
    std::string out;
    substitute_dollars_into(out, string, length, context, false);
    // Measured as a C string, so the copy ends at the first NUL even where that came from `string`
    // itself.
    return state_name_copy(out.c_str(), std::strlen(out.c_str()));
}

piece_case state_piece_case(const char* pattern, const state_stack_node* top, const char* text, size_t length) {
    // Each test passes only on a byte that is not NUL, so a shorter pattern stops the chain before
    // anything past its end is read.
    if (std::strncmp(pattern, "^(?:$", 5) != 0 || (pattern[5] != 'S' && pattern[5] != 's') ||
        !is_ascii_digit(pattern[6])) {
        return piece_case::ask_library;
    }
    const bool twoDigits = is_ascii_digit(pattern[7]);
    // For "^(?:$S12)$" the digits are at 6 and 7, the rest starts at 8, and n is 12; with one
    // digit the rest starts at 7.
    const char* rest = pattern + (twoDigits ? 8 : 7);
    if (std::strcmp(rest, ")$") != 0) return piece_case::ask_library;
    const int n = twoDigits ? (pattern[6] - '0') * 10 + (pattern[7] - '0') : pattern[6] - '0';
    const state_name_piece piece = n == 0 ? state_name_piece{top->name, std::strlen(top->name)}
                                          : state_name_piece_of(top, static_cast<uint32_t>(n - 1));
    for (size_t i = 0; i < piece.length; ++i) {
        const auto byte = static_cast<unsigned char>(piece.data[i]);
        if (byte < 0x20 || byte > 0x7E) return piece_case::ask_library;
    }
    // The length is checked before either read of `text`. For the piece "dq", "dq" and "dq\n"
    // hold, while "d" and "dqx" fail.
    const bool same = length >= piece.length && std::memcmp(text, piece.data, piece.length) == 0 &&
                      (length == piece.length || text[piece.length] == '\n');
    return same ? piece_case::holds : piece_case::fails;
}
