/*
 * Feeds the settings file through the same parser as the command line: each line becomes an option
 * with its value and goes to applyOptions. applyConfigFile takes --config out of the arguments,
 * optionsNamed collects what the remaining ones set, and applyFile then reads the file, leaving
 * those options alone. The remaining arguments are returned, not applied, so the caller still has
 * to parse them.
 */
#include "ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>

namespace vantorly::server {

namespace {

// Options that do something once instead of setting how the server runs.
const std::set<std::string, std::less<>> CommandLineOnly = {
    "backup", "restore", "set-password", "copy-from", "config", "help", "h"};

// Carriage returns count as space, so a file with Windows line ends reads the same. A blank string
// returns early because substr would throw when given npos as its start.
std::string trimmed(const std::string& s) {
    const char* space = " \t\r";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The parser itself says which options are switches: a switch applies on its
// own, any other option asks for its value.
bool isSwitch(const std::string& option) {
    // Tries the option without a value on a throwaway Options. An unknown name is passed on to the
    // caller, so it is not mistaken for an option that lacks its value.
    Options probe;
    try {
        applyOptions(probe, {option});
        return true;
    } catch (const UnknownOption&) {
        throw;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// The option names (without dashes) that the command line gives.
std::set<std::string> optionsNamed(const std::vector<std::string>& args) {
    std::set<std::string> named;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) continue;
        named.insert(a.substr(2));
        try {
            // Skipping the value keeps one that itself begins with two dashes from being taken for
            // an option name.
            if (!isSwitch(a)) ++i; // its value is not an option
        } catch (const UnknownOption&) {
            // reported by the command line's own parse
        }
    }
    return named;
}

void applyFile(Options& o, const std::string& path, const std::set<std::string>& onCommandLine) {
    std::ifstream in(path);
    if (!in) throw std::invalid_argument("cannot read the config file " + path + ": " + std::strerror(errno));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number) + ": ";
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        // The first "=" splits the line, so a value may contain more of them: "a = b=c" gives the
        // key "a" and the value "b=c".
        const auto eq = text.find('=');
        if (eq == std::string::npos) throw std::invalid_argument(where + "expected \"option = value\"");
        const std::string key = trimmed(text.substr(0, eq));
        const std::string value = trimmed(text.substr(eq + 1));
        if (key.empty()) throw std::invalid_argument(where + "expected \"option = value\"");
        if (key.rfind("-", 0) == 0)
            throw std::invalid_argument(where + "write \"" + key.substr(key.find_first_not_of('-')) +
                                        "\" without the dashes");
        if (CommandLineOnly.count(key))
            throw std::invalid_argument(where + "\"" + key + "\" is a command-line option only");
        const std::string option = "--" + key;
        bool flag = false;
        try {
            flag = isSwitch(option);
        } catch (const UnknownOption&) {
            throw std::invalid_argument(where + "unknown key \"" + key + "\"");
        }
        std::vector<std::string> args{option};
        if (flag) {
            if (value != "true" && value != "false")
                throw std::invalid_argument(where + "\"" + key + "\" is true or false, not \"" + value +
                                            "\"");
            // False adds no argument at all, so it leaves the switch as it was in o and does not
            // turn it off.
            if (value == "false") continue;
        } else {
            if (value.empty()) throw std::invalid_argument(where + "\"" + key + "\" needs a value");
            args.push_back(value);
        }
        // A setting the command line gives is still checked, but not applied.
        Options scratch;
        // The scratch object is new for each line, so a bad value is reported even where the
        // command line overrides it.
        Options& target = onCommandLine.count(key) ? scratch : o;
        try {
            applyOptions(target, args);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(where + e.what());
        }
    }
    // getline ends the loop at the end of the file and on a read error alike; only bad() tells a
    // half-read file from a whole one.
    if (in.bad()) throw std::invalid_argument("cannot read the config file " + path);
}

} // namespace

std::vector<std::string> applyConfigFile(Options& o, const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    std::string path;
    bool help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config") {
            if (i + 1 >= args.size()) throw std::invalid_argument("--config needs a value");
            // An empty path means "not given yet", which is why an empty file name is refused
            // below.
            if (!path.empty()) throw std::invalid_argument("--config is given twice");
            path = args[++i];
            if (path.empty()) throw std::invalid_argument("--config needs a file");
            continue;
        }
        help = help || args[i] == "--help" || args[i] == "-h";
        rest.push_back(args[i]);
    }
    // With help asked for, the file is not even opened, so a broken one cannot get in the way.
    if (path.empty() || help) return rest;
    o.configFile = path;
    applyFile(o, path, optionsNamed(rest));
    return rest;
}

} // namespace vantorly::server
