#pragma once
// The command line of vantorly-server.
#include "Server.h"

#include <optional>
#include <string>
#include <vector>

namespace vantorly::server {

struct Options {
    ServerConfig server;
    bool demo = false;
    std::size_t bulk = 0;
    std::string passwordFile;
    // --copy-from: a SQLite file whose data is copied into --db, then the program ends.
    std::string copyFrom;
    bool help = false;
};

// Throws std::invalid_argument with a message naming the bad option.
Options parseOptions(const std::vector<std::string>& args);
std::string usageText();

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopback(const std::string& address);

} // namespace vantorly::server
