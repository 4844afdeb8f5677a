#pragma once
#include <cstddef>
#include <string>

#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_stack.h"

// $-sequences in tokens, state names and case patterns: "$0".."$99" read the
// rule's match, "$S0".."$S99" the top state's name and its parts; "$$", "$#"
// and "$@word" vanish.

struct substitution_context {
    const char* match_text;     // the line's text where the rule matched
    const match_result* match;  // null when the default action applies
    const state_stack_node* top;
};

// A new NUL-terminated string owned by the caller (free with delete[]).
char* substitute_dollars(const char* string, size_t length, const substitution_context& context);

// The same into `out` (cleared first). With escape_values every inserted
// ASCII byte that is not a letter or digit gets a backslash, so that the
// value matches literally inside a pattern. Values are cut at a NUL byte.
void substitute_dollars_into(std::string& out, const char* string, size_t length,
                             const substitution_context& context, bool escape_values);

// Whether a $-sequence starts at `at` (a '$'), with the regions that
// dollar_sequence_regex gives there.
bool dollar_sequence_at(const char* string, size_t length, size_t at, match_buffer& regions);

// A case pattern that is just "^(?:$Sn)$" holds where the scrutinee is the
// top state's name piece n (its whole name for n = 0), followed by nothing
// or by a line feed, before which '$' holds too. Told here without building
// the pattern and matching it: a step in a string's body asks it for every
// byte. ask_library for any other pattern, and where the piece holds a byte
// outside printable ASCII, whose escape the library may read otherwise.
enum class piece_case { holds, fails, ask_library };
piece_case state_piece_case(const char* pattern, const state_stack_node* top, const char* text, size_t length);
