/*
 * Builds a new header from the file's size and the presence of a log, and finds the page size by
 * trial. The constructor copies the store and its log once, then writes a header for one size
 * after another over the copy's first 100 bytes until readsAsNoteStore() accepts it. That sets
 * path_; made_ is kept apart, so the destructor also removes a copy that never read.
 */
#include "store/mended_header_copy.h"

#include "platform/log.h"
#include "store/store_files.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <system_error>
#include <unistd.h>

namespace {

// Largest first: a note store is made with 64 KiB pages.
constexpr int kPageSizes[] = {65536, 4096, 32768, 16384, 8192, 2048, 1024, 512};
constexpr int kHeaderBytes = 100;

void putBigEndian(std::array<char, kHeaderBytes>& header, int at, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) header[at + i] = static_cast<char>(value & 0xff);
}

// What SQLite writes at the start of a file of UTF-8 text without
// automatic vacuum; the free-page list is forgotten, which a reader does
// not need.
std::array<char, kHeaderBytes> noteStoreHeader(int pageSize, std::uintmax_t fileBytes, bool withLog) {
    std::array<char, kHeaderBytes> header{};
    const char magic[] = "SQLite format 3";
    std::copy(magic, magic + sizeof magic, header.begin());
    // Two bytes cannot hold 65536, so the file format writes that size as 1; 4096 goes in as the
    // bytes 0x10 0x00.
    putBigEndian(header, 16, pageSize == 65536 ? 1 : pageSize, 2);
    // The write and read versions: 2 makes SQLite use the write-ahead log, 1 stands for a rollback
    // journal.
    header[18] = header[19] = withLog ? 2 : 1;
    header[21] = 64;
    header[22] = 32;
    header[23] = 32;
    putBigEndian(header, 24, 1, 4);  // change counter
    // Counted in whole pages: 1048576 bytes at 4096 a page give 256, and a partial last page is
    // left out.
    putBigEndian(header, 28, static_cast<std::uint32_t>(fileBytes / static_cast<std::uintmax_t>(pageSize)), 4);
    putBigEndian(header, 40, 1, 4);  // schema cookie
    putBigEndian(header, 44, 4, 4);  // schema format
    putBigEndian(header, 56, 1, 4);  // UTF-8
    putBigEndian(header, 92, 1, 4);  // the page count is valid for change 1
    putBigEndian(header, 96, SQLITE_VERSION_NUMBER, 4);
    return header;
}

}  // namespace

bool readsAsNoteStore(const std::string& path) {
    sqlite3* db = nullptr;
    bool reads = false;
    // No checkpoint on close: the log has to stay beside the copy for the next page size tried.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'note'", -1, &query, nullptr) ==
            SQLITE_OK)
            reads = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) == 1;
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return reads;
}

MendedHeaderCopy::MendedHeaderCopy(const std::string& damaged) {
    std::string name = damaged + " (mended header) XXXXXX";
    const int made = ::mkstemp(name.data());
    if (made < 0) return;
    ::close(made);
    // Set before the copying starts, so that the destructor removes a partial copy too.
    made_ = name;
    std::error_code failed;
    std::filesystem::copy_file(damaged, made_, std::filesystem::copy_options::overwrite_existing, failed);
    const bool withLog = !failed && std::filesystem::exists(damaged + "-wal", failed);
    if (!failed && withLog) std::filesystem::copy_file(damaged + "-wal", made_ + "-wal", failed);
    const std::uintmax_t bytes = failed ? 0 : std::filesystem::file_size(made_, failed);
    if (failed) {
        platform::logWarning("The damaged note store could not be copied to mend its header: " + failed.message());
        return;
    }
    for (const int pageSize : kPageSizes) {
        {
            // Opened for reading as well, since output alone would empty the copy; the block
            // closes the stream, which flushes the header before SQLite opens the file.
            std::fstream file(made_, std::ios::in | std::ios::out | std::ios::binary);
            const std::array<char, kHeaderBytes> header = noteStoreHeader(pageSize, bytes, withLog);
            if (!file.write(header.data(), header.size())) return;
        }
        if (readsAsNoteStore(made_)) {
            path_ = made_;
            platform::logInfo("The damaged note store's header was mended in a copy (pages of " +
                              std::to_string(pageSize) + " bytes); its notes are read from there.");
            return;
        }
    }
}

MendedHeaderCopy::~MendedHeaderCopy() {
    if (!made_.empty()) store_detail::removeWithLogs(made_);
}
