#pragma once
#include <string>
#include <string_view>
#include <vector>

// The text forms highlight-dump prints.

// Bytes outside 0x21-0x7E, and '%' itself, become %XX (upper-case hex).
std::string escapedForDump(std::string_view text);

// Maximal runs of equal styles as "style*count", separated by commas.
std::string styleRuns(const std::vector<int>& styles);
