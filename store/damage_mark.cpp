#include "store/damage_mark.h"

#include "platform/log.h"
#include "platform/whole_file.h"
#include "store/derived_tables.h"
#include "store/store_at_path.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>
#include <unistd.h>

#include <memory>

namespace {

// Beside the store, so that it follows the store's path and no other: a
// person who finds it reads why.
std::string markPath(const std::string& storePath) { return storePath + "-damaged"; }

}  // namespace

void markDamageFound(const std::string& storePath, const std::string& why) {
    const std::string mark = markPath(storePath);
    const platform::WriteOutcome written = platform::writeWholeFile(
        QString::fromStdString(mark),
        QByteArray::fromStdString("Quillarium found the note store " + storePath + " damaged: " + why +
                                  "\nAt its next start it checks the file and offers to keep it aside.\n"));
    if (!written.ok)
        platform::logWarning("The damage found could not be noted for the next start: " + written.error.toStdString());
}

bool damageMarked(const std::string& storePath) { return ::access(markPath(storePath).c_str(), F_OK) == 0; }

void clearDamageMark(const std::string& storePath) { ::unlink(markPath(storePath).c_str()); }

bool notesReadWholeAt(const std::string& path, StoreError* error, const std::atomic<bool>* stop) {
    store_detail::OpenRule how;
    how.prepare = false;
    std::unique_ptr<store_detail::Connection> connection = store_detail::openStoreAt(path, how, nullptr, error);
    if (!connection) return false;
    // A damaged file is only read here: closing copies no log into it.
    sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return store_detail::notesReadWhole(*connection, error, stop);
}
