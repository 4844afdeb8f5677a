// Times painting the note list's visible rows: rows of short notes, and rows
// whose first line is one long line (minified code, a long log line), where
// a row's label must cut its line at the row's edge. Prints one line per
// measure with the median and the worst of its runs, in milliseconds.
//   note_rows_bench [--runs N] [--only short|2000|200000]
#include "app/list/note_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::vector<NotePtr> notesWithFirstLine(const QString& firstLine) {
    std::vector<NotePtr> notes;
    for (int i = 0; i < 200; ++i) {
        auto note = std::make_shared<Note>();
        note->id = QString::number(i);
        note->body = firstLine + QStringLiteral("\n  second line of note %1").arg(i);
        note->language = QStringLiteral("JavaScript");
        note->createdAt = 1.7e12 + i;
        notes.push_back(std::move(note));
    }
    return notes;
}

QString wordsOfLength(int characters) {
    QString line;
    line.reserve(characters + 16);
    for (int word = 0; line.size() < characters; ++word) line += QStringLiteral("token%1 = f(x); ").arg(word);
    return line;
}

void measure(const char* name, const QString& firstLine, int runs) {
    NoteListView list(notesWithFirstLine(firstLine), QStringLiteral("0"), {});
    list.resize(300, 900);  // 11 rows of 80 points on screen
    list.show();
    QApplication::processEvents();
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        list.tableView()->viewport()->repaint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.3f ms  worst %8.3f ms  (%d runs)\n", name, times[times.size() / 2], times.back(),
                runs);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int runs = 30;
    QByteArray only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
        if (QByteArray(argv[i]) == "--only") only = argv[i + 1];
    }
    if (only.isEmpty() || only == "short") {
        measure("visible rows, short lines", QStringLiteral("const answer = compute(42);"), runs);
    }
    if (only.isEmpty() || only == "2000") measure("visible rows, 2,000-character first lines", wordsOfLength(2'000), runs);
    if (only.isEmpty() || only == "200000") {
        measure("visible rows, 200,000-character first lines", wordsOfLength(200'000), runs);
    }
    return 0;
}
