#pragma once
// The vantorly-server program ($VANTORLY_SERVER_BIN) as a child process of a
// test: arguments, extra environment, text on its standard input, its output
// read as it comes, its exit awaited with a deadline. The child has no
// controlling terminal (a generated password has nowhere to go) and is
// killed with the test.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantorly::testing {

class ServerProgram {
public:
    // Null when VANTORLY_SERVER_BIN is not set.
    static std::unique_ptr<ServerProgram> start(const std::vector<std::string>& args,
                                                const std::map<std::string, std::string>& env = {},
                                                const std::string& input = {});
    ~ServerProgram();
    ServerProgram() = default;
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    // The port of its "vantorly-server listening on ADDR:PORT" line; 0 when it
    // did not say so in time.
    int waitUntilListening(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // True once `text` is in what it wrote to standard error.
    bool waitForError(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The exit code (128 + signal when killed); -1 when it did not end in time.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    void signal(int sig);
    bool running();

    pid_t pid = -1;
    std::string out, err; // what it wrote so far

private:
    void readSome(int timeoutMs);
    int outFd_ = -1, errFd_ = -1;
    int status_ = -1;
};

// A program run to its end: exit code and output.
struct ProgramResult {
    int code = -1;
    std::string out, err;
};
ProgramResult runServerProgram(const std::vector<std::string>& args, const std::string& input = {},
                               const std::map<std::string, std::string>& env = {});

} // namespace vantorly::testing
