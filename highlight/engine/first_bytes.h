#pragma once
#include <bitset>
#include <utility>
#include <vector>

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

// The same reading with what it tells of the byte after the first: the
// bytes with which a match can be one byte long, and pairs of sets (A, B)
// such that a match's first two bytes are always in some A x B.
struct first_bytes_reading {
    byte_set first;
    byte_set one;
    std::vector<std::pair<byte_set, byte_set>> pairs;
};

first_bytes_reading pattern_first_reading(const char* source);
struct pattern_form;
first_bytes_reading pattern_first_reading(const pattern_form& form);

// The bytes that can follow `first` as the second byte of a match, or every
// byte when the match can end after it. A position whose next byte is
// outside this set is, like one whose byte is outside the first set, one
// where an anchored match cannot succeed, and fails as cheaply.
byte_set bytes_after_first(const first_bytes_reading& reading, unsigned char first);
