#pragma once

// Runs the main application: one per session (a second start shows the
// running one's window and ends), started by the application shell in two
// phases. Returns the exit status.
int runQuillarium(int argc, char** argv);

inline constexpr const char* kMainBundleIdentifier = "com.marlowfen.Quillarium";
// Asks the running main application to bring its window to the front.
inline constexpr const char* kShowWindowNotification = "com.marlowfen.Quillarium.showWindow";
