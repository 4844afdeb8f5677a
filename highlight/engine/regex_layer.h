#pragma once
#include <cstddef>
#include <cstdint>

// The one place where patterns are compiled and matched (Oniguruma, UTF-8,
// its default syntax, no options): nothing else in the engine calls the
// library. Every grammar builder compiles through regex_compile.

struct re_pattern_buffer;  // Oniguruma's compiled regex

struct regex_handle {
    uint32_t kind;  // 0 = Oniguruma, the only library
    re_pattern_buffer* regex;
    // The rung its last charged match ended on (match_call_limits).
    mutable uint8_t last_rung = 0;
};

// Regions of one match, offsets relative to the match position: region 0
// is the whole match, region n capture group n; a group that took no part
// has begin and end -1.
struct match_result {
    int32_t count;
    int64_t* begin;
    int64_t* end;
};

void regex_library_init();

// Compiles a NUL-terminated pattern. Never returns null: a pattern that does
// not compile prints "INIT ERROR: <message>" and ends the program with
// status -1.
regex_handle* regex_compile(const char* pattern);

// Like regex_compile, but a pattern that does not compile gives null, with
// the library's message in error_message when it is given (at least 91
// bytes). For patterns built while the user types.
regex_handle* regex_try_compile(const char* pattern, char* error_message = nullptr);

// Anchored match at text + start; the subject runs from text + start to
// text + end, so "^" means the position and "$" the end. Null when the
// pattern does not match there. A library error (such as the retry limit)
// counts as no match and is logged once per pattern and error code.
match_result* regex_match_at(const regex_handle* handle, const char* text, size_t end, size_t start);
void match_result_free(match_result* result);
void regex_free(regex_handle* handle);

// Allocation-free form for the tokenizer's hot path: the regions land in a
// reused buffer. Ends are clamped to the subject's end.
struct match_buffer {
    match_result view{0, nullptr, nullptr};  // points into the storage below
    int64_t* storage = nullptr;
    int32_t capacity = 0;

    match_buffer() = default;
    match_buffer(const match_buffer&) = delete;
    match_buffer& operator=(const match_buffer&) = delete;
    ~match_buffer();
    int64_t length() const { return view.end[0] - view.begin[0]; }
    // Makes room for `count` regions and sets the count.
    void resize(int32_t count) {
        if (count > capacity) grow(count);
        view = {count, storage, storage + capacity};
    }
    // Stores region i, clamping its ends to `limit`: Oniguruma reports an end
    // past the subject when the subject ends inside a truncated UTF-8 sequence.
    void set(int32_t i, int64_t begin, int64_t end, int64_t limit) {
        if (begin >= 0) {
            if (begin > limit) begin = limit;
            if (end > limit) end = limit;
        }
        view.begin[i] = begin;
        view.end[i] = end;
    }

private:
    void grow(int32_t count);
};
bool regex_match_into(const regex_handle* handle, const char* text, size_t end, size_t start, match_buffer& out);

// The work one match call may do, and what it is charged. Oniguruma counts
// a retry each time it resumes at a saved alternative; a call that goes past
// `retry_limit` (0: the library's default of ten million) stops with an
// error, counts as no match and adds one to `over_limit_calls`.
//
// The library tells only whether a call stayed under its limit, so with
// `first_rung` set a call runs on a ladder of limits from first_rung up to
// retry_limit, and is charged for the rungs it climbed: the ladder and its
// charge are the work bound's rule, work_ladder_rungs and
// work_ladder_charge in work_meter.h. The same text always gives the same
// charge, whatever the machine.
struct match_call_limits {
    unsigned long retry_limit = 0;
    unsigned long first_rung = 0;
    unsigned over_limit_calls = 0;
    unsigned long charged = 0;
    // Each retry charged counts this many times: a retry over text beyond
    // ASCII takes the library several times as long.
    unsigned long weight = 1;
    // Where the pattern's last match ended on the ladder, when known: the
    // same pattern at the next position mostly ends on the same rung, so the
    // rungs below the one before it are skipped while it goes over. What a
    // match is charged and what it gives do not depend on it: a run goes
    // over a limit exactly when the match needs more retries than that.
    uint8_t* rung_hint = nullptr;
    // When set, gives retry_limit for a subject of so many bytes, asked only
    // when a match runs past its first rung: most matches never do, and the
    // limit takes some working out.
    unsigned long (*limit_for)(const void* context, size_t subject_bytes) = nullptr;
    const void* limit_context = nullptr;
};

// A retry limit for a subject of `subject_bytes`: `per_byte` retries for
// each byte, at least `floor`. A scan that fails, such as a look-ahead for a
// closing delimiter that never comes, makes a few retries per byte it passes;
// an explosion of ways to split the same text makes far more.
inline unsigned long retry_limit_for_subject(size_t subject_bytes, unsigned long per_byte, unsigned long floor) {
    const unsigned long limit = per_byte * static_cast<unsigned long>(subject_bytes);
    return limit < floor ? floor : limit;
}

bool regex_match_into(const regex_handle* handle, const char* text, size_t end, size_t start, match_buffer& out,
                      match_call_limits* limits);

// The regions of a match as the library leaves them, offsets from the match
// position; valid until the next call of regex_match_unreported.
struct regex_regions {
    int32_t count = 0;
    const int* begin = nullptr;
    const int* end = nullptr;
};

enum class regex_outcome { matched, none, over_limit, error };

// The anchored match at text + start under `limits` (none: the library's
// default), counted and charged there like every match, with no error
// logged: for the patterns the engine makes itself (a state's combined
// rules) and for what it asks while reading a grammar, where running over a
// limit is an answer. The regions land in `regions` when it is given.
regex_outcome regex_match_unreported(const regex_handle* handle, const char* text, size_t end, size_t start,
                                     match_call_limits* limits, regex_regions* regions = nullptr);

// Whether the pattern matches the whole of `text`, under the library's
// default limit and not counted: asked while a grammar is built.
bool regex_matches_whole(const regex_handle* handle, const char* text, size_t length);

// The pattern's capture groups.
int regex_capture_count(const regex_handle* handle);

// Oniguruma matches run so far in this process, every rung counted: each has
// a fixed cost well above a step's own work, so the count shows what a
// shortcut saves, the same on every machine.
extern unsigned long regex_library_call_count;
inline unsigned long regex_library_calls() { return regex_library_call_count; }

// The engine's one-time start-up: the library, then the pattern that finds
// $-sequences. Later calls do nothing.
void tokenizer_init();
extern regex_handle* dollar_sequence_regex;
