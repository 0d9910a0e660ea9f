#pragma once
// The reference server as a child process on a free loopback port, with a
// fresh demo database: $VANTORLY_SERVER_BIN --db <dir>/db.sqlite --port P --demo.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vantorly::testing {

class ServerProcess {
public:
    // The demo administrator's password for every test server.
    static constexpr const char* AdminPassword = "Admin-Test-Pass-1";
    static constexpr const char* AdminUser = "admin";

    explicit ServerProcess(const QString& dataDir);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server (port 0: the server picks one) and waits for its
    // "vantorly-server listening on ADDR:PORT" line. False with error() set
    // when the binary is missing, exits, or never says it listens.
    bool start(int port = 0, int timeoutMs = 20000);
    void stop();
    // Starts again on the same port and database.
    bool restart() { return start(port_); }

    // Options added to every later start (e.g. "--session-idle", "1").
    void setExtraArguments(const QStringList& args) { extra_ = args; }

    bool running() const { return process_.state() != QProcess::NotRunning; }
    int port() const { return port_; }
    QString error() const { return error_; }

private:
    QString dataDir_;
    QProcess process_;
    int port_ = 0;
    QString error_;
    QStringList extra_;
};

} // namespace vantorly::testing
