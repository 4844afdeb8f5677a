#pragma once
#include "tests/support/run_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// What a file holds, read by a connection of its own: "id=body" per note,
// and SQLite's own verdict on it.
struct FileContents {
    QStringList notes;
    std::string integrity;
};

inline FileContents readFile(const std::string& path) {
    FileContents contents;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, coalesce(body, (SELECT group_concat(text, '') FROM"
                           " (SELECT text FROM note_chunk c WHERE c.row = note.row ORDER BY seq))) FROM note ORDER BY id",
                       -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW)
        contents.notes.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) + "=" +
                              QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 1))));
    sqlite3_finalize(select);
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &select, nullptr);
    if (sqlite3_step(select) == SQLITE_ROW) contents.integrity = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    sqlite3_finalize(select);
    sqlite3_close(db);
    return contents;
}

using testsupport::runSql;

// Garbage over the first 4 KiB of one 64 KiB page of the file, as a failing
// disk leaves it.
inline void damagePage(const std::string& path, int page) {
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(file);
    std::fseek(file, static_cast<long>(page - 1) * 65536, SEEK_SET);
    const std::string garbage(4096, '\x5a');
    std::fwrite(garbage.data(), 1, garbage.size(), file);
    std::fclose(file);
}

// The first page of a table's tree (0: no such table).
inline int rootPage(const std::string& path, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &select, nullptr);
    sqlite3_bind_text(select, 1, table, -1, SQLITE_STATIC);
    const int page = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : 0;
    sqlite3_finalize(select);
    sqlite3_close(db);
    return page;
}

// The files beside `path` whose names begin with its own and `start`
// (" (replaced ", ".remade-").
inline std::vector<std::string> besidePath(const std::string& path, const std::string& start) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        if (entry.path().string().rfind(path + start, 0) == 0) found.push_back(entry.path().string());
    return found;
}

// Deletes the note `id` from its table alone: the first page of the list's
// index is put back as it was, so the index still names the row. As a
// file mended by hand or a disk that dropped a write leaves it.
inline void deleteBehindTheIndex(const std::string& path, const std::string& id) {
    runSql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
    const long at = static_cast<long>(rootPage(path, "note_order") - 1) * 65536;
    std::string page(65536, '\0');
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    std::fseek(file, at, SEEK_SET);
    ASSERT_EQ(std::fread(page.data(), 1, page.size(), file), page.size());
    std::fclose(file);
    runSql(path, ("DELETE FROM note WHERE id = '" + id + "'; PRAGMA wal_checkpoint(TRUNCATE)").c_str());
    file = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(file);
    std::fseek(file, at, SEEK_SET);
    std::fwrite(page.data(), 1, page.size(), file);
    std::fclose(file);
}
