/*
 * Puts a thin layer between SQLite and its default VFS that raises a thread-local counter at each
 * xSync and forwards the file calls to the real file. The first reading registers the layer, so
 * take one before opening the connection to be measured. The count is not reset, so a test
 * compares a reading before the work with one after it.
 */
#pragma once
#include <sqlite3.h>

namespace testsupport {

// Flushes to disk that SQLite asks for (any file: the store, its log),
// counted per thread: a VFS over the default one, made the default for
// every connection opened after the first call.
class SyncCount {
public:
    // The flushes asked for on the calling thread so far.
    static int onThisThread() {
        install();
        return here();
    }

private:
    // SQLite allocates this block and passes it around as a sqlite3_file pointer, so base must
    // stay the first member for the casts to File to hold.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // the default VFS's file, right after this one
    };
    static int& here() {
        // Flushes made by a background thread do not show in the count of the thread that reads
        // it.
        thread_local int count = 0;
        return count;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
    static sqlite3_vfs*& under() {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static const sqlite3_io_methods* methods() {
        // The leading 3 is the method table version, which tells SQLite that the shared memory and
        // fetch entries exist; the real file's table must have them too.
        static const sqlite3_io_methods counted = {
            3,
            [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
            [](sqlite3_file* f, void* to, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), to, n, at); },
            [](sqlite3_file* f, const void* from, int n, sqlite3_int64 at) {
                return real(f)->pMethods->xWrite(real(f), from, n, at);
            },
            [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file* f, int flags) {
                // Counted before forwarding, so a flush that fails counts as well.
                ++here();
                return real(f)->pMethods->xSync(real(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
            [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
                return real(f)->pMethods->xFetch(real(f), at, n, out);
            },
            [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
        };
        return &counted;
    }
    static void install() {
        // The static's initializer runs once, even when several threads make the first call
        // together.
        static const bool installed = [] {
            static sqlite3_vfs counting = *sqlite3_vfs_find(nullptr);
            // Looked up before registering; afterwards the default would be this layer, and xOpen
            // would call itself without end.
            under() = sqlite3_vfs_find(nullptr);
            counting.zName = "sync-counting";
            // Room for both objects in one block: a File of 16 bytes over a real file of 120 asks
            // for 136.
            counting.szOsFile = static_cast<int>(sizeof(File)) + under()->szOsFile;
            counting.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
                File* counted = reinterpret_cast<File*>(file);
                counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
                const int rc = under()->xOpen(under(), name, counted->real, flags, out);
                // Closed through these methods whenever the real file has some.
                file->pMethods = counted->real->pMethods ? methods() : nullptr;
                return rc;
            };
            return sqlite3_vfs_register(&counting, 1) == SQLITE_OK;
        }();
        (void)installed;
    }
};

}  // namespace testsupport
