#pragma once
#include <cstddef>

// The character tests of pattern text (Oniguruma syntax, UTF-8), for the
// pattern reader (pattern_form.h) and the $-substitution: what counts as a
// digit or a letter in an escape, and how long a character is by its first
// byte.

inline bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The bytes of the character a pattern's text starts with at `lead`, as the
// library reads a pattern: well-formed or not, a lead byte says the length.
inline size_t utf8_lead_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}
