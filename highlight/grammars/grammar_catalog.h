#pragma once
#include <span>

#include "highlight/engine/grammar_model.h"

// Every generated grammar with its display name, in language-table order.
struct grammar_catalog_entry {
    const char* display_name;
    grammar_builder build;
};

std::span<const grammar_catalog_entry> grammar_catalog();
