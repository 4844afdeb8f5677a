#pragma once
#include <string>

namespace store_detail {

// The file a kept log was made with (`logOf`: its identity as the log's
// record names it, FileId::text), where it still stands: at the store's
// path, under a name a record of the store gives a copy, or under any name
// in the folder of the store's file (a person's own "mv", a file manager's
// rename). Empty when it is nowhere there, or the record names none.
std::string fileALogWasMadeWith(const std::string& storePath, const std::string& logOf);

}  // namespace store_detail
