/*
 * Sets a user's password from standard input. runSetPassword reads and checks the password before
 * it opens the database, so an empty or mistyped one changes nothing. Then it takes one of two
 * ways: a database without users gets its first administrator, and otherwise an active user is
 * looked up by name and given the new digest. Failures leave as exceptions, and 0 is returned only
 * after the change was made.
 */
#include "AdminPassword.h"

#include "Demo.h"
#include "Options.h"
#include "Passwords.h"
#include "Server.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace vantorly::server {

namespace {

// One line of standard input; from a terminal without echo, after a prompt
// on standard error.
std::string readLine(const char* prompt) {
    // Piped input gets no prompt, and its settings are left alone.
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // The outcome is kept and judged further down, so that the terminal has its echo back before
    // anything is thrown.
    const bool got = bool(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    if (!got)
        throw std::runtime_error("--set-password reads the password from standard input, which is empty");
    // Input with Windows line ends arrives as "abc\r", since getline takes off just the "\n"; the
    // password is then "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

int runSetPassword(const Options& o) {
    const std::string& user = o.setPasswordFor;
    // Checked before Server opens the database, which would make a missing one: a wrong path given
    // for an ordinary user stops here. A PostgreSQL address is no file, so it is not looked for on
    // disk.
    if (user != "admin" && !isPostgresUrl(o.server.dbPath) && !std::filesystem::exists(o.server.dbPath))
        throw std::runtime_error("there is no database " + o.server.dbPath +
                                 " yet; its first user is the administrator: --set-password admin");
    std::string password = readLine("New password: ");
    if (password.empty()) throw std::runtime_error("the password is empty");
    // Piped input is read once; only a terminal is asked for the second line.
    if (::isatty(STDIN_FILENO) && readLine("The same again: ") != password)
        throw std::runtime_error("the two passwords differ; nothing changed");
    initPasswords();
    const std::string digest = passwordDigest(password);
    password.assign(password.size(), '\0');

    Server server(o.server);
    if (hasNoUsers(server.store())) {
        if (user != "admin")
            throw std::runtime_error(
                "the database " + o.server.dbPath +
                " has no users yet; its first user is the administrator: --set-password admin");
        createFirstAdministrator(server.services(), digest);
        std::cout << "vantorly-server: the administrator \"admin\" of " << o.server.dbPath
                  << " has the new password" << std::endl;
        return 0;
    }
    // An inactive user is not found by this and so cannot be given a password here.
    const auto found = server.store().read([&](Tx& tx) { return tx.activeUserByName(user); });
    if (!found)
        throw std::runtime_error("no active user \"" + user + "\" in " + o.server.dbPath +
                                 "; nothing changed");
    if (!server.services().user.ChangePassword(found->ID, digest))
        throw std::runtime_error("the password of \"" + user + "\" could not be changed");
    std::cout << "vantorly-server: \"" << found->UserName << "\" of " << o.server.dbPath
              << " has the new password" << std::endl;
    return 0;
}

} // namespace vantorly::server
