#pragma once
#include <string>

namespace testsupport {

// The selection the stand-in terminal serves: Latin-1 bytes offered only as
// STRING, Latin-1 bytes offered as UTF-8 (a terminal in a Latin-1 locale), a
// line selected in a window of another host, or 1 MB of UTF-8 lines, far
// beyond one X transfer.
inline std::string selectionText(const std::string& mode) {
    if (mode == "string") return "caf\xe9 cr\xe8me: only STRING";
    if (mode == "latin1") return "caf\xe9 cr\xe8me: said to be UTF-8";
    if (mode == "elsewhere") return "selected on far-away-host";
    std::string text;
    for (int line = 0; text.size() < 1'000'000; ++line) {
        text += "line " + std::to_string(line) + " of a long selection \xc3\xa9\n";
    }
    return text;
}

}  // namespace testsupport
