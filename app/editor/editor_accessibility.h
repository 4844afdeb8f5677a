#pragma once

class QsciScintillaBase;

// The editor's accessible interface costs nothing while no assistive tool
// listens. QScintilla's own interface works out the caret's character offset
// by counting every character before it, on every key and every paint (5 ms
// and more at the end of a 2 MB note), even when nobody asks. Until
// accessibility is switched on, an editor gets a plain widget interface
// instead; once it is, the plain ones are dropped and QScintilla's are made.
void useLightEditorAccessibility(QsciScintillaBase& editor);
