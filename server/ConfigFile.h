#pragma once
// The server's settings file (/etc/vantorly/server.conf when installed), read
// with --config FILE. One setting a line, `option = value`, where the option is
// a command-line option without its two dashes; a switch is written
// `option = true` (false leaves it off). Blank lines and lines whose first
// character other than a space is # are ignored; a value is the rest of the
// line with the spaces around it removed (a # inside it is part of it).
// Options that may be given more than once (allow-origin, host-name) may be
// written on several lines. The actions (backup, restore, set-password,
// copy-from, config, help) are command-line options only.
#include "Options.h"

#include <string>
#include <vector>

namespace vantorly::server {

// Reads the file that `--config FILE` in `args` names into `o`, leaving out
// every option that `args` itself gives (so the command line wins, a list
// option included); returns `args` without `--config FILE`. Without --config,
// or with --help, returns `args` as they are. Throws std::invalid_argument
// naming the file and the line for a line that is not a known option with a
// good value, and naming the file for one that cannot be read.
std::vector<std::string> applyConfigFile(Options& o, const std::vector<std::string>& args);

} // namespace vantorly::server
