// The online update against a local HTTPS server with a test CA: which
// releases are offered, trust in the server's certificate, failed and refused
// downloads (each told in one message), the progress dialog and Cancel on a
// stalled or running transfer, and the good case where a verified installer
// starts with the client's arguments and none of its descriptors.
#include "FileCheckSum.h"
#include "GuiTest.h"
#include "HttpDownloader.h"
#include "HttpsGet.h"
#include "HttpsTestServer.h"
#include "Main.Form.h"
#include "Session.h"
#include "UpdateRelease.h"
#include "Users.Login.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantorly;
using vantorly::testing::HttpsTestServer;
using vantorly::testing::MessageRecorder;
using vantorly::testing::TestSigningKey;

// Lets the enum travel through QVariant, which the "mode" column and its QFETCH in
// progressAndCancel rely on. The macro has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(HttpsTestServer::Mode)

namespace {

// These paths serve both to set the server's answers and to count its hits, so the two cannot
// drift apart. SetupPath is built from SetupName and must stay below it: objects of one file are
// initialised in the order they are defined.
const std::string InfoPath(services::ReleaseInfoPath);
const std::string SetupName = "vantorly-setup.sh";
const std::string SetupPath = std::string(services::InstallerPathPrefix) + SetupName;

// toHex writes lower-case digits. The upper-case rows in checksums_data and failedDownload_data
// depend on that.
std::string sha256(const std::string& data) {
    return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A release information file as the update server publishes it (CR LF lines).
std::string releaseIni(int major, int revision, const std::string& section = "Linux64",
                       const std::string& fileName = SetupName, const std::string& checksum = {},
                       const std::string& signature = {}) {
    // Minor is fixed at 2, and releaseText spells the same 2 into the expected announcement;
    // change them together. releaseIni(1, 96) thus describes release 1.2.96 with its installer
    // under [Linux64].
    std::string s = "[VersInfo]\r\nMajor=" + std::to_string(major) +
                    "\r\nMinor=2\r\nRevision=" + std::to_string(revision) + "\r\nBuild=0\r\n\r\n[" + section +
                    "]\r\nFileName=" + fileName + "\r\n";
    // An empty argument leaves the key out altogether instead of writing an empty value. That is
    // how the rows without checksum or signature are made.
    if (!checksum.empty()) s += "Checksum=" + checksum + "\r\n";
    if (!signature.empty()) s += "Signature=" + signature + "\r\n";
    // A fixed number that does not follow the body the server hands out. goodUpdateStartsInstaller
    // expects its update to go through with it.
    s += "FileSize=123\r\n";
    return s;
}

// Works out the path without the program's own services::UpdateFolder, so that privateFolder can
// compare the two. It creates nothing; the folder may be missing.
QString updateFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Vantorly/Update");
}

// lstat looks at the entry itself, so a link is not mistaken for the folder it points to. The mask
// keeps the nine permission bits; a missing path gives -1, which equals no mode.
int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

// An installer that writes its arguments, one a line, and whether the
// client's descriptor 77 reached it.
std::string installerScript(const QString& out) {
    // The path lands between single quotes in the script, so it must not contain a single quote
    // itself.
    const std::string o = QFile::encodeName(out).toStdString();
    // The script collects its lines in "$out.tmp" and renames that at the end, so a test that sees
    // the output file sees all of it. The quoted "$@" keeps an argument with a blank on one line,
    // and $$ is the shell's own process number, whose open descriptors /proc lists.
    return "#!/bin/sh\n"
           "out='" +
           o +
           "'\n"
           ": > \"$out.tmp\"\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
           "if [ -e /proc/$$/fd/77 ]; then echo 'descriptor 77 inherited' >> \"$out.tmp\"; fi\n"
           "mv \"$out.tmp\" \"$out\"\n";
}

// The exact announcement expected for a release made by releaseIni. With a client 1.2.95,
// releaseText(1, 96) says "Your version = 1.2.95" and "New version = 1.2.96". The CR LF pairs are
// part of the comparison.
QString releaseText(int major, int revision) {
    const TVersRec own = TfrmVersionInfo::GetVersion();
    return QStringLiteral("New version found.\r\nYour version = %1.%2.%3\r\nNew version = %4.2.%5\r\n\r\n"
                          "New version will be downloaded and\r\nthe Setup will begin")
        .arg(own.Major)
        .arg(own.Minor)
        .arg(own.Revision)
        .arg(major)
        .arg(revision);
}

// Waits (running the event loop) until `done` holds or 5 s passed.
template <class F> bool waitFor(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(10);
    // Asked once more after the loop, so a condition that came true during the last 10 ms wait
    // still counts.
    return done();
}

// A loopback socket that listens and never accepts; its port.
int silentListener(int backlog, int* port) {
    // Non-blocking, because acceptWaiting and firstBytes poll this socket and must get an error
    // back when nobody is waiting. Close-on-exec keeps it out of the client process started later.
    // The caller owns the descriptor.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    // sin_port stays 0, so the kernel picks a free port and getsockname reads back which one.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The calls run left to right and stop at the first failure. *port is written only after all
    // of them succeeded.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // socket itself may have been what failed, and then there is nothing to close.
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// The connections waiting on a listening socket, taken; what each had sent.
std::vector<QByteArray> acceptWaiting(int listener) {
    // Needs a non-blocking listener: the loop ends at the first accept that finds no connection,
    // and a blocking one would hang there. An empty entry in the result is a connection that had
    // sent nothing.
    std::vector<QByteArray> sent;
    for (;;) {
        const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) break;
        QByteArray bytes;
        char buffer[512];
        ssize_t n;
        // Ends at the peer's close (0) or when nothing more has arrived yet (-1 on a non-blocking
        // socket), so it collects what is here now and does not wait for the rest.
        while ((n = ::read(c, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(n));
        ::close(c);
        sent.push_back(bytes);
    }
    return sent;
}

// The first connection to a listening socket, taken, and the first bytes it
// sends; waits up to the deadline for each (empty when nothing came). The
// connection is left open, unanswered, in *taken for the caller to close.
QByteArray firstBytes(int listener, int deadlineMs, int* taken) {
    // One clock runs through both loops. If the connection comes after 14000 ms of a 15000 ms
    // deadline, 1000 ms remain for its first bytes.
    QElapsedTimer since;
    since.start();
    int c = -1;
    while (c < 0 && since.elapsed() < deadlineMs) {
        c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // qSleep runs no events. That is enough here because the peer is a separate process.
        if (c < 0) QTest::qSleep(5);
    }
    *taken = c;
    // *taken has been set to -1 by now, so the caller can test it before closing even when nobody
    // connected.
    if (c < 0) return {};
    QByteArray bytes;
    char buffer[512];
    while (bytes.isEmpty() && since.elapsed() < deadlineMs) {
        // Zero means the peer closed without sending, and waiting longer is pointless. A negative
        // result is taken as "nothing yet" and tried again until the deadline.
        const ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, qsizetype(n));
        else if (n == 0)
            break;
        else
            QTest::qSleep(5);
    }
    return bytes;
}

} // namespace

// Qt Test runs initTestCase once and then init, the test and cleanup for each row of the matching
// _data function. The server and the settings object live through the whole run, and init puts
// both back to a known state, so a row may change them freely. Most tests set the server's
// answers, call the program's update entry points and then compare the messages shown, the
// server's hit counts and the files left in the update folder.
class tst_shell_update : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void localNames_data();
    void localNames();
    void checksums_data();
    void checksums();
    void releaseFile();
    void privateFolder_data();
    void privateFolder();
    void notOffered_data();
    void notOffered();
    void trust_data();
    void trust();
    void failedDownload_data();
    void failedDownload();
    void progressAndCancel_data();
    void progressAndCancel();
    void readTimeout();
    void cancelKeepsTheProgramRunning_data();
    void cancelKeepsTheProgramRunning();
    void goodUpdateStartsInstaller();

private:
    // Releases are numbered relative to the running client (own_ + 1 is newer), so the tests need
    // no change when the program's version goes up.
    int own_ = TfrmVersionInfo::GetVersion().Revision;
    std::unique_ptr<HttpsTestServer> server_;
    // Stays owned here while the program works with the pointer given to SetConfig. Tests edit it
    // after init, and cleanup withdraws it.
    std::unique_ptr<TConfig> config_;
};

// A check that fails here makes Qt Test skip the tests that follow, so a server that cannot start
// is reported once, with its own error text.
void tst_shell_update::initTestCase() {
    const QString pki = vantorly::testing::guiEnvironment()->scratch() + QStringLiteral("/pki");
    QVERIFY(QDir().mkpath(pki));
    server_ = std::make_unique<HttpsTestServer>(pki);
    QVERIFY2(server_->start(), qPrintable(server_->error()));
    CreateProgramFolders();
    config_ = std::make_unique<TConfig>(SettingsFolder(), QStringLiteral("Config.json"));
    // A value inherited from the calling shell could supply a CA and upset the "system store only"
    // row of trust.
    qunsetenv("VANTORLY_CA_FILE");
}

// Sets the default case: the test server as update host, its CA in the settings and no signing
// key. Tests depart from it where they need to.
void tst_shell_update::init() {
    server_->clearAnswers();
    config_->UpdateHost = "127.0.0.1:" + std::to_string(server_->port());
    config_->CAFile = QFile::encodeName(server_->caFile()).toStdString();
    // Without a key, unsigned releases can be downloaded, which the progress and Cancel tests rely
    // on.
    config_->UpdatePublicKey.clear();
    SetConfig(config_.get());
    // A flag of the program that outlives a test. Left set, it would fail later rows that expect
    // no installer to have started.
    UpdateStarted = false;
    // Installers and release files of an earlier row must not decide the outcome of this one.
    QDir(updateFolder()).removeRecursively();
}

// Runs after a failed row too. A failing QVERIFY returns from the test at once, so the environment
// variable and the settings pointer are put back here and not at the end of the tests.
void tst_shell_update::cleanup() {
    server_->releaseStalls();
    qunsetenv("VANTORLY_CA_FILE");
    SetConfig(nullptr);
}

void tst_shell_update::localNames_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("local"); // null: no usable name
    QTest::newRow("plain") << "vantorly-1.2.95.run"
                           << "vantorly-1.2.95.run";
    // The name must never place the file outside the private folder.
    QTest::newRow("parent part") << "../x.sh"
                                 << "x.sh";
    // The last part is kept and the rest dropped: "a/b" becomes "b", not an error and not a sub
    // folder.
    QTest::newRow("sub folder") << "a/b"
                                << "b";
    // Backslashes count as separators as well, although Linux allows them inside a file name.
    QTest::newRow("backslashes") << "..\\..\\setup.exe"
                                 << "setup.exe";
    // Nothing is left after the last separator, so there is no name to use.
    QTest::newRow("ends in a separator") << "dir/" << QString();
    // The last part is "..", which would name the folder above, so it is refused instead of being
    // kept as a plain name.
    QTest::newRow("only a parent") << "a/.." << QString();
    QTest::newRow("empty") << "" << QString();
    // The tab would be legal in a Linux file name. The whole name is refused, not stripped of it.
    QTest::newRow("control character") << "x\ty" << QString();
}

void tst_shell_update::localNames() {
    QFETCH(QString, fileName);
    QFETCH(QString, local);
    const std::optional<QString> got = services::InstallerLocalName(fileName.toStdString());
    // A null QString stands for "refused" and is different from an empty one, so the rows have to
    // use QString() and not "".
    QCOMPARE(got.has_value(), !local.isNull());
    // Guarded, because reading an empty optional is undefined and both sides are empty in the
    // refused rows.
    if (got) QCOMPARE(*got, local);
}

void tst_shell_update::checksums_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("matches");
    const QString sum = QString::fromStdString(sha256("x"));
    QTest::newRow("equal") << sum << sum << true;
    // The comparison does not fold letter case. The row has a point because this hash contains
    // letters, which toUpper changes.
    QTest::newRow("upper-case release") << sum << sum.toUpper() << false;
    // An unreadable download (empty checksum) against a release without one.
    QTest::newRow("both empty") << QString() << QString() << false;
    // A real file sum against nothing: a release that names no checksum accepts no file.
    QTest::newRow("release without checksum") << sum << QString() << false;
}

void tst_shell_update::checksums() {
    QFETCH(QString, file);
    QFETCH(QString, release);
    QFETCH(bool, matches);
    QCOMPARE(services::ChecksumMatches(file, release.toStdString()), matches);
}

void tst_shell_update::releaseFile() {
    // Names in any letter case, blanks around values, comments, the first
    // occurrence of a key, numbers that are not numbers read as 0.
    const std::string text =
        "; published by the release script\r\n"
        "[versinfo]\r\n MAJOR = 3 \r\nMinor=x\r\nRevision=96\r\nRevision=97\r\n"
        "[Win64]\r\nFileName=setup.exe\r\n"
        "[LINUX64]\r\nfilename = vantorly.run \r\nChecksum=abc\r\nFileSize=12345678901\r\n";
    // With no section named, the values come from [LINUX64], although [Win64] stands before it in
    // the text.
    const services::TReleaseInfo r = services::ParseReleaseInfo(text);
    QCOMPARE(r.Major, 3);
    QCOMPARE(r.Minor, 0);
    // Revision is given twice, 96 and then 97; the first one holds.
    QCOMPARE(r.Revision, 96);
    QCOMPARE(r.FileName, std::string("vantorly.run"));
    QCOMPARE(r.Checksum, std::string("abc"));
    // 12345678901 is above 2147483647, the largest signed 32-bit number, so the size has to be
    // parsed and kept in 64 bits.
    QCOMPARE(r.FileSize, std::int64_t(12345678901));
    // The same text read for another section gives that section's file name.
    QCOMPARE(services::ParseReleaseInfo(text, "Win64").FileName, std::string("setup.exe"));
}

void tst_shell_update::privateFolder_data() {
    QTest::addColumn<QString>("planted"); // what is there before: "", "open folder", "link"
    QTest::addColumn<bool>("usable");
    QTest::newRow("created") << "" << true;
    // Such a folder is accepted, but its mode has to come back as 0700 after having been 0777.
    QTest::newRow("existing folder open to others") << "open folder" << true;
    QTest::newRow("a link planted in its place") << "link" << false;
}

void tst_shell_update::privateFolder() {
    QFETCH(QString, planted);
    QFETCH(bool, usable);
    const QString folder = updateFolder();
    // Makes the parent alone. init removed the folder itself, so the "created" row really starts
    // without one.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    const QString elsewhere = vantorly::testing::guiEnvironment()->scratch() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    if (planted == QLatin1String("open folder")) {
        QVERIFY(QDir().mkpath(folder));
        // Set explicitly, because the mode mkpath gives depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else if (planted == QLatin1String("link")) {
        // The folder's name now leads to `elsewhere`, so a program that followed it would write
        // its files there.
        QVERIFY(QFile::link(elsewhere, folder));
    }
    std::string why;
    const std::optional<QString> got = services::UpdateFolder(&why);
    QCOMPARE(got.has_value(), usable);
    if (usable) {
        QCOMPARE(*got, folder);
        // modeOf does not follow links, so this describes the folder itself.
        QCOMPARE(modeOf(folder), 0700);
    } else {
        QVERIFY(!why.empty());
        // Nothing is fetched into a folder that is not the user's own.
        server_->setAnswer(InfoPath, HttpsTestServer::Answer::Body(200, releaseIni(1, own_ + 1)));
        MessageRecorder boxes;
        // The folder is settled before the network is touched: not even the release information is
        // asked for, and the user sees no message.
        RunUpdate();
        QCOMPARE(server_->hits(InfoPath), 0);
        QVERIFY(boxes.texts.isEmpty());
        // Anything in here would have been written through the link.
        QVERIFY(QDir(elsewhere).isEmpty());
        // Takes away the link, not the folder it points to, so that the next test can create the
        // real one.
        QFile::remove(folder);
    }
}

void tst_shell_update::notOffered_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("revisionStep"); // added to this client's revision
    QTest::newRow("same revision") << 200 << 1 << 0;
    // A major of 9 with the client's own revision is still not an update; the revision is what has
    // to grow.
    QTest::newRow("higher major, same revision") << 200 << 9 << 0;
    QTest::newRow("lower revision") << 200 << 1 << -1;
    // The body is a valid newer release, so the status alone has to rule it out.
    QTest::newRow("newer release but status 404") << 404 << 1 << 1;
    QTest::newRow("newer release but status 500") << 500 << 1 << 1;
}

void tst_shell_update::notOffered() {
    QFETCH(int, status);
    QFETCH(int, major);
    QFETCH(int, revisionStep);
    // A release file left from an earlier start, newer than anything: it must
    // be replaced by the fetch, never read in its place.
    QVERIFY(services::UpdateFolder());
    const QString stalePath = updateFolder() + QStringLiteral("/VantorlyVersion.ini");
    {
        // The inner block closes the file, and so writes it out, before the update code runs.
        QFile stale(stalePath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray::fromStdString(releaseIni(1, own_ + 50)));
    }
    server_->setAnswer(InfoPath,
                       HttpsTestServer::Answer::Body(status, releaseIni(major, own_ + revisionStep)));
    // An installer is on offer on purpose: a release wrongly taken as newer would show up as a hit
    // on SetupPath.
    server_->setAnswer(SetupPath,
                       HttpsTestServer::Answer::Body(200, installerScript(QStringLiteral("/nonexistent"))));
    MessageRecorder boxes;
    QVERIFY(!UpdateCheck());
    RunUpdate();
    // One fetch by UpdateCheck and one by RunUpdate: neither makes do with the file on disk or
    // with the other's result.
    QCOMPARE(server_->hits(InfoPath), 2);
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(server_->hits(SetupPath), 0);
    QVERIFY(!UpdateStarted);
    // After status 200 the freshly fetched file stands in the place of the stale one. After 404 or
    // 500 the stale one must be gone and nothing may replace it.
    QCOMPARE(QFile::exists(stalePath), status == 200);
}

void tst_shell_update::trust_data() {
    QTest::addColumn<bool>("untrustedServer");
    QTest::addColumn<QString>("caSetting"); // "setting", "environment" or "none"
    QTest::addColumn<bool>("offered");
    QTest::newRow("test CA in the settings") << false << "setting" << true;
    QTest::newRow("test CA in the environment") << false << "environment" << true;
    // The system's store alone does not know the test CA: verification is on.
    QTest::newRow("system store only") << false << "none" << false;
    // The settings still name the first server's CA, which did not issue this server's
    // certificate.
    QTest::newRow("certificate from another CA") << true << "setting" << false;
}

void tst_shell_update::trust() {
    QFETCH(bool, untrustedServer);
    QFETCH(QString, caSetting);
    QFETCH(bool, offered);
    // Declared outside the if, so the second server stays alive until the checks at the end.
    std::unique_ptr<HttpsTestServer> other;
    HttpsTestServer* server = server_.get();
    if (untrustedServer) {
        // A folder of its own keeps this server's files apart from those of server_, which later
        // tests go on using.
        const QString pki = vantorly::testing::guiEnvironment()->scratch() + QStringLiteral("/pki-other");
        QVERIFY(QDir().mkpath(pki));
        other = std::make_unique<HttpsTestServer>(pki, true);
        QVERIFY2(other->start(), qPrintable(other->error()));
        server = other.get();
        config_->UpdateHost = "127.0.0.1:" + std::to_string(server->port());
    }
    // Leaves one source for the CA at most: the environment rows must not pass thanks to the
    // settings.
    if (caSetting != QLatin1String("setting")) config_->CAFile.clear();
    // Names the CA of server_. cleanup takes the variable away again.
    if (caSetting == QLatin1String("environment"))
        qputenv("VANTORLY_CA_FILE", QFile::encodeName(server_->caFile()));
    server->setAnswer(InfoPath, HttpsTestServer::Answer::Body(200, releaseIni(1, own_ + 1)));
    MessageRecorder boxes;
    QCOMPARE(UpdateCheck(), offered);
    // A TLS failure ends before any request reaches the server.
    QCOMPARE(server->hits(InfoPath), offered ? 1 : 0);
    QVERIFY(boxes.texts.isEmpty());
}

void tst_shell_update::failedDownload_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("checksum");  // "good", "upper", "none"
    QTest::addColumn<QString>("signature"); // "good", "other", "none"
    QTest::addColumn<QString>("key");       // "test", "malformed", "none"
    QTest::addColumn<QString>("why");       // empty: the announcement is all that shows
    // Tells at which stage the update was given up: 0 before the installer was asked for, 1 after
    // it had been fetched.
    QTest::addColumn<int>("installerHits");
    const QString name = QString::fromStdString(SetupName);
    // A release for another system alone: the announcement appears, then the update ends without a
    // failure message.
    QTest::newRow("no Linux64 section") << "Win64" << name << 200 << "good"
                                        << "none"
                                        << "none" << QString() << 0;
    QTest::newRow("no usable file name") << "Linux64"
                                         << "dir/" << 200 << "good"
                                         << "none"
                                         << "none"
                                         << "the installer's file name \"dir/\" cannot be used" << 0;
    // The error page is the installer itself, checksum and all: only the
    // status tells it apart.
    QTest::newRow("error status") << "Linux64" << name << 500 << "good"
                                  << "none"
                                  << "none"
                                  << "the update server answered with status 500" << 1;
    QTest::newRow("upper-case checksum") << "Linux64" << name << 200 << "upper"
                                         << "none"
                                         << "none"
                                         << "the download does not match the release's checksum" << 1;
    // Nothing could match it: not even fetched.
    QTest::newRow("no checksum") << "Linux64" << name << 200 << "none"
                                 << "none"
                                 << "none"
                                 << "the release carries no checksum of the installer" << 0;
    // The checksum is right, yet with a signing key configured that is not enough. The missing
    // signature is reported after the download, hence one hit.
    QTest::newRow("unsigned with a key") << "Linux64" << name << 200 << "good"
                                         << "none"
                                         << "test"
                                         << "the release carries no signature of the installer" << 1;
    // Signed with the right key, but over other bytes: a genuine signature must still belong to
    // this very file.
    QTest::newRow("signature of other content") << "Linux64" << name << 200 << "good"
                                                << "other"
                                                << "test"
                                                << "the installer's signature does not match" << 1;
    // The signature is good and the key setting is not. This is noticed before the download, so
    // the installer gets no hit.
    QTest::newRow("malformed key") << "Linux64" << name << 200 << "good"
                                   << "good"
                                   << "malformed"
                                   << "the update signing key is not a base64 Ed25519 public key" << 0;
}

void tst_shell_update::failedDownload() {
    QFETCH(QString, section);
    QFETCH(QString, fileName);
    QFETCH(int, status);
    QFETCH(QString, checksum);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(QString, why);
    QFETCH(int, installerHits);
    // The script would create this file if it ever ran. It is removed first so that an earlier run
    // cannot pass for this one.
    const QString out = vantorly::testing::guiEnvironment()->scratch() + QStringLiteral("/failed-ran");
    QFile::remove(out);
    const std::string script = installerScript(out);
    TestSigningKey signer;
    std::string sum = checksum == QLatin1String("none") ? std::string() : sha256(script);
    if (checksum == QLatin1String("upper")) sum = QString::fromStdString(sum).toUpper().toStdString();
    std::string sig;
    if (signature == QLatin1String("good")) sig = signer.sign(script);
    // One added character makes the signed content differ from the script that is served.
    if (signature == QLatin1String("other")) sig = signer.sign(script + "#");
    if (key == QLatin1String("test")) config_->UpdatePublicKey = signer.publicKeyBase64();
    if (key == QLatin1String("malformed")) config_->UpdatePublicKey = "bm90IGEga2V5";
    server_->setAnswer(InfoPath,
                       HttpsTestServer::Answer::Body(200, releaseIni(1, own_ + 1, section.toStdString(),
                                                                     fileName.toStdString(), sum, sig)));
    // The complete script is served in all rows, whatever the status, so a refusal cannot come
    // from damaged content.
    server_->setAnswer(SetupPath, HttpsTestServer::Answer::Body(status, script));

    MessageRecorder boxes;
    RunUpdate();
    // The announcement comes first in each row, and a failure adds exactly one message after it.
    QStringList expected{releaseText(1, own_ + 1)};
    if (!why.isEmpty())
        expected << QStringLiteral("Update failed: %1. Carrying on with this version.").arg(why);
    QCOMPARE(boxes.texts, expected);
    QCOMPARE(server_->hits(SetupPath), installerHits);
    QVERIFY(!UpdateStarted);
    // Nothing unverified is left under the installer's name or half-written.
    QVERIFY(!QFile::exists(updateFolder() + QLatin1Char('/') + QString::fromStdString(SetupName)));
    QVERIFY(!QFile::exists(updateFolder() + QLatin1Char('/') + QString::fromStdString(SetupName) + ".part"));
    // An installer runs as a process of its own, so one started by mistake gets a moment to write
    // its file before the check.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(out));
}

void tst_shell_update::progressAndCancel_data() {
    QTest::addColumn<HttpsTestServer::Mode>("mode");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("stallAfter");
    QTest::addColumn<QString>("text"); // a pattern for the text shown before Cancel
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<bool>("barMoving");
    QTest::addColumn<bool>("silentServer"); // redirected to a server that accepts and never speaks
    using M = HttpsTestServer::Mode;
    // No byte has arrived, so there is no percentage to show and the bar runs as a busy indicator.
    QTest::newRow("stalled before the first block")
        << M::Stall << 4096 << 0 << "^Waiting for connection$" << true << true << false;
    // 1024 of 4096 bytes is 25%, so the text is known exactly and the bar shows a real value.
    QTest::newRow("stalled with a length")
        << M::Stall << 4096 << 1024 << "^Download @ 25% \\(1024 of 4096 bytes\\)$" << true << false << false;
    // With no length announced there is no percentage: the text counts bytes and the bar is
    // hidden.
    QTest::newRow("stalled without a length")
        << M::NoLength << 4096 << 1000 << "^Downloaded 1000 bytes$" << false << false << false;
    // 1 << 20 is 1048576 bytes. The text keeps changing while blocks arrive, so the pattern fixes
    // the total and asks for a byte count that does not start with 0.
    QTest::newRow("mid-transfer") << M::Trickle << (1 << 20) << 0
                                  << "^Download @ \\d+% \\([1-9]\\d* of 1048576 bytes\\)$" << true << false
                                  << false;
    // Still in the TLS handshake: Cancel must not wait for the connect time-out.
    QTest::newRow("silent after connecting")
        << M::Whole << 4096 << 0 << "^Waiting for connection$" << true << true << true;
}

void tst_shell_update::progressAndCancel() {
    QFETCH(HttpsTestServer::Mode, mode);
    QFETCH(int, size);
    QFETCH(int, stallAfter);
    QFETCH(QString, text);
    QFETCH(bool, barShown);
    QFETCH(bool, barMoving);
    QFETCH(bool, silentServer);
    HttpsTestServer::Answer installer;
    installer.body = std::string(std::size_t(size), 'v');
    installer.mode = mode;
    installer.stallAfter = std::size_t(stallAfter);
    // The first block has to end where the transfer stalls: 1000 bytes without a length, 1024 with
    // one.
    installer.blockSize = mode == HttpsTestServer::Mode::NoLength ? 1000 : 1024;
    server_->setAnswer(InfoPath,
                       HttpsTestServer::Answer::Body(
                           200, releaseIni(1, own_ + 1, "Linux64", SetupName, sha256(installer.body))));
    server_->setAnswer(SetupPath, installer);
    // A listening socket nobody accepts from: the connection is made, the
    // TLS handshake never answered.
    int silent = -1;
    if (silentServer) {
        // The kernel completes connections up to the backlog without any accept, so the client
        // gets connected and then hears nothing.
        silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(silent, 8) == 0 &&
                ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        // The release information still has to come from a server that answers. Only the
        // installer's address is redirected to the silent port.
        HttpsTestServer::Answer moved;
        moved.status = 302;
        moved.location = "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/setup.sh";
        server_->setAnswer(SetupPath, moved);
    }

    // Copied out while the dialog is open and judged after RunUpdate, since a failing QVERIFY
    // inside the handler would return from the handler alone. The false defaults make a dialog
    // that never appeared fail the test.
    struct Seen {
        QString caption, text;
        QSize size;
        bool barShown = false, barMoving = false, cancelFound = false;
    } seen;
    QElapsedTimer sinceCancel;
    const QRegularExpression pattern(text);
    // Has to be set up before RunUpdate, which does not return while the modal dialog is open;
    // this handler is what presses Cancel.
    vantorly::testing::whenModal<THttpDownloader>([&](THttpDownloader* d) {
        auto* label = d->findChild<QLabel*>(QStringLiteral("pnl_Text"));
        auto* bar = d->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
        auto* cancel = d->findChild<QPushButton*>(QStringLiteral("btn_Cancel"));
        if (!label || !bar || !cancel) return;
        seen.cancelFound = true;
        seen.caption = d->windowTitle();
        seen.size = d->size();
        // The result is not used here. If the text never came, the pattern check on seen.text
        // fails later and shows what was there instead.
        waitFor([&] { return pattern.match(label->text()).hasMatch(); });
        // A stalled transfer stays where it is: nothing more arrives.
        if (mode != HttpsTestServer::Mode::Trickle) QTest::qWait(100);
        // Read again after the pause, so a transfer that went on past its stall would show another
        // text here. A trickling one skips the pause because it is meant to move.
        seen.text = label->text();
        seen.barShown = bar->isVisible();
        // Qt draws a progress bar whose minimum and maximum are both 0 as a busy indicator.
        seen.barMoving = bar->minimum() == 0 && bar->maximum() == 0;
        sinceCancel.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    MessageRecorder boxes;
    RunUpdate();
    // -1 when Cancel was never clicked, which the range check below turns into a failure.
    const qint64 cancelToEnd = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    // Closed before the checks, because a failing one leaves the function at once.
    if (silent >= 0) ::close(silent);
    QVERIFY(seen.cancelFound);
    QCOMPARE(seen.caption, QStringLiteral("Downloading New Setup"));
    QCOMPARE(seen.size, QSize(512, 128));
    QVERIFY2(pattern.match(seen.text).hasMatch(), qPrintable(seen.text));
    QCOMPARE(seen.barShown, barShown);
    // The busy state of a hidden bar says nothing, so it is not compared.
    if (barShown) QCOMPARE(seen.barMoving, barMoving);
    // The stalled transfer is ended, not waited for.
    QVERIFY2(cancelToEnd >= 0 && cancelToEnd < 1000, qPrintable(QString::number(cancelToEnd)));
    // Cancel is the user's own choice: no failure message may follow the announcement.
    QCOMPARE(boxes.texts, QStringList{releaseText(1, own_ + 1)});
    QVERIFY(!UpdateStarted);
    // The release file stays; neither the installer nor its ".part" may.
    QCOMPARE(QDir(updateFolder()).entryList(QDir::Files), QStringList{QStringLiteral("VantorlyVersion.ini")});
}

void tst_shell_update::readTimeout() {
    // Without Cancel a stalled server ends the transfer after the read time-out.
    HttpsTestServer::Answer stalled;
    stalled.body = std::string(100, 'v');
    stalled.mode = HttpsTestServer::Mode::Stall;
    // 10 of 100 bytes are sent and then nothing, so the callback must have counted exactly 10.
    stalled.stallAfter = 10;
    server_->setAnswer(SetupPath, stalled);
    // Uses the transfer class directly, without a dialog, so that the time-out can be cut to 300
    // ms.
    services::THttpsOptions options;
    options.caFile = QFile::encodeName(server_->caFile()).toStdString();
    options.readTimeout = std::chrono::milliseconds(300);
    services::THttpsGet get(options);
    std::size_t received = 0;
    QElapsedTimer t;
    t.start();
    const std::string error =
        get.Get(services::InstallerUrl(config_->UpdateHost, SetupName), {}, [&](const char*, std::size_t n) {
            received += n;
            return true;
        });
    const qint64 took = t.elapsed();
    QCOMPARE(received, std::size_t(10));
    QCOMPARE(error, std::string("the connection to the update server failed or timed out"));
    // The lower bound shows that the transfer waited instead of failing at once, with 50 ms to
    // spare below the 300. The upper one leaves room for a slow machine.
    QVERIFY2(took >= 250 && took < 3000, qPrintable(QString::number(took)));
}

// The stage decides here how the server is made to stall and is also handed to the client program
// as its first argument.
void tst_shell_update::cancelKeepsTheProgramRunning_data() {
    QTest::addColumn<QString>("stage");
    QTest::newRow("while connecting") << "connect";
    QTest::newRow("in the TLS handshake") << "handshake";
    QTest::newRow("mid-transfer") << "transfer";
}

// Cancel shuts the transfer's socket while OpenSSL may still write to it (an
// alert): a SIGPIPE left at its default would end the whole program, with
// the half-written installer left behind and no login. This test program
// cannot show that itself (its HTTPS server ignores SIGPIPE for the whole
// process), so a client process of its own runs the program's start-up,
// with SIGPIPE at its default as a desktop starts it, and Cancels there.
void tst_shell_update::cancelKeepsTheProgramRunning() {
    QFETCH(QString, stage);
    HttpsTestServer::Answer installer;
    // Large and sent slowly, so the transfer is still running when Cancel comes.
    installer.body = std::string(std::size_t(1) << 20, 'v');
    installer.mode = HttpsTestServer::Mode::Trickle;
    server_->setAnswer(InfoPath,
                       HttpsTestServer::Answer::Body(
                           200, releaseIni(1, own_ + 1, "Linux64", SetupName, sha256(installer.body))));
    server_->setAnswer(SetupPath, installer);
    // Connect: the listener's one place is taken, so the client's connection
    // is never answered. Handshake: the connection is made and nobody speaks.
    int stallPort = 0;
    // -1 marks a socket that this stage does not use; the clean-up below tests for it.
    int stall = -1, filler = -1;
    if (stage != QLatin1String("transfer")) {
        // On Linux a backlog of 0 still admits one finished connection. The filler takes that
        // place in the connect stage, the client itself in the handshake stage.
        stall = silentListener(0, &stallPort);
        QVERIFY(stall >= 0);
        if (stage == QLatin1String("connect")) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(quint16(stallPort));
            // Returns as soon as the kernel has completed the connection; no accept is needed.
            QVERIFY(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        }
        HttpsTestServer::Answer moved;
        moved.status = 302;
        moved.location = "https://127.0.0.1:" + std::to_string(stallPort) + "/setup.sh";
        server_->setAnswer(SetupPath, moved);
    }

    // A fresh home for each stage, so files of an earlier run cannot show up in the search for
    // leftovers at the end.
    const QString home = vantorly::testing::guiEnvironment()->scratch() + QStringLiteral("/client-") + stage;
    QDir(home).removeRecursively();
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.runtime")));
    // A runtime folder is expected to be open to its owner alone, and Qt complains about other
    // permissions.
    QFile::setPermissions(home + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starts from the real environment and then moves each of these user folders below `home`. The
    // client's update folder becomes home/.cache/Vantorly/Update, where the final search can find
    // it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home + QStringLiteral("/Documents"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime"));
    // Lets the client run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The client must get its CA from the argument it is started with, not from a variable of the
    // caller.
    env.remove(QStringLiteral("VANTORLY_CA_FILE"));
    QProcess client;
    client.setProcessEnvironment(env);
    // The client's standard output is compared line by line, so warnings on standard error must
    // not mix with it.
    client.setProcessChannelMode(QProcess::SeparateChannels);
    client.start(QStringLiteral(VANTORLY_UPDATE_CANCEL_CLIENT),
                 {stage, QString::fromStdString(config_->UpdateHost), server_->caFile()});
    QVERIFY(client.waitForStarted(5000));
    std::vector<QByteArray> reached;
    int taken = -1;
    if (stage == QLatin1String("handshake")) {
        // Cancel once the client's first handshake bytes are here, however
        // long the redirect and the connection take on a loaded machine.
        reached.push_back(firstBytes(stall, 15000, &taken));
        // The line tells the client that its handshake has begun and Cancel may come. The other
        // two stages get no such signal.
        client.write("\n");
        client.waitForBytesWritten(5000);
    }
    // Blocks without running this thread's event loop, so the local server has to be able to
    // answer without it.
    const bool finished = client.waitForFinished(20000);
    // Waits again after the kill so that the process has ended and its output can be read for the
    // failure message.
    if (!finished) client.kill(), client.waitForFinished(5000);
    const QStringList lines =
        QString::fromUtf8(client.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QByteArray errors = client.readAllStandardError();
    // Takes what is still queued. In the handshake stage the first connection was taken above, so
    // a second attempt by the client would raise the count to 2.
    if (stall >= 0)
        for (QByteArray& bytes : acceptWaiting(stall))
            reached.push_back(std::move(bytes));
    // All sockets are closed before the first check that could leave the function.
    if (taken >= 0) ::close(taken);
    if (filler >= 0) ::close(filler);
    if (stall >= 0) ::close(stall);

    QVERIFY2(finished, qPrintable(lines.join(QLatin1Char('\n'))));
    // Comes before the exit code check because for a process ended by a signal Qt on Unix puts the
    // signal's number into exitCode(), as the message shows.
    QVERIFY2(client.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1; it said:\n%2\n%3")
                            .arg(client.exitCode())
                            .arg(lines.join(QLatin1Char('\n')), QString::fromLocal8Bit(errors))));
    QCOMPARE(client.exitCode(), 0);
    // Where the transfer was when Cancel came.
    if (stage == QLatin1String("connect")) {
        QCOMPARE(reached.size(), std::size_t(1)); // the filler alone: the client never got in
    } else if (stage == QLatin1String("handshake")) {
        QCOMPARE(reached.size(), std::size_t(1));
        // firstBytes gives back nothing when the deadline passes, and that fails here as well.
        QVERIFY(reached[0].startsWith('\x16')); // a TLS handshake record, never answered
    }
    // The client prints line breaks inside a message as the characters \r and \n, so that a
    // message stays on one line. The expected text gets the same form.
    QString release = releaseText(1, own_ + 1);
    release.replace(QLatin1String("\r"), QLatin1String("\\r"))
        .replace(QLatin1String("\n"), QLatin1String("\\n"));
    const QString cancelAt = stage == QLatin1String("transfer") ? QStringLiteral("Download @")
                                                                : QStringLiteral("Waiting for connection");
    // Checked first, since the comparisons below index the list.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("message: ") + release);
    QVERIFY2(lines[1].startsWith(QStringLiteral("cancel at: ") + cancelAt), qPrintable(lines[1]));
    // The login, as after any update that did not start; no message of the Cancel.
    QCOMPARE(lines[2], QStringLiteral("login shown"));
    QCOMPARE(lines[3], QStringLiteral("message: Login Cancelled"));
    QCOMPARE(lines[4], QStringLiteral("exit 0"));
    // Nothing half-written stays anywhere.
    QStringList left;
    // Hidden is needed because .cache and .config begin with a dot and would otherwise be passed
    // over.
    for (QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        // A match anywhere in the path finds the ".part" file as well as the finished name.
        if (path.contains(QString::fromStdString(SetupName))) left << path;
    }
    QCOMPARE(left, QStringList());
}

void tst_shell_update::goodUpdateStartsInstaller() {
    const QString out = vantorly::testing::guiEnvironment()->scratch() + QStringLiteral("/installer-ran");
    QFile::remove(out);
    const std::string script = installerScript(out);
    TestSigningKey signer;
    // Through program start, as a user sees it: the settings file names the
    // update server, its CA and the signing key.
    {
        // A separate object writes the settings file and is gone before start-up, so what the
        // program knows about the update comes from the file.
        TConfig c(SettingsFolder(), QStringLiteral("Config.json"));
        c.UpdateHost = config_->UpdateHost;
        c.CAFile = config_->CAFile;
        c.UpdatePublicKey = signer.publicKeyBase64();
        QVERIFY(c.Save());
    }
    // Takes away the object init had set, so that StartUp cannot work from it.
    SetConfig(nullptr);
    server_->setAnswer(InfoPath,
                       HttpsTestServer::Answer::Body(200, releaseIni(1, own_ + 1, "Linux64", SetupName,
                                                                     sha256(script), signer.sign(script))));
    // The installer's address redirects to where the file really is.
    HttpsTestServer::Answer moved;
    moved.status = 302;
    moved.location = "/files/setup-build-7.sh";
    server_->setAnswer(SetupPath, moved);
    server_->setAnswer("/files/setup-build-7.sh", HttpsTestServer::Answer::Body(200, script));

    // "two words" shows that an argument with a blank arrives as one and is not split by a shell.
    const QStringList args{QStringLiteral("--server"), QStringLiteral("10.1.2.3:22222"),
                           QStringLiteral("two words"), QStringLiteral("-x")};
    SetProgramArguments(args);
    // A descriptor of the client's without close-on-exec: the installer must
    // not get it.
    const int devNull = ::open("/dev/null", O_RDONLY);
    QVERIFY(devNull >= 0);
    // dup2 never sets close-on-exec on the new descriptor, so a child would inherit 77 unless the
    // program prevents it. The installer script looks for this very number.
    QVERIFY(::dup2(devNull, 77) == 77);
    ::close(devNull);

    bool loginShown = false;
    // The login still opens after the installer was started, and StartUp waits in it until it is
    // cancelled here.
    vantorly::testing::whenModal<TUsers_Login>([&](TUsers_Login* d) {
        loginShown = true;
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btn_Cancel")), Qt::LeftButton);
    });
    MessageRecorder boxes;
    std::unique_ptr<TMainForm> form = StartUp();
    ::close(77);
    // No main window, because the login was cancelled.
    QVERIFY(!form);
    QVERIFY(loginShown);
    QVERIFY(UpdateStarted);
    // The announcement only: no failure, and no "Login Cancelled" after an
    // installer was started.
    QCOMPARE(boxes.texts, QStringList{releaseText(1, own_ + 1)});
    // The installer runs on its own after StartUp returned. Its output appears by a rename, so
    // once the file exists it is complete.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 5000);
    QFile ran(out);
    QVERIFY(ran.open(QIODevice::ReadOnly));
    // An inherited descriptor would have added a line of its own, so equality also shows that 77
    // did not get through.
    QCOMPARE(QString::fromUtf8(ran.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), args);
    const QString installer = updateFolder() + QLatin1Char('/') + QString::fromStdString(SetupName);
    QCOMPARE(modeOf(installer), 0700);
    QCOMPARE(modeOf(updateFolder()), 0700);
    QVERIFY(!QFile::exists(installer + ".part"));
    // Compares the file on disk with what the server sent, so the stored installer is complete and
    // unchanged.
    QCOMPARE(FileCheckSum(installer).toStdString(), sha256(script));
}

VANTORLY_GUI_TEST_MAIN(tst_shell_update)
#include "tst_shell_update.moc"
