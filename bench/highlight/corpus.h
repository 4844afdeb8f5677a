#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The benchmark's input: one realistic sample per language, grown into a
// corpus of about the requested size by copies that differ from each other.
struct language_sample {
    std::string display_name;
    std::string text;
};

// Reads the samples listed in the index "display name TAB file name"; an
// unreadable index or sample is reported in error and gives no samples.
std::vector<language_sample> load_samples(const std::string& index_path, std::string& error);

// Copies of the sample until the corpus holds at least target_bytes; each
// copy has its numbers redrawn and its compound identifiers renamed, so the
// corpus is not one block repeated verbatim. Deterministic for a seed.
std::string grow_corpus(const std::string& sample, size_t target_bytes, unsigned seed);
