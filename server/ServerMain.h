#pragma once
namespace vantorly::server {
// The whole program: options, database, first administrator, demo and bulk
// data, serving until SIGINT or SIGTERM. Returns the exit code.
int runServer(int argc, char** argv);
} // namespace vantorly::server
