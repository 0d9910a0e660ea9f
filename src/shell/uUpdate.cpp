#include "uUpdate.h"

#include "FileCheckSum.h"
#include "HttpDownloader.h"
#include "HttpsGet.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uProgram.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/close_range.h>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <vector>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef VANTORLY_UPDATE_PUBLIC_KEY
#define VANTORLY_UPDATE_PUBLIC_KEY ""
#endif

namespace vantorly {

namespace {

QStringList& arguments() {
    static QStringList list;
    return list;
}
// Tells a list that was set but is empty from one that was never set; only the second makes
// ProgramArguments ask Qt.
bool& argumentsSet() {
    static bool set = false;
    return set;
}

std::string updateHost() {
    const TConfig* config = Config();
    return config ? config->UpdateHost : std::string();
}

// Returned by value, so the short read timeout that fetchReleaseInfo sets does not reach the
// installer download, which uses the same CA file.
services::THttpsOptions httpsOptions() {
    services::THttpsOptions options;
    const TConfig* config = Config();
    options.caFile = services::ExtraCaFile(config ? config->CAFile : std::string());
    return options;
}

// Fetches the release information into `path` (created anew); empty on success.
std::string fetchReleaseInfo(const QString& path) {
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and 0600 limits a newly
    // created file to this user.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return "the release information file could not be created";
    services::THttpsOptions options = httpsOptions();
    // The login dialog waits for this: a stalled server must not hold it long.
    options.readTimeout = std::chrono::seconds(10);
    services::THttpsGet get(options);
    std::string error = get.Get(services::UpdateUrl(updateHost(), services::ReleaseInfoPath), {},
                                [&](const char* data, std::size_t size) {
                                    while (size > 0) {
                                        // write may take less than it was given: if 5000 of 8192
                                        // bytes are taken, data moves on by 5000 and the loop
                                        // writes the other 3192. An interrupted call is repeated
                                        // unchanged; any other failure is handed to Get as false.
                                        const ssize_t n = ::write(fd, data, size);
                                        if (n < 0 && errno == EINTR) continue;
                                        if (n <= 0) return false;
                                        data += n;
                                        size -= static_cast<std::size_t>(n);
                                    }
                                    return true;
                                });
    // close can report a write error that no write call showed. An error from Get came first and
    // is kept.
    if (::close(fd) != 0 && error.empty()) error = "the release information file could not be written";
    return error;
}

// Starts `program` with `args` as a grandchild that belongs to no one (the
// client neither waits for it nor leaves a zombie), in a session of its own,
// inheriting none of the client's descriptors from 3 up. Qt's startDetached
// cannot promise the last: it runs no child-process modifier. Between fork
// and exec only async-signal-safe calls are made. False when it did not start.
bool spawnDetached(const QString& program, const QStringList& args) {
    // Built before the fork, because allocating memory is not async-signal-safe. texts owns the
    // bytes that argv points to, so it must stay unchanged until exec.
    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString& a : args)
        texts.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    // Carries the outcome of exec back to the client. A successful exec closes the write end and
    // the client reads end of file; a failure sends errno through it first.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // The second fork lets the middle process exit at once, so the system adopts the
        // grandchild. Not being a session leader, it also cannot gain a controlling terminal by
        // opening one.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // Blocked and ignored signals survive exec, so the mask is emptied and SIGPIPE gets
            // its default action back before the installer starts.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &dfl, nullptr);
            // Every descriptor from 3 up closes at exec, the report pipe too.
            if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
                // Fallback for a kernel that refuses the close_range call: descriptors 3 to 65535
                // are marked one by one, and unused numbers fail F_GETFD and are skipped. Marking
                // instead of closing keeps the report pipe usable if exec fails.
                for (int fd = 3; fd < 65536; ++fd) {
                    const int flags = ::fcntl(fd, F_GETFD);
                    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
                }
            }
            ::execv(argv[0], argv.data());
            // Reached only when execv failed. errno is copied before write can change it, and
            // _exit skips the exit handlers and buffers inherited from the client.
            const int error = errno;
            [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        // The middle process has to report a failed second fork itself; otherwise the pipe would
        // just close and the client would take that for a successful start.
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    // Reaps the middle process, which exits right after its fork, so this wait is short.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Nothing arrives when exec succeeded: the pipe closed with it.
    int error = 0;
    // The read sees end of file only when every write end is closed, which is why the client
    // closed its own before. 0 bytes means the program started; the bytes of an errno or a failed
    // read mean it did not.
    ssize_t n;
    do
        n = ::read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == 0;
}

} // namespace

TUpdateState& UpdateState() {
    static TUpdateState state;
    return state;
}

void SetProgramArguments(int argc, char** argv) {
    QStringList list;
    // Starts at 1 to leave out the program's own name, as the mid(1) in ProgramArguments does.
    for (int i = 1; i < argc; ++i)
        list.append(QFile::decodeName(argv[i]));
    SetProgramArguments(list);
}

void SetProgramArguments(const QStringList& list) {
    arguments() = list;
    argumentsSet() = true;
}

QStringList ProgramArguments() {
    if (argumentsSet()) return arguments();
    return QCoreApplication::arguments().mid(1);
}

// A key in the settings takes precedence over the one compiled in.
std::string UpdatePublicKey() {
    const TConfig* config = Config();
    if (config && !config->UpdatePublicKey.empty()) return config->UpdatePublicKey;
    return VANTORLY_UPDATE_PUBLIC_KEY;
}

void ShowUpdateFailure(const QString& why) {
    ShowMessage(QStringLiteral("Update failed: %1. Carrying on with this version.").arg(why));
}

// Clears the results of an earlier run first, so the later steps cannot act on an old installer.
// It compares the revision alone: with 2.4.310 installed, a release 3.0.305 is not offered, and
// neither is an equal revision.
bool UpdateCheck() {
    TUpdateState& state = UpdateState();
    state.Own = TfrmVersionInfo::GetVersion();
    state.Release = {};
    state.InstallerPath.clear();
    if (updateHost().empty()) return false;
    const std::optional<QString> folder = services::UpdateFolder();
    if (!folder) return false;
    state.Folder = *folder;
    state.ReleaseInfoPath =
        *folder + QLatin1Char('/') + QString::fromLatin1(services::ReleaseInfoFileName.data());
    // The old file has to go before the fetch, so that earlier release information is never parsed
    // as the current one.
    if (QFile::exists(state.ReleaseInfoPath) && !QFile::remove(state.ReleaseInfoPath)) return false;
    if (!fetchReleaseInfo(state.ReleaseInfoPath).empty()) {
        QFile::remove(state.ReleaseInfoPath);
        return false;
    }
    QFile file(state.ReleaseInfoPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.readAll();
    state.Release = services::ParseReleaseInfo(std::string_view(text.constData(), std::size_t(text.size())));
    // Only the revision counts, as the releases have always been numbered.
    return state.Release.Revision > state.Own.Revision;
}

QString ReleaseMessageText(const TVersRec& own, const services::TReleaseInfo& release) {
    return QStringLiteral("New version found.\r\n") +
           QStringLiteral("Your version = %1.%2.%3\r\n").arg(own.Major).arg(own.Minor).arg(own.Revision) +
           QStringLiteral("New version = %1.%2.%3\r\n")
               .arg(release.Major)
               .arg(release.Minor)
               .arg(release.Revision) +
           QStringLiteral("\r\nNew version will be downloaded and\r\nthe Setup will begin");
}

// Only informs: there is no answer to return, and RunUpdate goes on to the download when the
// message closes.
void ShowReleaseMessage(QWidget* parent) {
    const TUpdateState& state = UpdateState();
    ShowMessage(ReleaseMessageText(state.Own, state.Release), parent);
}

bool DownloadAndVerify() {
    TUpdateState& state = UpdateState();
    state.InstallerPath.clear();
    const services::TReleaseInfo& release = state.Release;
    // A release without an installer for this client was announced and
    // that is all; the reason goes to the log only.
    if (release.FileName.empty()) {
        std::fprintf(stderr, "Update: the release information names no installer for %.*s\n",
                     int(services::ReleaseSection.size()), services::ReleaseSection.data());
        return false;
    }
    const std::optional<QString> name = services::InstallerLocalName(release.FileName);
    if (!name) {
        ShowUpdateFailure(QStringLiteral("the installer's file name \"%1\" cannot be used")
                              .arg(QString::fromStdString(release.FileName)));
        return false;
    }
    // Nothing could ever match: refused before anything is fetched.
    if (release.Checksum.empty()) {
        ShowUpdateFailure(QStringLiteral("the release carries no checksum of the installer"));
        return false;
    }
    const std::string key = UpdatePublicKey();
    if (!key.empty()) {
        if (const std::string why = services::CheckPublicKey(key); !why.empty()) {
            ShowUpdateFailure(QString::fromStdString(why));
            return false;
        }
    }
    const QString target = state.Folder + QLatin1Char('/') + *name;
    // Written under a name of its own and given the installer's name only
    // once it verified: no half or unchecked file ever carries that name.
    const QString part = target + QStringLiteral(".part");
    THttpDownloader::TResult result;
    try {
        result = THttpDownloader::Download(
            QStringLiteral("Downloading New Setup"),
            QString::fromStdString(services::InstallerUrl(updateHost(), release.FileName)), part,
            httpsOptions());
    } catch (const std::exception& e) {
        result.error = QString::fromLocal8Bit(e.what());
    }
    const auto fail = [&part](const QString& why) {
        QFile::remove(part);
        if (!why.isEmpty()) ShowUpdateFailure(why);
        return false;
    };
    if (result.cancelled) return fail({});
    if (!result.error.isEmpty()) return fail(result.error);
    if (!services::ChecksumMatches(FileCheckSum(part), release.Checksum))
        return fail(QStringLiteral("the download does not match the release's checksum"));
    if (!key.empty()) {
        if (const std::string why = services::VerifyFileSignature(part, key, release.Signature); !why.empty())
            return fail(QString::fromStdString(why));
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(target).toStdString(),
                            ec);
    if (ec) return fail(QStringLiteral("the installer could not be saved as %1").arg(target));
    state.InstallerPath = target;
    return true;
}

bool StartInstaller() {
    const QString path = UpdateState().InstallerPath;
    if (path.isEmpty()) return false;
    // Executable for this user only.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        ShowUpdateFailure(QStringLiteral("the installer could not be made executable"));
        return false;
    }
    // The installer gets the client's own arguments. True means only that it began to run; how it
    // ends is not followed.
    if (!spawnDetached(path, ProgramArguments())) {
        ShowUpdateFailure(QStringLiteral("the installer could not be started"));
        return false;
    }
    return true;
}

// Called from the login dialog's constructor, so the steps run inside Guarded: an exception
// leaving here would abort the building of the dialog.
void RunUpdate() {
    Guarded([] {
        bool offered = false;
        {
            // The login dialog is not up yet; the pointer says the client works.
            TWaitCursor wait;
            offered = UpdateCheck();
        }
        if (!offered) return;
        ShowReleaseMessage();
        if (!DownloadAndVerify()) return;
        if (StartInstaller()) UpdateStarted = true;
    });
}

} // namespace vantorly
