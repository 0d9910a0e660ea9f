#pragma once
// The command line of vantorly-server.
#include "Server.h"

#include <optional>
#include <stdexcept>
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
    // --config: the settings file read before the command line.
    std::string configFile;
    // --backup: a file, or a folder of dated copies of which the newest
    // backupKeep are kept; --restore: a backup to put in place of --db;
    // --set-password: the user whose password is read from standard input.
    std::string backupTo;
    std::size_t backupKeep = 14;
    std::string restoreFrom;
    std::string setPasswordFor;
    bool help = false;
};

struct UnknownOption : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Throws std::invalid_argument with a message naming the bad option.
Options parseOptions(const std::vector<std::string>& args);
// The options of args applied over o, each later one winning; no check that
// a required one is there. Throws UnknownOption for an option it does not
// know, std::invalid_argument for a bad value.
void applyOptions(Options& o, const std::vector<std::string>& args);
std::string usageText();

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopback(const std::string& address);

} // namespace vantorly::server
