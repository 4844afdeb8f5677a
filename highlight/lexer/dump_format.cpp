/*
 * Renders tokens and per-byte styles as text free of spaces, tabs and line breaks, which the dump
 * uses as separators.
 */
#include "highlight/lexer/dump_format.h"

std::string escapedForDump(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that 0xE9 shifts to 14, not to a negative index.
    for (unsigned char byte : text) {
        if (byte < 0x21 || byte > 0x7E || byte == '%') {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string styleRuns(const std::vector<int>& styles) {
    std::string out;
    // Styles 0, 0, 5 give "0*2,5*1"; no styles give an empty string.
    for (size_t i = 0; i < styles.size();) {
        size_t j = i;
        while (j < styles.size() && styles[j] == styles[i]) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(styles[i]) + '*' + std::to_string(j - i);
        i = j;
    }
    return out;
}
