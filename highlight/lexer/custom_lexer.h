#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "highlight/engine/grammar_model.h"
#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/scintilla_interfaces.h"
#include "highlight/engine/state_stack.h"

namespace Scintilla {

// The lexer the editor installs: runs the note's grammar over each line it is
// asked to style, keeps every line's start state, and gives each token one of
// the style numbers 0 to 12 by its class.
class CustomLexer : public ILexer5 {
public:
    static constexpr const char* languageProperty = "lexer.quill.language.id";

    CustomLexer();
    ~CustomLexer() override;

    int Version() const override;
    void Release() override;
    const char* PropertyNames() override;
    int PropertyType(const char* name) override;
    const char* DescribeProperty(const char* name) override;
    Sci_Position PropertySet(const char* key, const char* value) override;
    const char* DescribeWordListSets() override;
    Sci_Position WordListSet(int n, const char* wordList) override;
    void Lex(Sci_PositionU startPos, Sci_Position lengthDoc, int initStyle, IDocument* document) override;
    void Fold(Sci_PositionU startPos, Sci_Position lengthDoc, int initStyle, IDocument* document) override;
    void* PrivateCall(int operation, void* pointer) override;
    int LineEndTypesSupported() override;
    int AllocateSubStyles(int styleBase, int numberStyles) override;
    int SubStylesStart(int styleBase) override;
    int SubStylesLength(int styleBase) override;
    int StyleFromSubStyle(int subStyle) override;
    int PrimaryStyleFromStyle(int style) override;
    void FreeSubStyles() override;
    void SetIdentifiers(int style, const char* identifiers) override;
    int DistanceToSecondaryStyles() override;
    const char* GetSubStyleBases() override;
    int NamedStyles() override;
    const char* NameOfStyle(int style) override;
    const char* TagsOfStyle(int style) override;
    const char* DescriptionOfStyle(int style) override;
    const char* GetName() override;
    int GetIdentifier() override;
    const char* PropertyGet(const char* key) override;

    // The style number of a token: its class (the part before the first '.')
    // looked up in the style map; 0 when it has none.
    static int styleOfToken(const char* token);
    static void styleToken(size_t offset, size_t length, const char* token, void* user);

    // For tools and tests: the stored start state of a line (null when not yet
    // computed), the grammar in use, a watcher of every token, the trace
    // flags and the limits handed to the tokenizer.
    const char* lineState(size_t line) const;
    const tokenizer_grammar* currentGrammar() const { return grammar; }
    using token_watcher = void (*)(Sci_Position line, size_t lineOffset, size_t length, const char* token, void* user);
    void watchTokens(token_watcher watcher, void* user);
    void setTraceFlags(int flags) { traceFlags = flags; }
    void setLimits(const tokenizer_limits& limits) { this->limits = limits; }

private:
    void resetLineStates();
    // Lexes one line from `stack` (its start state), stores the state of the
    // next line and returns the stack as it stands after the line.
    state_stack_node* lexLine(Sci_Position line, state_stack_node* stack, std::vector<char>& bytes);

    // Null: not yet computed. The strings keep their storage when rewritten.
    std::vector<std::optional<std::string>> lineStates;
    int64_t lineStart = 0;
    IDocument* document = nullptr;
    const tokenizer_grammar* grammar = nullptr;

    Sci_Position currentLine = 0;
    size_t styledUpTo = 0;  // bytes of the current line given a style so far
    token_watcher watcher = nullptr;
    void* watcherUser = nullptr;
    int traceFlags = 0;
    tokenizer_limits limits;
    // The document whose slow line was last reported: once per document.
    const void* slowLineReportedFor = nullptr;
};

}  // namespace Scintilla
