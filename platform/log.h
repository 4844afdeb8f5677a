#pragma once
#include <string>

namespace platform {

// Lines meant for the system log go to standard error; lines the programs
// print go to standard output. The text is written exactly as given, with
// one newline added.
void systemLog(const std::string& line);
void printLine(const std::string& line);

// A system log line in the programs' own form, "[<program>] INFO: <text>",
// <program> being the running executable's name: for code both programs
// share, such as the note store's, which cannot know whose process it is in.
void logInfo(const std::string& text);
void logWarning(const std::string& text);

}  // namespace platform
