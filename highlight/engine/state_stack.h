#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "highlight/engine/grammar_model.h"

// The stack of states a line starts with and ends with, written as the
// line-state string "root:comment" (bottom first) between lines.

constexpr uint32_t state_unresolved = 0xFFFFFFFE;
constexpr uint32_t state_not_found = 0xFFFFFFFF;
constexpr size_t state_name_limit = 1024;  // bytes of a name, and of a line-state string read back
constexpr size_t state_dot_search_limit = 256;

struct state_stack_node {
    uint32_t state_index;
    char* name;
    state_stack_node* below;
    bool owns_name;
    // Set by state_stack_push, since a node's name and the nodes below it
    // never change: so writing a deep stack, or asking whether its string
    // reads back the same, needs no walk over every name.
    uint32_t name_length = 0;    // bytes of the name, counted up to state_name_limit + 1
    bool reads_back = true;      // no name from the bottom up to here holds ':' or passes the limit
    uint64_t string_length = 0;  // length of the line-state string with this node on top
    uint64_t serial = 0;         // order of creation: every node below is older
};

state_stack_node* state_stack_push(state_stack_node* below, uint32_t state_index, const char* name, bool owns_name);
state_stack_node* state_stack_pop(state_stack_node* top);
state_stack_node* state_stack_switch(state_stack_node* top, uint32_t state_index, const char* name, bool owns_name);
void state_stack_free(state_stack_node* top);
size_t state_stack_depth(const state_stack_node* top);
state_stack_node* state_stack_initial(const tokenizer_grammar* grammar);

// A new string owned by the caller (free with delete[]).
char* state_stack_to_string(const state_stack_node* top);
// The same line-state string written into `out`, reusing its storage.
void state_stack_write(const state_stack_node* top, std::string& out);
// The same string, where the nodes up to the newest one no newer than
// `since` (a serial) are known to write as the start of `known`: only the
// nodes above are written anew. Where every node is newer it writes all.
void state_stack_write_since(const state_stack_node* top, uint64_t since, const std::string& known,
                             std::string& out);
// True when reading the stack's line-state string back gives the same names:
// it fits the 1024 bytes that are read, no name holds a ':', and the top name
// is not empty.
bool state_stack_reads_back_same(const state_stack_node* top);
// Turns the stack into the one its line-state string reads back as (only
// the first 1024 bytes are read, so a deeper stack loses its top and its last
// kept name may be cut), reusing its nodes. Returns the new top, or null with
// the stack untouched where only reading the string gives the answer: a name
// holding ':' or longer than the limit, or an empty name at the cut.
state_stack_node* state_stack_as_read_back(state_stack_node* top);
// A new stack owned by the caller, or null for an empty or missing string.
state_stack_node* state_stack_from_string(const char* string);

uint32_t grammar_find_state(const tokenizer_state* states, uint32_t state_count, const char* name);

// The same for a name the grammar itself holds (an action's state name
// without $-sequences): looked up once, then known by its address, which
// stays the grammar's own for as long as the grammar lives.
uint32_t grammar_find_written_state(const tokenizer_grammar* grammar, const char* name);
// Forgets what grammar_find_written_state knows: before a grammar is freed,
// which only tests do.
void grammar_forget_written_states();

// Piece k of the node's '.'-separated name (piece 0 is the state's own
// name); a new string owned by the caller (free with delete[]).
char* state_name_part(const state_stack_node* node, uint32_t k);
// The same piece, in place within the node's name: asked at every step of
// a string's body, where a copy would be the step's largest cost.
struct state_name_piece {
    const char* data;
    size_t length;
};
state_name_piece state_name_piece_of(const state_stack_node* node, uint32_t k);

// Trace output: the prefix and the stack's line-state string.
void state_stack_print(const char* prefix, const state_stack_node* top);

// True when both stacks hold the same names, bottom to top.
bool state_stacks_same_names(const state_stack_node* a, const state_stack_node* b);

// Copies a name into a new NUL-terminated string owned by the caller.
char* state_name_copy(const char* bytes, size_t length);
