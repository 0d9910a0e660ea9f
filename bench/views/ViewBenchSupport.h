#pragma once
// What the view timing programs share: timing a step up to the painted list,
// medians, peak memory, and the reference server started with bulk data.
#include "Session.h"
#include "TestSession.h"
#include "uVirtualList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vantorly::bench {

inline constexpr const char* Password = "Bench-Pass-1";

// Milliseconds of a step, including the repaint it causes.
inline double timed(const std::function<void()>& step, TVirtualList* list) {
    QElapsedTimer t;
    t.start();
    step();
    list->viewport()->repaint(); // painted, not only scheduled
    return double(t.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline long peakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// The peak resident memory since the last resetPeak (Linux: VmHWM), in KiB;
// -1 where the system does not tell.
inline long peakSinceResetKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const auto m = QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}
inline bool resetPeak() {
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The address the bench's server said it listens on (127.0.0.1 unless the
// server program given by VANTORLY_SERVER_BIN listens elsewhere, as through
// bench/server/link-100mbit.sh).
inline std::string& ServerHost() {
    static std::string host = "127.0.0.1";
    return host;
}

// Starts the reference server on a free port with the demo data and n bulk
// records in a new database at dbPath; returns its port (0: it did not start,
// said on stderr) and the seconds the seeding took.
inline int startBulkServer(QProcess& server, const QString& dbPath, int n, double& seedingSeconds) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANTORLY_ADMIN_PASSWORD", Password);
    server.setProcessEnvironment(env);
    const QString bin = qEnvironmentVariable("VANTORLY_SERVER_BIN", VANTORLY_SERVER_BIN_DEFAULT);
    server.start(bin, {"--db", dbPath, "--port", "0", "--demo", "--bulk", QString::number(n)});
    int port = 0;
    QElapsedTimer seeding;
    seeding.start();
    while (port == 0 && server.waitForReadyRead(600000)) {
        const auto m =
            QRegularExpression("listening on ([^:\\s]+):(\\d+)").match(QString::fromUtf8(server.readAll()));
        if (m.hasMatch()) {
            ServerHost() = m.captured(1).toStdString();
            port = m.captured(2).toInt();
        }
    }
    seedingSeconds = double(seeding.elapsed()) / 1000;
    if (port == 0)
        std::fprintf(stderr, "server did not start: %s\n", server.readAllStandardError().constData());
    return port;
}

// Connects and logs in as the demo administrator; false (said on stderr) when refused.
inline bool logInAsAdmin(services::Session& session) {
    if (testing::SignIn(session, "admin", Password)) return true;
    std::fprintf(stderr, "login refused\n");
    return false;
}

} // namespace vantorly::bench
