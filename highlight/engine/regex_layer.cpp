#include "highlight/engine/regex_layer.h"
#include "highlight/engine/work_meter.h"

#include <malloc.h>
#include <oniguruma.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

regex_handle* dollar_sequence_regex = nullptr;
unsigned long regex_library_call_count = 0;

namespace {

const unsigned char* bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

[[noreturn]] void invalidKind() {
    std::fputs("Invalid regex kind\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

// One region for every match of the process (main thread only); its
// contents are copied out before the next match.
OnigRegion* sharedRegion() {
    static OnigRegion* region = onig_region_new();
    return region;
}

// A library error while the user types must not end the program: the
// match counts as failed, and each pattern and code is reported once.
void reportMatchError(const regex_handle* handle, int code) {
    static std::set<std::pair<const regex_handle*, int>> reported;
    if (!reported.insert({handle, code}).second) return;
    UChar message[ONIG_MAX_ERROR_MESSAGE_LEN + 1];
    onig_error_code_to_str(message, code);
    std::fprintf(stderr, "MATCH ERROR: %s\n", reinterpret_cast<const char*>(message));
    std::fflush(stderr);
}

// One parameter record for every call (main thread only); only its retry
// limit changes between calls.
OnigMatchParam* sharedParam() {
    static OnigMatchParam* param = [] {
        OnigMatchParam* made = onig_new_match_param();
        onig_initialize_match_param(made);
        return made;
    }();
    return param;
}

// Reused by every charged match (main thread only).
std::vector<unsigned long>& ladderRungs() {
    static std::vector<unsigned long> rungs;
    return rungs;
}

bool overLimit(int result) {
    return result == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER || result == ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER ||
           result == ONIGERR_MATCH_STACK_LIMIT_OVER;
}

int runMatch(re_pattern_buffer* regex, const char* text, size_t end, size_t start, OnigRegion* region,
             match_call_limits* limits);

// Runs the anchored match; the region holds the result when it returns true.
bool matchRegion(const regex_handle* handle, const char* text, size_t end, size_t start, OnigRegion* region,
                 match_call_limits* limits) {
    if (handle == nullptr || handle->kind != 0) invalidKind();
    if (limits != nullptr) limits->rung_hint = &handle->last_rung;
    const int result = runMatch(handle->regex, text, end, start, region, limits);
    if (limits != nullptr) limits->rung_hint = nullptr;
    if (result >= 0) return true;
    if (result != ONIG_MISMATCH) reportMatchError(handle, result);
    return false;
}

}  // namespace

void regex_library_init() {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
    // Oniguruma copies its match stack to a fresh allocation at the end of
    // every match and frees it. A match that scans a long line leaves a
    // stack of megabytes; with the allocator's default thresholds each such
    // call maps new pages and gives them back, a page fault per page and
    // most of a line's time. Kept in the heap and not trimmed, the same
    // pages serve the next call.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

regex_handle* regex_try_compile(const char* pattern, char* error_message) {
    OnigRegex compiled = nullptr;
    OnigErrorInfo info;
    const int result = onig_new(&compiled, bytes(pattern), bytes(pattern) + std::strlen(pattern), ONIG_OPTION_NONE,
                                ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &info);
    if (result != ONIG_NORMAL) {
        if (error_message != nullptr) {
            onig_error_code_to_str(reinterpret_cast<UChar*>(error_message), result, &info);
        }
        return nullptr;
    }
    return new regex_handle{0, compiled};
}

regex_handle* regex_compile(const char* pattern) {
    char message[ONIG_MAX_ERROR_MESSAGE_LEN + 1] = {};
    regex_handle* handle = regex_try_compile(pattern, message);
    if (handle == nullptr) {
        std::fprintf(stderr, "INIT ERROR: %s\n", message);
        std::fflush(stderr);
        std::exit(-1);
    }
    return handle;
}

match_result* regex_match_at(const regex_handle* handle, const char* text, size_t end, size_t start) {
    static match_buffer regions;
    if (!regex_match_into(handle, text, end, start, regions)) return nullptr;
    const int32_t count = regions.view.count;
    auto* result = new match_result{count, new int64_t[count], new int64_t[count]};
    std::copy(regions.view.begin, regions.view.begin + count, result->begin);
    std::copy(regions.view.end, regions.view.end + count, result->end);
    return result;
}

void match_result_free(match_result* result) {
    if (result == nullptr) return;
    delete[] result->begin;
    delete[] result->end;
    delete result;
}

void regex_free(regex_handle* handle) {
    if (handle == nullptr) return;
    if (handle->kind != 0) invalidKind();
    onig_free(handle->regex);
    delete handle;
}

match_buffer::~match_buffer() { delete[] storage; }

void match_buffer::grow(int32_t count) {
    delete[] storage;
    capacity = count < 16 ? 16 : count;
    storage = new int64_t[2 * static_cast<size_t>(capacity)];
}

bool regex_match_into(const regex_handle* handle, const char* text, size_t end, size_t start, match_buffer& out) {
    return regex_match_into(handle, text, end, start, out, nullptr);
}

bool regex_match_into(const regex_handle* handle, const char* text, size_t end, size_t start, match_buffer& out,
                      match_call_limits* limits) {
    OnigRegion* region = sharedRegion();
    if (!matchRegion(handle, text, end, start, region, limits)) return false;
    out.resize(region->num_regs);
    for (int i = 0; i < region->num_regs; ++i) {
        out.set(i, region->beg[i], region->end[i], static_cast<int64_t>(end - start));
    }
    return true;
}

namespace {

// Oniguruma's anchored match of `regex` at text + start under the limits of
// `limits` (none: the library's default), counted and charged there; the
// library's result.
int runMatch(re_pattern_buffer* regex, const char* text, size_t end, size_t start, OnigRegion* region,
             match_call_limits* limits) {
    // The top limit, worked out when first needed: most matches end within
    // the first rung.
    unsigned long most = 0;
    const auto topLimit = [&] {
        if (most == 0) {
            if (limits != nullptr && limits->limit_for != nullptr) {
                most = limits->limit_for(limits->limit_context, end - start);
            } else {
                most = limits != nullptr && limits->retry_limit != 0 ? limits->retry_limit
                                                                     : onig_get_retry_limit_in_match();
            }
        }
        return most;
    };
    const unsigned long first = limits != nullptr && limits->first_rung != 0 ? limits->first_rung : topLimit();
    OnigMatchParam* param = sharedParam();
    const auto runUnder = [&](unsigned long limit) {
        ++regex_library_call_count;
        onig_set_retry_limit_in_match_of_match_param(param, limit);
        return onig_match_with_param(regex, bytes(text) + start, bytes(text) + end, bytes(text) + start, region,
                                     ONIG_OPTION_NONE, param);
    };
    if (limits == nullptr) return runUnder(topLimit());
    const size_t hint = limits->rung_hint != nullptr ? *limits->rung_hint : 0;
    int result = 0;
    if (hint < 2) {
        // Most matches end within the first rung and are charged nothing.
        result = runUnder(first);
        if (!overLimit(result)) {
            if (limits->rung_hint != nullptr) *limits->rung_hint = 0;
            return result;
        }
    }
    std::vector<unsigned long>& rungs = ladderRungs();
    work_ladder_rungs(first, topLimit(), rungs);
    const size_t top = rungs.size() - 1;
    size_t from = hint < 2 ? 1 : 0;  // every rung below this one is known to go over
    if (hint >= 2 && hint <= top) {
        result = runUnder(rungs[hint - 1]);
        if (overLimit(result)) from = hint;
    }
    size_t ended = from;
    if (from > top) {
        ended = top;  // the first rung was the top one, and went over
    } else {
        for (;; ++ended) {
            result = runUnder(rungs[ended]);
            if (!overLimit(result) || ended == top) break;
        }
    }
    const bool over = overLimit(result);
    if (limits->rung_hint != nullptr) *limits->rung_hint = static_cast<uint8_t>(ended < 255 ? ended : 255);
    if (over) ++limits->over_limit_calls;
    limits->charged += limits->weight * work_ladder_charge(rungs, ended, over, end - start);
    return result;
}

}  // namespace

regex_outcome regex_match_unreported(const regex_handle* handle, const char* text, size_t end, size_t start,
                                     match_call_limits* limits, regex_regions* regions) {
    if (handle == nullptr || handle->kind != 0) invalidKind();
    // Apart from the region of reported matches, whose regions a caller may
    // still be reading.
    static OnigRegion* region = onig_region_new();
    const int result = runMatch(handle->regex, text, end, start, region, limits);
    if (result == ONIG_MISMATCH) return regex_outcome::none;
    if (overLimit(result)) return regex_outcome::over_limit;
    if (result < 0) return regex_outcome::error;
    if (regions != nullptr) *regions = regex_regions{region->num_regs, region->beg, region->end};
    return regex_outcome::matched;
}

bool regex_matches_whole(const regex_handle* handle, const char* text, size_t length) {
    if (handle == nullptr || handle->kind != 0) invalidKind();
    return onig_match(handle->regex, bytes(text), bytes(text) + length, bytes(text), nullptr, ONIG_OPTION_NONE) ==
           static_cast<int>(length);
}

int regex_capture_count(const regex_handle* handle) { return onig_number_of_captures(handle->regex); }

void tokenizer_init() {
    static bool done = false;
    if (done) return;
    done = true;
    regex_library_init();
    dollar_sequence_regex = regex_compile("\\$((\\$)|(#)|(\\d\\d?)|[sS](\\d\\d?)|@(\\w+))");
}
