#include "Store.h"

namespace vantorly::server {

std::unique_ptr<Engine> openPostgresEngine(const std::string&) {
    throw StorageError("this server was built without PostgreSQL");
}

} // namespace vantorly::server
