#include "highlight/lexer/custom_lexer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "highlight/engine/state_stack.h"
#include "highlight/lexer/lexer_statics.h"

namespace Scintilla {

namespace {

std::string initialLineState(const tokenizer_grammar* grammar) {
    state_stack_node* stack = state_stack_initial(grammar);
    std::string text;
    state_stack_write(stack, text);
    state_stack_free(stack);
    return text;
}

}  // namespace

CustomLexer::CustomLexer() {
    startLanguageGrammars();
    grammar = plainTextGrammar;
    lineStates.push_back(initialLineState(grammar));
}

CustomLexer::~CustomLexer() = default;

int CustomLexer::Version() const { return 0; }
void CustomLexer::Release() {}
const char* CustomLexer::PropertyNames() { return ""; }
int CustomLexer::PropertyType(const char*) { return 0; }
const char* CustomLexer::DescribeProperty(const char*) { return ""; }
const char* CustomLexer::DescribeWordListSets() { return ""; }
Sci_Position CustomLexer::WordListSet(int, const char*) { return 0; }
void CustomLexer::Fold(Sci_PositionU, Sci_Position, int, IDocument*) {}
void* CustomLexer::PrivateCall(int, void*) { return nullptr; }
int CustomLexer::LineEndTypesSupported() { return 0; }
int CustomLexer::AllocateSubStyles(int, int) { return 0; }
int CustomLexer::SubStylesStart(int) { return 0; }
int CustomLexer::SubStylesLength(int) { return 0; }
int CustomLexer::StyleFromSubStyle(int) { return 0; }
int CustomLexer::PrimaryStyleFromStyle(int) { return 0; }
void CustomLexer::FreeSubStyles() {}
void CustomLexer::SetIdentifiers(int, const char*) {}
int CustomLexer::DistanceToSecondaryStyles() { return 0; }
const char* CustomLexer::GetSubStyleBases() { return ""; }
int CustomLexer::NamedStyles() { return 0; }
const char* CustomLexer::NameOfStyle(int) { return ""; }
const char* CustomLexer::TagsOfStyle(int) { return ""; }
const char* CustomLexer::DescriptionOfStyle(int) { return ""; }
const char* CustomLexer::GetName() { return "CustomLexer"; }
int CustomLexer::GetIdentifier() { return 0; }
const char* CustomLexer::PropertyGet(const char*) { return ""; }

Sci_Position CustomLexer::PropertySet(const char* key, const char* value) {
    if (key == nullptr || std::strcmp(key, languageProperty) != 0) return -1;
    const tokenizer_grammar* chosen = value != nullptr ? languageGrammar(value) : nullptr;
    grammar = chosen != nullptr ? chosen : plainTextGrammar;
    resetLineStates();
    return 0;
}

void CustomLexer::resetLineStates() {
    lineStates[0] = initialLineState(grammar);
    // A new note is shown with its language set, and may reuse the address
    // of the document before it.
    slowLineReportedFor = nullptr;
}

const char* CustomLexer::lineState(size_t line) const {
    return line < lineStates.size() && lineStates[line].has_value() ? lineStates[line]->c_str() : nullptr;
}

void CustomLexer::watchTokens(token_watcher watcher, void* user) {
    this->watcher = watcher;
    watcherUser = user;
}

void CustomLexer::Lex(Sci_PositionU startPos, Sci_Position lengthDoc, int, IDocument* document) {
    const Sci_Position first = document->LineFromPosition(static_cast<Sci_Position>(startPos));
    const Sci_Position last = document->LineFromPosition(static_cast<Sci_Position>(startPos) + lengthDoc);
    lineStates.resize(static_cast<size_t>(document->LineFromPosition(document->Length()) + 2));
    this->document = document;
    std::vector<char> bytes;
    // The stack a line ends with starts the next line as reading its string
    // back would give it, without that round trip where it can.
    state_stack_node* carried = nullptr;
    for (Sci_Position line = first; line <= last; ++line) {
        const Sci_Position start = document->LineStart(line);
        const Sci_Position size = document->LineEnd(line) - start;
        bytes.resize(static_cast<size_t>(size));
        document->GetCharRange(bytes.data(), start, size);
        document->StartStyling(start);
        state_stack_node* stack = carried;
        if (stack == nullptr) {
            const auto& stored = lineStates[static_cast<size_t>(line)];
            stack = stored.has_value() ? state_stack_from_string(stored->c_str()) : nullptr;
        }
        if (stack == nullptr) {
            std::puts("Bad line state");
            std::fflush(stdout);
            return;
        }
        stack = lexLine(line, stack, bytes);
        carried = line < last ? state_stack_as_read_back(stack) : nullptr;
        if (carried == nullptr) state_stack_free(stack);
    }
}

state_stack_node* CustomLexer::lexLine(Sci_Position line, state_stack_node* stack, std::vector<char>& bytes) {
    const auto size = bytes.size();
    // The string stored for this line starts with the string of the stack it
    // starts from, so only what the line pushed is written for the next.
    const uint64_t startSerial = stack->serial;
    lineStart = document->LineStart(line);
    currentLine = line;
    styledUpTo = 0;
    const tokenize_outcome outcome =
        tokenize_line_limited(grammar, &stack, bytes.data(), 0, size, traceFlags, styleToken, this, limits);
    // Whatever the tokenizer left unreported (a line over the cap, or the
    // rest of a line that ran out of time) is plain text.
    if (styledUpTo < size) document->SetStyleFor(static_cast<Sci_Position>(size - styledUpTo), 0);
    if (tokenize_stopped_early(outcome) && slowLineReportedFor != document->Identity()) {
        slowLineReportedFor = document->Identity();
        platform::systemLog("Highlighting stopped early on line " + std::to_string(line + 1) +
                            ": it took too long; the rest of the line stays plain");
    }
    auto& next = lineStates[static_cast<size_t>(line) + 1];
    if (!next.has_value()) next.emplace();
    state_stack_write_since(stack, startSerial, *lineStates[static_cast<size_t>(line)], *next);
    return stack;
}

int CustomLexer::styleOfToken(const char* token) {
    // The class: up to a dot among the first state_dot_search_limit bytes,
    // else the whole token. Called for every token, and most classes
    // ("", "identifier", "delimiter") have no entry: only the names starting
    // with the token's first byte are compared, as far as they go, which
    // costs less than reading the class and hashing it. A name with a dot
    // among those first bytes is never a class.
    using Named = std::pair<std::string, int>;
    static const std::array<std::vector<Named>, 256> byFirstByte = [] {
        std::array<std::vector<Named>, 256> made;
        for (const auto& entry : *scopeStyles) {
            const std::string& name = entry.first;
            if (name.find('.') < state_dot_search_limit) continue;
            // The empty class: a token that is empty or starts with its dot.
            for (const char first : name.empty() ? std::string{'\0', '.'} : name.substr(0, 1)) {
                made[static_cast<unsigned char>(first)].push_back(entry);
            }
        }
        return made;
    }();
    for (const auto& [name, style] : byFirstByte[static_cast<unsigned char>(token[0])]) {
        size_t i = 0;
        while (i < name.size() && token[i] == name[i]) ++i;
        if (i < name.size()) continue;
        if (token[i] == '\0' || (token[i] == '.' && i < state_dot_search_limit)) return style;
    }
    return 0;
}

void CustomLexer::styleToken(size_t offset, size_t length, const char* token, void* user) {
    auto* lexer = static_cast<CustomLexer*>(user);
    if (lexer->watcher != nullptr) lexer->watcher(lexer->currentLine, offset, length, token, lexer->watcherUser);
    // Tokens arrive in order; a gap before one is plain text.
    if (offset > lexer->styledUpTo) {
        lexer->document->SetStyleFor(static_cast<Sci_Position>(offset - lexer->styledUpTo), 0);
    }
    lexer->document->SetStyleFor(static_cast<Sci_Position>(length), static_cast<char>(styleOfToken(token)));
    lexer->styledUpTo = offset + length;
}

}  // namespace Scintilla
