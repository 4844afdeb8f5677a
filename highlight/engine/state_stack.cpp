/*
 * Keeps a tokenizer's state stack as a linked list of nodes running from the top down, and turns
 * it into the line-state string and back. A push stores in the new node what it needs to know
 * about the whole stack under it, so later questions about length or read-back look at the top
 * node alone. Writing fills a buffer from its end, because the list can only be walked downwards,
 * while reading splits the string from the bottom state up. Nodes made from a string carry no
 * state index; the lookups in the second half map names to indexes, with a cache for names a
 * grammar holds.
 */
#include "highlight/engine/state_stack.h"

#include <array>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

size_t limitedLength(const char* text, size_t limit) {
    const void* nul = std::memchr(text, '\0', limit);
    return nul == nullptr ? limit : static_cast<size_t>(static_cast<const char*>(nul) - text);
}

// A name the node doesn't own, such as the grammar's name used by state_stack_initial, is left
// alone and must outlive the node.
void releaseNode(state_stack_node* node) {
    if (node->owns_name) delete[] node->name;
    delete node;
}

// Splits the first `limit` bytes at each separator (dropped); the last byte
// looked at always stays in the last piece, even when it is a separator.
template <typename Visit>
void forEachPiece(const char* text, char separator, Visit visit) {
    const size_t length = limitedLength(text, state_name_limit);
    size_t pieceStart = 0;
    for (size_t i = 0; i < length; ++i) {
        // The last byte is tested before the separator, which is what keeps a trailing one: "a:b:"
        // gives "a" and "b:". An empty text makes no visit at all.
        if (i + 1 == length) {
            visit(text + pieceStart, length - pieceStart);
        } else if (text[i] == separator) {
            visit(text + pieceStart, i - pieceStart);
            pieceStart = i + 1;
        }
    }
}

}  // namespace

char* state_name_copy(const char* bytes, size_t length) {
    char* copy = new char[length + 1];
    if (length > 0) std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

state_stack_node* state_stack_push(state_stack_node* below, uint32_t state_index, const char* name, bool owns_name) {
    static uint64_t serials = 0;
    auto* node = new state_stack_node{state_index, const_cast<char*>(name), below, owns_name};
    // Counting one byte past the limit tells a name of exactly 1024 bytes, which still reads back,
    // from a longer one, which is stored as 1025.
    node->name_length = static_cast<uint32_t>(limitedLength(name, state_name_limit + 1));
    const size_t written = std::min<size_t>(node->name_length, state_name_limit);
    node->reads_back = node->name_length <= state_name_limit && std::memchr(name, ':', written) == nullptr &&
                       (below == nullptr || below->reads_back);
    // The 1 is the ':' between the names: "root" has length 4, and "comment" on top of it 4 + 1 +
    // 7 = 12. writeDownTo caps names in the same way, so its writing ends exactly at the buffer's
    // start.
    node->string_length = below == nullptr ? written : below->string_length + 1 + written;
    node->serial = ++serials;
    return node;
}

state_stack_node* state_stack_pop(state_stack_node* top) {
    if (top == nullptr) return nullptr;
    state_stack_node* below = top->below;
    releaseNode(top);
    return below;
}

// The old top is freed before `name` is read, so `name` must not point into a name that node owns.
// On an empty stack this is a plain push.
state_stack_node* state_stack_switch(state_stack_node* top, uint32_t state_index, const char* name, bool owns_name) {
    return state_stack_push(state_stack_pop(top), state_index, name, owns_name);
}

void state_stack_free(state_stack_node* top) {
    while (top != nullptr) {
        state_stack_node* below = top->below;
        releaseNode(top);
        top = below;
    }
}

size_t state_stack_depth(const state_stack_node* top) {
    size_t depth = 0;
    for (; top != nullptr; top = top->below) ++depth;
    return depth;
}

state_stack_node* state_stack_initial(const tokenizer_grammar* grammar) {
    return state_stack_push(nullptr, 0, grammar->states[0].name, false);
}

namespace {

// Writes the names of the nodes from top down to `stop` (not included) into
// the end of `out`, already sized to the top's string length.
void writeDownTo(const state_stack_node* top, const state_stack_node* stop, std::string& out) {
    size_t end = out.size();
    for (const state_stack_node* node = top; node != stop; node = node->below) {
        const size_t length = std::min<size_t>(node->name_length, state_name_limit);
        end -= length;
        std::memcpy(out.data() + end, node->name, length);
        // The ':' goes in front of every name but the bottom one, so the node just above `stop`
        // also writes the separator that joins it to the kept text.
        if (node->below != nullptr) out[--end] = ':';
    }
}

}  // namespace

void state_stack_write(const state_stack_node* top, std::string& out) {
    out.resize(top == nullptr ? 0 : top->string_length);
    writeDownTo(top, nullptr, out);
}

void state_stack_write_since(const state_stack_node* top, uint64_t since, const std::string& known,
                             std::string& out) {
    // Serials fall on the way down, so the first node not newer than `since` has only older ones
    // below it. They start at 1, so a `since` of 0 rewrites everything.
    const state_stack_node* kept = top;
    while (kept != nullptr && kept->serial > since) kept = kept->below;
    if (kept == nullptr || kept->string_length > known.size()) {
        state_stack_write(top, out);
        return;
    }
    out.assign(known, 0, kept->string_length);
    out.resize(top->string_length);
    writeDownTo(top, kept, out);
}

char* state_stack_to_string(const state_stack_node* top) {
    std::string text;
    state_stack_write(top, text);
    return state_name_copy(text.data(), text.size());
}

bool state_stack_reads_back_same(const state_stack_node* top) {
    // An empty top name would leave the string ending in ':', and "root:" reads back as the single
    // name "root:".
    return top != nullptr && top->name_length > 0 && top->reads_back && top->string_length <= state_name_limit;
}

state_stack_node* state_stack_as_read_back(state_stack_node* top) {
    if (top == nullptr || !top->reads_back) return nullptr;
    if (top->string_length <= state_name_limit) return top->name_length > 0 ? top : nullptr;
    // The newest node whose string fits: the read stops within the name
    // above it, or on the ':' just after it, or just at its end.
    state_stack_node* kept = top;
    state_stack_node* above = nullptr;
    // Ends before the list does: the bottom node's string is one capped name, so it always fits.
    // The top did not fit, so `above` is set by then.
    while (kept->string_length > state_name_limit) {
        above = kept;
        kept = kept->below;
    }
    // Bytes still read after the kept string, the first being a ':'. With 1000 bytes kept, 24 are
    // left: the ':' and 23 bytes of the name above.
    const size_t fits = state_name_limit - kept->string_length;
    if (fits == 0 && kept->name_length == 0) return nullptr;  // the last byte read is a ':' before it
    char* cutName = nullptr;
    state_stack_node* base = kept;
    if (fits == 1) {
        // The ':' after it is the last byte read, and stays in its name.
        const size_t length = kept->name_length;
        cutName = new char[length + 2];
        std::memcpy(cutName, kept->name, length);
        cutName[length] = ':';
        cutName[length + 1] = '\0';
        base = kept->below;
    } else if (fits > 1) {
        cutName = state_name_copy(above->name, fits - 1);
    }
    // Runs only after the cut name has been copied, since these pops free the nodes it was copied
    // from.
    for (state_stack_node* node = top; node != base;) node = state_stack_pop(node);
    return cutName == nullptr ? base : state_stack_push(base, state_unresolved, cutName, true);
}

state_stack_node* state_stack_from_string(const char* string) {
    if (string == nullptr) return nullptr;
    state_stack_node* top = nullptr;
    forEachPiece(string, ':', [&](const char* piece, size_t length) {
        top = state_stack_push(top, state_unresolved, state_name_copy(piece, length), true);
    });
    return top;
}

uint32_t grammar_find_state(const tokenizer_state* states, uint32_t state_count, const char* name) {
    if (name == nullptr || name[0] == '\0') return state_not_found;
    for (uint32_t i = 0; i < state_count; ++i) {
        if (std::strcmp(states[i].name, name) == 0) return i;
    }
    // No exact match, so the part before the first dot is tried: "string.quote" finds the state
    // "string".
    const void* dot = std::memchr(name, '.', limitedLength(name, state_dot_search_limit));
    if (dot == nullptr) return state_not_found;
    const size_t length = static_cast<size_t>(static_cast<const char*>(dot) - name);
    if (length == 0) return state_not_found;
    for (uint32_t i = 0; i < state_count; ++i) {
        // The check for the terminator rejects a state whose name merely begins with the part,
        // such as "strings" for "string".
        if (std::strncmp(states[i].name, name, length) == 0 && states[i].name[length] == '\0') return i;
    }
    return state_not_found;
}

namespace {

struct WrittenState {
    const tokenizer_grammar* grammar = nullptr;
    const char* name = nullptr;
    uint32_t index = state_not_found;
};

// Direct-mapped by the name's address: a grammar has a few dozen names.
std::array<WrittenState, 256>& writtenStates() {
    static std::array<WrittenState, 256> known;
    return known;
}

}  // namespace

uint32_t grammar_find_written_state(const tokenizer_grammar* grammar, const char* name) {
    // Names whose addresses are 1024 bytes apart share a slot and replace each other, which costs
    // a new lookup but never gives a wrong index, as both pointers are compared. A name that was
    // not found is remembered too.
    WrittenState& slot = writtenStates()[(reinterpret_cast<uintptr_t>(name) >> 2) & 255];
    if (slot.grammar != grammar || slot.name != name) {
        slot = WrittenState{grammar, name, grammar_find_state(grammar->states, grammar->state_count, name)};
    }
    return slot.index;
}

// Without this, a new grammar allocated at the same addresses would be given the old one's
// indexes.
void grammar_forget_written_states() { writtenStates().fill(WrittenState{}); }

// The result points into the node's name, so it is valid only while the node lives, and its length
// must be used because no NUL ends an inner piece. A `k` past the last piece gives an empty one.
state_name_piece state_name_piece_of(const state_stack_node* node, uint32_t k) {
    state_name_piece found{"", 0};
    uint32_t index = 0;
    forEachPiece(node->name, '.', [&](const char* piece, size_t length) {
        if (index++ == k) found = {piece, length};
    });
    return found;
}

char* state_name_part(const state_stack_node* node, uint32_t k) {
    const state_name_piece piece = state_name_piece_of(node, k);
    return state_name_copy(piece.data, piece.length);
}

void state_stack_print(const char* prefix, const state_stack_node* top) {
    char* text = state_stack_to_string(top);
    std::printf("%s%s\n", prefix, text);
    delete[] text;
}

// State indexes are not compared, so a stack read from a string can equal one built by pushes.
bool state_stacks_same_names(const state_stack_node* a, const state_stack_node* b) {
    for (; a != nullptr && b != nullptr; a = a->below, b = b->below) {
        if (a != b && std::strcmp(a->name, b->name) != 0) return false;
        // From a shared node down both stacks are the same list, so the rest needs no comparing.
        if (a == b) return true;
    }
    return a == nullptr && b == nullptr;
}
