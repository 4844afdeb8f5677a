#pragma once
#include <string>

namespace platform {

// Lines meant for the system log go to standard error; lines the programs
// print go to standard output. The text is written exactly as given, with
// one newline added.
void systemLog(const std::string& line);
void printLine(const std::string& line);

}  // namespace platform
