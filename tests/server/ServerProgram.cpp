/*
 * Runs the server binary as a child process and gathers what it writes through pipes. Nothing
 * reads in the background: out and err grow only while one of the waiting calls polls through
 * readSome. The exit is collected once and kept in status_, where a negative value means not yet
 * collected. That value also keeps signal and the destructor from using a pid the system may have
 * given to another process.
 */
#include "ServerProgram.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantorly::testing {

std::unique_ptr<ServerProgram> ServerProgram::start(const std::vector<std::string>& args,
                                                    const std::map<std::string, std::string>& env,
                                                    const std::string& input) {
    const char* bin = std::getenv("VANTORLY_SERVER_BIN");
    if (!bin) return nullptr;
    int in[2], o[2], e[2];
    if (::pipe(in) != 0 || ::pipe(o) != 0 || ::pipe(e) != 0) return nullptr;
    auto p = std::make_unique<ServerProgram>();
    p->pid = ::fork();
    if (p->pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(in[0], 0);
        ::dup2(o[1], 1);
        ::dup2(e[1], 2);
        // The child must drop its copy of the input's write end too, or its standard input would
        // never reach end of file.
        for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]})
            ::close(fd);
        ::setsid();
        // An empty value removes the variable, so a password set in the test's own environment
        // does not reach the child.
        for (const auto& [name, value] : env)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(bin)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(bin, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(o[1]);
    ::close(e[1]);
    // Small inputs only: the whole text fits the pipe.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) != ssize_t(input.size())) {
    }
    ::close(in[1]);
    p->outFd_ = o[0];
    p->errFd_ = e[0];
    return p;
}

ServerProgram::~ServerProgram() {
    if (pid > 0 && status_ < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

// Takes at most 4096 bytes from each pipe per call, so callers loop. It returns with nothing added
// on a timeout.
void ServerProgram::readSome(int timeoutMs) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) (i == 0 ? out : err).append(buf, std::size_t(n));
    }
}

int ServerProgram::waitUntilListening(std::chrono::milliseconds limit) {
    const std::string prefix = "vantorly-server listening on ";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto at = out.find(prefix); at != std::string::npos) {
            auto nl = out.find('\n', at);
            if (nl != std::string::npos) {
                auto colon = out.rfind(':', nl);
                return std::atoi(out.c_str() + colon + 1);
            }
        }
        if (!running()) return 0;
        readSome(50);
    }
    return 0;
}

bool ServerProgram::waitForError(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (err.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline && running())
        readSome(50);
    // Searched again because the last read may have brought the text just as the loop ended.
    return err.find(text) != std::string::npos;
}

bool ServerProgram::running() {
    if (status_ >= 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return true;
    // Exit code 2 is kept as 2; death by SIGKILL, signal 9, becomes 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int ServerProgram::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        // Reading while waiting matters: a child that fills a pipe blocks on its write and would
        // not end.
        readSome(20);
    }
    // The rest of the output: the pipes are at their end once the child is gone.
    for (int fd : {outFd_, errFd_}) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            (fd == outFd_ ? out : err).append(buf, std::size_t(n));
    }
    return status_;
}

void ServerProgram::signal(int sig) {
    if (running()) ::kill(pid, sig);
}

// The code stays -1 both when the program could not be started and when it overran the wait; in
// the latter case p's destructor kills it.
ProgramResult runServerProgram(const std::vector<std::string>& args, const std::string& input,
                               const std::map<std::string, std::string>& env) {
    ProgramResult r;
    auto p = ServerProgram::start(args, env, input);
    if (!p) return r;
    r.code = p->wait();
    r.out = p->out;
    r.err = p->err;
    return r;
}

} // namespace vantorly::testing
