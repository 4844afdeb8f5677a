#pragma once
#include <bitset>

// The bytes at which a pattern can begin a match, read from its source
// (Oniguruma syntax, UTF-8). The answer may hold more bytes than the pattern
// can really start with, never fewer: where the pattern can match the empty
// string, or uses anything this reading does not follow (back-references,
// Unicode properties, extended mode...), every byte is in it. A position whose
// byte is outside the set is one where an anchored match of the pattern
// cannot succeed, so the matcher need not ask Oniguruma there. Asking would
// also cost next to no work by the retry count the tokenizer limits: a
// pattern whose failure there could take many retries (a look-ahead before
// its first byte, or a great many alternatives) gets every byte too.
using byte_set = std::bitset<256>;

byte_set pattern_first_bytes(const char* source);
