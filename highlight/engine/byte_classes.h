#pragma once
#include "highlight/engine/first_bytes.h"

// The bytes the pieces of a pattern that stand for one character can start
// with: escapes and bracket classes, for the pattern reader (pattern_form.h)
// and as first_bytes.h needs them (more bytes than they hold, never fewer).

// Every byte a character of two or more UTF-8 bytes can start with, and
// then some: the readings add them whenever non-ASCII text may match.
const byte_set& high_bytes();
byte_set all_bytes();

// Both cases of every ASCII letter in the set, and the high bytes: non-ASCII
// folds ("ß" for "ss") start with one.
byte_set case_folded(byte_set set);

// After a backslash: an escape for one character or a class of them, inside
// a bracket class or outside; moves `p` past it. False for anything this
// reading does not follow.
bool read_escaped_set(const unsigned char*& p, byte_set& set, bool in_class);

// After '[': the bytes the class can start a character with; moves `p` past
// its ']'. False for a class this reading does not follow.
bool read_character_class(const unsigned char*& p, bool caseless, byte_set& set);
