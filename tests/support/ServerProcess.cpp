/*
 * Runs the server program as a child process and learns from its output which port it took. A
 * start first ends any child still running, then launches a new one and reads its standard output
 * until the listening line appears. Only then is the port stored, so a caller that passed port 0
 * asks for it after a successful start. A failed start leaves its reason in error_.
 */
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/prctl.h>

#include <csignal>

namespace vantorly::testing {

ServerProcess::ServerProcess(const QString& dataDir) : dataDir_(dataDir) { QDir().mkpath(dataDir_); }

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(int port, int timeoutMs) {
    stop();
    error_.clear();
    const QString bin = qEnvironmentVariable("VANTORLY_SERVER_BIN");
    if (bin.isEmpty() || !QFileInfo(bin).isExecutable()) {
        error_ = QStringLiteral("VANTORLY_SERVER_BIN does not name the server program: '%1'").arg(bin);
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTORLY_ADMIN_PASSWORD"), QString::fromLatin1(AdminPassword));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its server running: it would hold
    // the test's output open and keep ctest waiting for its time-out.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(bin,
                   QStringList{QStringLiteral("--db"), dataDir_ + QStringLiteral("/db.sqlite"),
                               QStringLiteral("--port"), QString::number(port), QStringLiteral("--demo"),
                               // One server and no balancer: the stop below is at once, no drain.
                               QStringLiteral("--drain-seconds"), QStringLiteral("0")} +
                       extra_);
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(bin, process_.errorString());
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("vantorly-server listening on (\\S+):(\\d+)"));
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // Only whole lines are matched, so a port number that has arrived in part is never taken
        // for the full one.
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine();
            seen += line;
            const auto m = listening.match(QString::fromUtf8(line));
            if (m.hasMatch()) {
                port_ = m.captured(2).toInt();
                return true;
            }
        }
        // Checked after the buffered lines are read, so the last words of a server that exited
        // still reach the error text.
        if (process_.state() == QProcess::NotRunning) break;
        // Waits in steps of at most 200 ms, and less near the deadline: with 50 ms left it waits
        // 50.
        process_.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    }
    error_ = QStringLiteral("the server did not report listening; it wrote: %1").arg(QString::fromUtf8(seen));
    stop();
    return false;
}

// Asks with SIGTERM first and kills only after five seconds without an exit; does nothing when no
// child runs.
void ServerProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

} // namespace vantorly::testing
