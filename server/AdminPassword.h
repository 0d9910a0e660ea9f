#pragma once
// --set-password USER: an administrator's way to give a user (on a new
// database, the first administrator) a password without a terminal for the
// server, e.g. before the first start of the service.
namespace vantorly::server {

struct Options;
// Reads the password from the first line of standard input (from a terminal:
// asked twice without echo), opens --db (making it when missing) and sets it.
// Prints one line on standard output; throws std::runtime_error.
int runSetPassword(const Options& o);

} // namespace vantorly::server
