#pragma once
#include "store/note.h"
#include "store/store_error.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace store_detail {

class Connection;
class NoteTextCache;
class Statement;

// One read of the matching notes, pinned first, then newest modifiedAt;
// `take` receives each row number with its note.
bool selectNotes(Connection& connection, NoteTextCache& cache, const QString& searchText,
                 const std::function<void(std::int64_t, Note&&)>& take, StoreError* error);

bool selectIds(Connection& connection, QSet<QString>* ids, StoreError* error);

}  // namespace store_detail
