// What the per-line clock sees: lexes FILE as LANGUAGE one line per call, as
// the editor's styling steps do, REPEAT times, and prints per line the
// longest wall time and the longest CPU time of the thread, and how many
// lines passed 20 ms on each. Run it beside a load to see how much of a
// line's wall time is other processes holding the core.
//   line_clock_probe LANGUAGE FILE [REPEAT]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/lexer_statics.h"
#include "highlight/lexer/memory_document.h"

namespace {

double milliseconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: line_clock_probe LANGUAGE FILE [REPEAT]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const int repeat = argc > 3 ? std::atoi(argv[3]) : 10;
    double worstWall = 0, worstCpu = 0, cpuTotal = 0;
    long overWall = 0, overCpu = 0, lines = 0;
    for (int round = 0; round < repeat; ++round) {
        Scintilla::CustomLexer lexer;
        MemoryDocument document(text.str());
        lexer.PropertySet(Scintilla::CustomLexer::languageProperty, argv[1]);
        tokenizer_limits limits;
        limits.time_budget_seconds = std::numeric_limits<double>::infinity();
        lexer.setLimits(limits);
        for (size_t line = 0; line < document.lineCount(); ++line) {
            const Sci_Position start = document.LineStart(static_cast<Sci_Position>(line));
            const Sci_Position end = document.LineStart(static_cast<Sci_Position>(line) + 1);
            const double wall = milliseconds(CLOCK_MONOTONIC);
            const double cpu = milliseconds(CLOCK_THREAD_CPUTIME_ID);
            lexer.Lex(static_cast<Sci_PositionU>(start), end - start, 0, &document);
            const double tookWall = milliseconds(CLOCK_MONOTONIC) - wall;
            const double tookCpu = milliseconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
            worstWall = std::max(worstWall, tookWall);
            worstCpu = std::max(worstCpu, tookCpu);
            cpuTotal += tookCpu;
            overWall += tookWall > 20;
            overCpu += tookCpu > 20;
            ++lines;
        }
    }
    std::printf("lines %ld: mean cpu %.2f ms; worst wall %.1f ms, worst cpu %.1f ms; over 20 ms: wall %ld, cpu %ld\n",
                lines, cpuTotal / static_cast<double>(lines), worstWall, worstCpu, overWall, overCpu);
    return 0;
}
