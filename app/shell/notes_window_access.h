#pragma once
#include <functional>

// What start-up, the settings and the menu commands drive of the notes
// window. Each step does nothing when the part it needs is missing.
class NotesWindowAccess {
public:
    virtual ~NotesWindowAccess() = default;

    // Called each time the notes content has been shown.
    virtual void setOnDidAppear(std::function<void()> callback) = 0;
    virtual void refresh() = 0;
    virtual void reloadNotes(bool selectFirstNote) = 0;
    // Reloads and selects the note just captured (the newest by createdAt).
    virtual void reloadNotesSelectingNewest() = 0;

    // Editor settings: SC_WRAP_WHITESPACE or SC_WRAP_NONE; the editor font's
    // size; indentation.
    virtual void setWrapMode(int scintillaWrapMode) = 0;
    virtual void setFontSize(int size) = 0;
    virtual void setUseTabs(bool useTabs) = 0;
    virtual void setTabWidth(int tabWidth) = 0;

    virtual void showWindow() = 0;
    // Brings the window to the front with the keyboard focus.
    virtual void makeKeyAndOrderFront() = 0;
    virtual void focusSearchField() = 0;
};
