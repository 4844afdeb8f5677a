#pragma once

// Runs the main application: one per session (a second start shows the
// running one's window and ends), the notes window over the shared note
// store, reloaded when the clipboard helper adds a note. Returns the exit
// status.
int runNotesApplication(int argc, char** argv);

inline constexpr const char* kMainBundleIdentifier = "com.marlowfen.Quillarium";
// Asks the running main application to bring its window to the front.
inline constexpr const char* kShowWindowNotification = "com.marlowfen.Quillarium.showWindow";
