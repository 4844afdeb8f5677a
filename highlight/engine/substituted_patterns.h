#pragma once
#include <string>

#include "highlight/engine/regex_layer.h"

// Case patterns that hold $-sequences are compiled at use. The compiled form
// is kept by its text, since the same delimiter comes back line after line;
// a pattern that still fails to compile is reported once and gives null.
const regex_handle* substituted_pattern(const std::string& pattern);
