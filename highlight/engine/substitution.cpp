#include "highlight/engine/substitution.h"

#include <cstring>

namespace {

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
        if (match != nullptr && n < match->count && match->begin[n] >= 0) {
            appendValue(out, context.match_text + match->begin[n], static_cast<size_t>(match->end[n] - match->begin[n]),
                        escape);
        }
    } else if (took_part(stateDigits)) {
        const int n = groupNumber(text, regions, stateDigits);
        if (n == 0) {
            appendValue(out, context.top->name, std::strlen(context.top->name), escape);
        } else {
            char* part = state_name_part(context.top, static_cast<uint32_t>(n - 1));
            appendValue(out, part, std::strlen(part), escape);
            delete[] part;
        }
    }
    // "$$", "$#" and "$@word" stand for nothing.
}

}  // namespace

void substitute_dollars_into(std::string& out, const char* string, size_t length, const substitution_context& context,
                             bool escape_values) {
    static match_buffer regions;
    out.clear();
    size_t scan = 0;
    while (scan < length) {
        const void* found = std::memchr(string + scan, '$', length - scan);
        if (found == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(found) - string);
        out.append(string + scan, at - scan);
        if (!regex_match_into(dollar_sequence_regex, string, length, at, regions)) {
            out.push_back('$');
            scan = at + 1;
            continue;
        }
        appendSequenceValue(out, string + at, regions.view, context, escape_values);
        scan = at + static_cast<size_t>(regions.length());
    }
    if (scan < length) out.append(string + scan, length - scan);
}

char* substitute_dollars(const char* string, size_t length, const substitution_context& context) {
    std::string out;
    substitute_dollars_into(out, string, length, context, false);
    return state_name_copy(out.c_str(), std::strlen(out.c_str()));
}
