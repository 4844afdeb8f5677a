// Times the note store on 100,000 notes of realistic sizes (about 60 MB):
// inserting them, fetching all sorted, searching, saving one edit.
//   store_bench [PATH [--existing]]   default PATH: a new file under $TMPDIR,
//   kept for comparison; --existing times the reads and edits of a file an
//   earlier run filled.
//   store_bench --make-store PATH [--notes N]   writes a store of N notes
//   (default 100,000) of the same mix through the store code and exits, so
//   the programs can be started on it. PATH must not exist yet.
//   store_bench --saves   times folding and saving one 200,000-character
//   note in ASCII, "é", Hangul and CJK.
//   store_bench --merge [--notes N]   times bringing a store of N notes
//   (default 20,000) into a store of one other note, as the window does when
//   the helper made a new store at the path of a removed one: the copy of
//   the open store, then the merge with its read-back (medians of 3).
//   With --same, into a store holding the same notes, as a start merges a
//   copy left by a run killed after its merge, or kept of a store that is
//   back. --rounds N: N of each (default 3), the median printed.
//   store_bench --fold-files FILE...   times folding each file's text (read
//   as UTF-8) for search: the first fold in the process, and the median of 9.
#include "store/note_store.h"
#include "store/notes_merge.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* const kWords[] = {"note", "function", "return", "value", "the", "config", "server",
                              "deploy", "meeting", "list", "idea", "draft", "query", "index",
                              "déjà", "naïve", "Größe", "año", "こんにちは", "한국어", "😀"};

// Most notes are short snippets; a few are long documents. The sizes give
// about 60 MB in all, from 20 bytes to 50 KB.
QString makeBody(std::mt19937& random, bool marked) {
    std::uniform_real_distribution<double> unit(0, 1);
    size_t size = unit(random) < 0.98 ? 20 + random() % 780
                                      : static_cast<size_t>(800 * std::pow(62.5, unit(random)));
    const bool ascii = unit(random) < 0.9;
    QString body;
    body.reserve(static_cast<qsizetype>(size));
    if (marked) body += QStringLiteral("Zébra ");
    while (static_cast<size_t>(body.toUtf8().size()) < size && body.size() < 50000) {
        const size_t word = random() % (ascii ? 14 : 21);
        body += QString::fromUtf8(kWords[word]);
        body += (random() % 12 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
        if (body.size() > 2000 && size > 4000) {
            // Long bodies: repeat the start instead of drawing word by word.
            while (static_cast<size_t>(body.size()) * 2 < size) body += body;
        }
    }
    return body.left(50000);
}

void insertNotes(NoteStoreContainer& store, int count) {
    std::mt19937 random(7);
    std::vector<QString> bodies;
    long long bytes = 0;
    for (int i = 0; i < count; ++i) {
        bodies.push_back(makeBody(random, i % 100 == 0));  // 1% carry the search word
        bytes += bodies.back().toUtf8().size();
    }
    std::printf("notes: %d, body text: %.1f MB\n", count, bytes / 1e6);

    const double insert = millisecondsOf([&] {
        auto context = store.newBackgroundContext();
        for (int i = 0; i < count; ++i)
            Note::init(*context, QStringLiteral("ID-%1").arg(i), 1.7e12 + i, 1.7e12 + i, bodies[i],
                       "Plain Text", i % 3 ? QStringLiteral("Title %1").arg(i) : QString());
        saveContext(*context);
    });
    std::printf("insert %d notes, one save:   %8.1f ms\n", count, insert);

}

}  // namespace

// One fold and one save (insert, then an update) of a 200,000-character
// body per script; medians of 5.
void timeSaves(const std::string& path) {
    const struct {
        const char* name;
        QString unit;
    } scripts[] = {{"ASCII", QStringLiteral("a")}, {"\"é\"", QStringLiteral("é")},
                   {"Hangul", QStringLiteral("한")}, {"CJK", QStringLiteral("漢")}};
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    StoreError error;
    auto store = NoteStoreContainer::open(path, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.description.c_str());
        std::exit(1);
    }
    for (const auto& script : scripts) {
        const QString body = script.unit.repeated(200000);
        std::vector<double> fold, insert, update;
        for (int round = 0; round < 5; ++round) {
            fold.push_back(millisecondsOf([&] { (void)foldForSearch(body); }));
            auto context = store->newBackgroundContext();
            NotePtr note;
            insert.push_back(millisecondsOf([&] {
                note = Note::init(*context, QStringLiteral("S-%1").arg(round), 1, 1, body, "Plain Text", QString());
                saveContext(*context);
            }));
            update.push_back(millisecondsOf([&] {
                note->body = body + QLatin1Char('x');
                saveContext(*context);
            }));
        }
        std::printf("200k chars %-8s fold %8.2f ms, save new %8.1f ms, save edit %8.1f ms (medians of 5)\n",
                    script.name, median(fold), median(insert), median(update));
    }
}

void timeFolds(const QStringList& names) {
    for (const QString& name : names) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(file.errorString()));
            std::exit(1);
        }
        const QString text = QString::fromUtf8(file.readAll());
        std::vector<double> fold;
        for (int round = 0; round < 10; ++round)
            fold.push_back(millisecondsOf([&] { (void)foldForSearch(text); }));
        const double first = fold.front();
        fold.erase(fold.begin());
        std::printf("%8lld chars  fold first %7.2f ms, median of 9 %7.2f ms  %s\n",
                    static_cast<long long>(text.size()), first, median(fold), qPrintable(name));
    }
}

void timeMerge(const std::string& folder, int count, bool same, int rounds) {
    const std::string big = folder + "/quill-bench-merge-open.sqlite", small = folder + "/quill-bench-merge-path.sqlite",
                      copy = folder + "/quill-bench-merge-copy.sqlite", into = folder + "/quill-bench-merge-into.sqlite";
    const auto removeStore = [](const std::string& path) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    };
    for (const std::string& path : {big, small}) removeStore(path);
    {
        auto store = NoteStoreContainer::open(big, nullptr);
        insertNotes(*store, count);
        auto other = NoteStoreContainer::open(small, nullptr);
        auto context = other->newBackgroundContext();
        Note::init(*context, QStringLiteral("capture"), 2e12, 2e12, QStringLiteral("captured"), "Plain Text", QString());
        saveContext(*context);
    }
    std::vector<double> copies, merges;
    auto from = store_detail::Connection::open(big, nullptr);
    for (int round = 0; round < rounds; ++round) {
        removeStore(copy);
        copies.push_back(millisecondsOf([&] {
            auto to = store_detail::Connection::open(copy, nullptr);
            sqlite3_backup* backup = sqlite3_backup_init(to->handle(), "main", from->handle(), "main");
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }));
        removeStore(into);
        std::filesystem::copy_file(same ? copy : small, into);
        auto connection = store_detail::Connection::open(into, nullptr);
        StoreError error;
        store_detail::MergeOutcome outcome = store_detail::MergeOutcome::NotDone;
        merges.push_back(millisecondsOf(
            [&] { outcome = store_detail::mergeNotesFrom(*connection, copy, nullptr, &error); }));
        if (outcome != store_detail::MergeOutcome::Done) {
            std::fprintf(stderr, "merge failed: %s\n", error.description.c_str());
            std::exit(1);
        }
    }
    std::printf("%d notes (%.1f MB): copy of the open store %8.1f ms, merge with read-back %8.1f ms into %s "
                "(medians of %d)\n",
                count, std::filesystem::file_size(copy) / 1e6, median(copies), median(merges),
                same ? "a store holding the same notes" : "a store of one other note", rounds);
    for (const std::string& path : {big, small, copy, into}) removeStore(path);
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--saves"))) {
        const char* tmp = std::getenv("TMPDIR");
        timeSaves(std::string(tmp ? tmp : "/tmp") + "/quill-bench-saves.sqlite");
        return 0;
    }
    if (arguments.contains(QStringLiteral("--merge"))) {
        const qsizetype notesFlag = arguments.indexOf(QStringLiteral("--notes"));
        const char* tmp = std::getenv("TMPDIR");
        timeMerge(tmp ? tmp : "/tmp", notesFlag > 0 ? arguments.value(notesFlag + 1).toInt() : 20000,
                  arguments.contains(QStringLiteral("--same")),
                  arguments.contains(QStringLiteral("--rounds"))
                      ? arguments.value(arguments.indexOf(QStringLiteral("--rounds")) + 1).toInt()
                      : 3);
        return 0;
    }
    if (const qsizetype files = arguments.indexOf(QStringLiteral("--fold-files")); files > 0) {
        timeFolds(arguments.mid(files + 1));
        return 0;
    }
    if (const qsizetype make = arguments.indexOf(QStringLiteral("--make-store")); make > 0) {
        const std::string target = arguments.value(make + 1).toStdString();
        const qsizetype notesFlag = arguments.indexOf(QStringLiteral("--notes"));
        const int count = notesFlag > 0 ? arguments.value(notesFlag + 1).toInt() : 100000;
        if (target.empty() || count <= 0) {
            std::fprintf(stderr, "usage: store_bench --make-store PATH [--notes N], N > 0\n");
            return 2;
        }
        if (std::filesystem::exists(target)) {
            std::fprintf(stderr, "%s exists already; it is left as it is\n", target.c_str());
            return 1;
        }
        StoreError error;
        auto store = NoteStoreContainer::open(target, &error);
        if (!store) {
            std::fprintf(stderr, "%s\n", error.description.c_str());
            return 1;
        }
        insertNotes(*store, count);
        return 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = argc > 1 ? argv[1] : std::string(tmp ? tmp : "/tmp") + "/quill-bench.sqlite";
    const bool existing = argc > 2 && std::string(argv[2]) == "--existing";
    if (!existing)
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    StoreError error;
    auto store = NoteStoreContainer::open(path, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.description.c_str());
        return 1;
    }

    constexpr int kNotes = 100000;
    if (!existing) insertNotes(*store, kNotes);

    std::vector<double> fetchAll, search, edit;
    size_t found = 0, all = 0;
    // The first fetch reads and converts every text, the first search folds
    // them; later ones reuse what is unchanged.
    const double firstFetch = millisecondsOf([&] {
        auto context = store->newBackgroundContext();
        all = fetchNotes(*context).size();
    });
    const double firstSearch = millisecondsOf([&] {
        auto context = store->newBackgroundContext();
        found = fetchNotes(*context, QStringLiteral("zebra")).size();
    });
    std::printf("first fetch all:             %8.1f ms\n", firstFetch);
    std::printf("first search:                %8.1f ms\n", firstSearch);
    for (int round = 0; round < 7; ++round) {
        fetchAll.push_back(millisecondsOf([&] {
            auto context = store->newBackgroundContext();
            all = fetchNotes(*context).size();
        }));
        search.push_back(millisecondsOf([&] {
            auto context = store->newBackgroundContext();
            found = fetchNotes(*context, QStringLiteral("zebra")).size();
        }));
    }
    auto context = store->newBackgroundContext();
    auto notes = fetchNotes(*context);
    for (int round = 0; round < 21; ++round) {
        notes[static_cast<size_t>(round) * 97]->body = QStringLiteral("edited %1").arg(round);
        notes[static_cast<size_t>(round) * 97]->modifiedAt = 1.8e12 + round;
        edit.push_back(millisecondsOf([&] { saveContext(*context); }));
    }
    std::vector<double> scan;
    for (int round = 0; round < 21; ++round)
        scan.push_back(millisecondsOf([&] { (void)context->hasChanges(); }));
    std::printf("look for changes, none:      %8.1f ms (median of 21)\n", median(scan));
    std::printf("fetch all, sorted (%zu):     %8.1f ms (median of 7)\n", all, median(fetchAll));
    std::printf("fetch \"zebra\" (%zu matches):  %8.1f ms (median of 7)\n", found, median(search));
    std::printf("save one edit:               %8.1f ms (median of 21)\n", median(edit));
    std::printf("file: %s (%.1f MB)\n", path.c_str(), std::filesystem::file_size(path) / 1e6);
    return 0;
}
