#pragma once
// Moving a workshop's data from one store to another (a SQLite file to
// PostgreSQL): every record with its ID, every document's content and every
// password hash.
#include "Store.h"

#include <string>
#include <vector>

namespace vantorly::server {

struct CopiedTable {
    std::string table;
    std::size_t source = 0, target = 0;
};

// Copies everything of `from` into `to`, which must hold no record, in one
// transaction of `to` (a failure leaves it as it was); the next new IDs of
// `to` come after the highest copied. Returns the row counts of both sides,
// taken after the commit, table by table. Throws StorageError.
std::vector<CopiedTable> copyStore(Store& from, Store& to);

} // namespace vantorly::server
