/*
 * Compiles pattern texts on demand and remembers both outcomes: a text is looked up in the cache,
 * then among the failures, and compiled only when neither has it.
 */
#include "highlight/engine/substituted_patterns.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t kept_patterns = 256;

std::unordered_map<std::string, regex_handle*>& cache() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* patterns = new std::unordered_map<std::string, regex_handle*>();
    return *patterns;
}

// Kept apart from the cache so that a failure is reported once per text.
std::unordered_set<std::string>& failed() {
    static auto* texts = new std::unordered_set<std::string>();
    return *texts;
}

}  // namespace

const regex_handle* substituted_pattern(const std::string& pattern) {
    auto& patterns = cache();
    auto found = patterns.find(pattern);
    if (found != patterns.end()) return found->second;
    if (failed().count(pattern) != 0) return nullptr;
    // The 257th pattern empties the whole cache first, so a handle returned earlier must not be
    // used after a later call that compiles.
    if (patterns.size() >= kept_patterns) {
        for (auto& entry : patterns) regex_free(entry.second);
        patterns.clear();
    }
    char message[128] = {};
    regex_handle* compiled = regex_try_compile(pattern.c_str(), message);
    if (compiled == nullptr) {
        failed().insert(pattern);
        std::fprintf(stderr, "CASE PATTERN ERROR: %s: %s\n", message, pattern.c_str());
        std::fflush(stderr);
        return nullptr;
    }
    patterns.emplace(pattern, compiled);
    return compiled;
}
