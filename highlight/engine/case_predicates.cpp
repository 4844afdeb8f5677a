#include "highlight/engine/grammar_model.h"

bool case_always(const char*, size_t, bool) { return true; }

bool case_end_of_line(const char*, size_t, bool match_ends_at_line_end) { return match_ends_at_line_end; }
