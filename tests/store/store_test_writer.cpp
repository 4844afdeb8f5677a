// A second program writing the note store, for the tests of two processes.
//   store_test_writer insert PATH COUNT     one saved note per step, ids "child-<i>";
//                                           halfway it waits for a line on its input
//   store_test_writer batches PATH SIZE     saves batches of SIZE notes forever,
//                                           printing "committed <total>" after each
#include "store/note_store.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: store_test_writer insert|batches PATH N\n");
        return 2;
    }
    StoreError error;
    auto store = NoteStoreContainer::open(argv[2], &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.description.c_str());
        return 1;
    }
    const int n = std::atoi(argv[3]);
    auto context = store->newBackgroundContext();
    if (std::strcmp(argv[1], "insert") == 0) {
        for (int i = 0; i < n; ++i) {
            // The parent goes on once it has seen the first half, so it
            // surely works while this program writes.
            if (i == n / 2 && n > 1) {
                char line[16];
                if (!std::fgets(line, sizeof line, stdin)) return 3;
            }
            Note::init(*context, QStringLiteral("child-%1").arg(i), i, i,
                       QStringLiteral("inserted by the child"), "Plain Text", "");
            saveContext(*context);
        }
        return 0;
    }
    const QString body(4096, QLatin1Char('b'));
    for (long total = 0;; total += n) {
        for (int i = 0; i < n; ++i)
            Note::init(*context, QStringLiteral("batch-%1").arg(total + i), 1, 1, body, "Plain Text", "");
        saveContext(*context);
        std::printf("committed %ld\n", total + n);
        std::fflush(stdout);
    }
}
