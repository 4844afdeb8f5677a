#include "highlight/engine/state_stack.h"

#include <cstdio>
#include <cstring>

namespace {

size_t limitedLength(const char* text, size_t limit) {
    const void* nul = std::memchr(text, '\0', limit);
    return nul == nullptr ? limit : static_cast<size_t>(static_cast<const char*>(nul) - text);
}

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
    return new state_stack_node{state_index, const_cast<char*>(name), below, owns_name};
}

state_stack_node* state_stack_pop(state_stack_node* top) {
    if (top == nullptr) return nullptr;
    state_stack_node* below = top->below;
    releaseNode(top);
    return below;
}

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

void state_stack_write(const state_stack_node* top, std::string& out) {
    size_t total = 0;
    for (const state_stack_node* node = top; node != nullptr; node = node->below) {
        total += limitedLength(node->name, state_name_limit) + (node->below != nullptr ? 1 : 0);
    }
    out.resize(total);
    size_t end = total;
    for (const state_stack_node* node = top; node != nullptr; node = node->below) {
        const size_t length = limitedLength(node->name, state_name_limit);
        end -= length;
        std::memcpy(out.data() + end, node->name, length);
        if (node->below != nullptr) out[--end] = ':';
    }
}

char* state_stack_to_string(const state_stack_node* top) {
    std::string text;
    state_stack_write(top, text);
    return state_name_copy(text.data(), text.size());
}

bool state_stack_reads_back_same(const state_stack_node* top) {
    if (top == nullptr || top->name[0] == '\0') return false;
    size_t total = 0;
    for (const state_stack_node* node = top; node != nullptr; node = node->below) {
        const size_t length = limitedLength(node->name, state_name_limit + 1);
        if (std::memchr(node->name, ':', length) != nullptr) return false;
        total += length + (node->below != nullptr ? 1 : 0);
        if (total > state_name_limit) return false;
    }
    return true;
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
    const void* dot = std::memchr(name, '.', limitedLength(name, state_dot_search_limit));
    if (dot == nullptr) return state_not_found;
    const size_t length = static_cast<size_t>(static_cast<const char*>(dot) - name);
    if (length == 0) return state_not_found;
    for (uint32_t i = 0; i < state_count; ++i) {
        if (std::strncmp(states[i].name, name, length) == 0 && states[i].name[length] == '\0') return i;
    }
    return state_not_found;
}

char* state_name_part(const state_stack_node* node, uint32_t k) {
    const char* found = "";
    size_t foundLength = 0;
    uint32_t index = 0;
    forEachPiece(node->name, '.', [&](const char* piece, size_t length) {
        if (index++ == k) {
            found = piece;
            foundLength = length;
        }
    });
    return state_name_copy(found, foundLength);
}

void state_stack_print(const char* prefix, const state_stack_node* top) {
    char* text = state_stack_to_string(top);
    std::printf("%s%s\n", prefix, text);
    delete[] text;
}

bool state_stacks_same_names(const state_stack_node* a, const state_stack_node* b) {
    for (; a != nullptr && b != nullptr; a = a->below, b = b->below) {
        if (a != b && std::strcmp(a->name, b->name) != 0) return false;
        if (a == b) return true;
    }
    return a == nullptr && b == nullptr;
}
