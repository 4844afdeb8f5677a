#pragma once
#include "store/store_error.h"

#include <string>

namespace store_detail {

// A store file removed on its own ("rm Quillarium.sqlite") leaves its -wal
// and -shm at the path. A new store made there would take that log for its
// own and read another file's pages: damage. Before a store is made at
// `path`, such log files are looked at: while another process still has
// them open (the notes window reading the removed store, which writes it
// again shortly), making the store waits (false, *error says busy); left by
// no one, the log is kept aside under a free name and its index removed.
bool clearLogsOfRemovedStore(const std::string& path, StoreError* error);

}  // namespace store_detail
