// Times what the store does for keystrokes in a long note: 200 saves (the
// saves alone, not the making of each new text), each
// with one more character typed near the start of the body, as the notes
// window saves on every key. Prints the first, median and worst save, the
// total, and the log's size at the end.
//   keystroke_bench [--megabytes N]   a body of N MB of code lines (default 2)
#include "store/note_store.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

QString bodyOfSize(qsizetype units) {
    QString body;
    body.reserve(units + 80);
    for (int line = 0; body.size() < units; ++line)
        body += QStringLiteral("int value_%1 = compute(%1, \"text %1\"); // line\n").arg(line);
    return body;
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype flag = arguments.indexOf(QStringLiteral("--megabytes"));
    const double megabytes = flag > 0 ? arguments.value(flag + 1).toDouble() : 2;
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: keystroke_bench [--megabytes N], N > 0\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/quill-keystroke-bench.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    StoreError error;
    auto store = NoteStoreContainer::open(path, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.description.c_str());
        return 1;
    }
    {
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("LONG"), 1, 1, bodyOfSize(static_cast<qsizetype>(megabytes * (1 << 20))),
                   QStringLiteral("C++"), QString());
        saveContext(*context);
    }
    // As the window does: a fresh fetch, the body read, then one save per key.
    auto context = store->newBackgroundContext();
    NotePtr note = fetchNotes(*context).front();
    QString body = *note->body;
    std::vector<double> saves;
    for (int key = 0; key < 200; ++key) {
        body.insert(200 + key, QLatin1Char('x'));
        const auto keyStart = std::chrono::steady_clock::now();
        note->body = body;
        note->modifiedAt = 2 + key;
        saveNote(*context, note);
        saves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - keyStart).count());
    }
    double total = 0;
    for (const double save : saves) total += save;
    const double logMegabytes = static_cast<double>(sizeOf(path + "-wal")) / (1 << 20);
    const double first = saves.front();
    std::sort(saves.begin(), saves.end());
    std::printf("%.1f MB note, 200 keystroke saves: first %.2f ms, median %.2f ms, worst %.2f ms, total %.0f ms,"
                " log %.1f MB\n",
                megabytes, first, saves[saves.size() / 2], saves.back(), total, logMegabytes);
    return 0;
}
