/*
 * Picks the database engine from the form of the connection text, and resolves column names and
 * checks for emptiness independently of which engine was picked.
 */
#include "Store.h"

namespace vantorly::server {

const FieldInfo& RecordType::field(std::string_view name) const {
    for (const FieldInfo& f : fields)
        if (f.name == name) return f;
    throw std::logic_error("the table " + std::string(table) + " has no column " + std::string(name));
}

bool isPostgresUrl(std::string_view db) {
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

Store::Store(std::string db) : db_(std::move(db)) {
    engine_ = isPostgresUrl(db_) ? openPostgresEngine(db_) : openSqliteEngine(db_);
}

Store::~Store() = default;

bool Store::isEmpty() {
    return read([](Tx& tx) {
        bool empty = true;
        forEachRecordType([&]<class R>() {
            // After the first table with a row, the remaining ones are not counted.
            if (empty && tx.count<R>() > 0) empty = false;
        });
        return empty;
    });
}

} // namespace vantorly::server
