/*
 * Builds named stress lines by repeating a short piece to a requested byte length, some behind an
 * opener that is left unclosed or as openers followed by closers.
 */
#include "bench/highlight/pathological_lines.h"

namespace {

// Overshoots, then cuts to exactly length bytes, possibly inside a piece: "word " at 12 gives
// "word word wo". An empty piece would never end the loop.
std::string repeat_to(const std::string& piece, size_t length) {
    std::string text;
    text.reserve(length + piece.size());
    while (text.size() < length) text += piece;
    text.resize(length);
    return text;
}

}  // namespace

std::vector<pathological_line> pathological_lines(size_t length) {
    std::vector<pathological_line> lines;
    for (const char* run : {"{", "(", "[", "<", "\"", "'", "`", "/", "*", "#", "-", "=", "\\", "$", "@", ".", ":",
                            "x", "1", " ", "\t"}) {
        lines.push_back({std::string("run of ") + run, repeat_to(run, length)});
    }
    for (const char* opener : {"\"", "'", "`", "\"\"\"", "/*", "<!--", "{{!--", "--[[", "(*", "#|", "/#\"", "r#\""}) {
        // The 8 bytes leave room for the opener, at most 5 long. length must be at least 8, or the
        // unsigned subtraction wraps.
        lines.push_back({std::string("unclosed ") + opener, opener + repeat_to("ab \\ c.", length - 8)});
    }
    lines.push_back({"operators", repeat_to("+-*/%=<>!&|^~?:.,;", length)});
    lines.push_back({"words", repeat_to("word ", length)});
    lines.push_back({"dotted words", repeat_to("a.b-c:d ", length)});
    lines.push_back({"nested ( )", repeat_to("(", length / 2) + repeat_to(")", length / 2)});
    lines.push_back({"nested [{(", repeat_to("[{(", length / 2) + repeat_to(")}]", length / 2)});
    lines.push_back({"tags", repeat_to("<a href=\"x\">", length)});
    lines.push_back({"interpolation", repeat_to("\"${a + \"", length)});
    return lines;
}
