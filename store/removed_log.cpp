#include "store/removed_log.h"

#include "store/sqlite_db.h"
#include "store/store_fault.h"

#include <sqlite3.h>

namespace store_detail {

bool emptyLogBeforeReopening(Connection& connection, const StoreFileIdentity& opened, const std::string& path,
                             StoreError* error) {
    if (sqlite3_wal_checkpoint_v2(connection.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
            SQLITE_OK ||
        opened.check() != StoreFileChange::LogRemoved)
        return true;
    if (error)
        *error = {"its removed log could not be copied into it yet (another program reads it)",
                  "{path = \"" + path + "\"}", StoreFault::Busy};
    return false;
}

}  // namespace store_detail
