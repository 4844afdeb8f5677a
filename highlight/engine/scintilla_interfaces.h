#pragma once
#include <cstddef>

// The lexer interface of the editing component and the part of its document
// interface that our lexer calls. QScintilla does not ship these, so they are
// declared here; the editor host adapts its view to IDocument.

using Sci_Position = std::ptrdiff_t;
using Sci_PositionU = std::size_t;

namespace Scintilla {

class IDocument {
public:
    virtual Sci_Position LineFromPosition(Sci_Position position) const = 0;
    virtual Sci_Position Length() const = 0;
    virtual Sci_Position LineStart(Sci_Position line) const = 0;
    virtual Sci_Position LineEnd(Sci_Position line) const = 0;
    virtual void GetCharRange(char* buffer, Sci_Position position, Sci_Position length) const = 0;
    virtual void StartStyling(Sci_Position position) = 0;
    virtual bool SetStyleFor(Sci_Position length, char style) = 0;
    // What stays the same while the text is the same document: an adapter
    // that shows several documents in turn answers the one it shows.
    virtual const void* Identity() const { return this; }

protected:
    ~IDocument() = default;
};

class ILexer4 {
public:
    virtual int Version() const = 0;
    virtual void Release() = 0;
    virtual const char* PropertyNames() = 0;
    virtual int PropertyType(const char* name) = 0;
    virtual const char* DescribeProperty(const char* name) = 0;
    virtual Sci_Position PropertySet(const char* key, const char* value) = 0;
    virtual const char* DescribeWordListSets() = 0;
    virtual Sci_Position WordListSet(int n, const char* wordList) = 0;
    virtual void Lex(Sci_PositionU startPos, Sci_Position lengthDoc, int initStyle, IDocument* document) = 0;
    virtual void Fold(Sci_PositionU startPos, Sci_Position lengthDoc, int initStyle, IDocument* document) = 0;
    virtual void* PrivateCall(int operation, void* pointer) = 0;
    virtual int LineEndTypesSupported() = 0;
    virtual int AllocateSubStyles(int styleBase, int numberStyles) = 0;
    virtual int SubStylesStart(int styleBase) = 0;
    virtual int SubStylesLength(int styleBase) = 0;
    virtual int StyleFromSubStyle(int subStyle) = 0;
    virtual int PrimaryStyleFromStyle(int style) = 0;
    virtual void FreeSubStyles() = 0;
    virtual void SetIdentifiers(int style, const char* identifiers) = 0;
    virtual int DistanceToSecondaryStyles() = 0;
    virtual const char* GetSubStyleBases() = 0;
    virtual int NamedStyles() = 0;
    virtual const char* NameOfStyle(int style) = 0;
    virtual const char* TagsOfStyle(int style) = 0;
    virtual const char* DescriptionOfStyle(int style) = 0;

protected:
    ~ILexer4() = default;
};

class ILexer5 : public ILexer4 {
public:
    virtual const char* GetName() = 0;
    virtual int GetIdentifier() = 0;
    virtual const char* PropertyGet(const char* key) = 0;
    // Last in the table: the owner destroys the lexer through it.
    virtual ~ILexer5() = default;
};

}  // namespace Scintilla
