/*
 * Writes single lines to standard error or standard output, flushing after each so that a line is
 * not left in the buffer when the stream is a pipe or file.
 */
#include "platform/log.h"

#include <cerrno>
#include <cstdio>

namespace platform {

void systemLog(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void printLine(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

namespace {

void logAt(const char* level, const std::string& text) {
    // glibc's short name is the executable's name without its directories.
    systemLog("[" + std::string(program_invocation_short_name) + "] " + level + ": " + text);
}

}  // namespace

void logInfo(const std::string& text) { logAt("INFO", text); }

void logWarning(const std::string& text) { logAt("WARNING", text); }

}  // namespace platform
