#pragma once
// The online update, run by the login dialog when it is created: asks the
// update server (the settings' UpdateHost; empty: no check) for the release
// information, announces a newer release, downloads its installer with the
// download dialog, verifies it (SHA-256, and an Ed25519 signature when an
// update-signing key is configured) and starts it.
#include "UpdateRelease.h"
#include "uVersionInfo.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace vantorly {

// The program-wide state of the update check.
struct TUpdateState {
    TVersRec Own;                   // this client's version
    services::TReleaseInfo Release; // the newest release as the server described it
    QString Folder;                 // the private download folder
    QString ReleaseInfoPath;        // <folder>/VantorlyVersion.ini
    QString InstallerPath;          // <folder>/<installer's file name>, once verified
};
TUpdateState& UpdateState();

// The client's own command-line arguments (without the program), kept
// before the application object takes its own out of them; the installer is
// started with them.
void SetProgramArguments(int argc, char** argv);
void SetProgramArguments(const QStringList& arguments);
QStringList ProgramArguments();

// The update-signing public key: the settings' UpdatePublicKey, else the
// one the build carries (empty: unsigned updates are accepted).
std::string UpdatePublicKey();

// True when the release information names a revision above this client's.
// No message on any failure: no update server, TLS failure, another status.
bool UpdateCheck();
// The announcement; only an OK button.
QString ReleaseMessageText(const TVersRec& own, const services::TReleaseInfo& release);
void ShowReleaseMessage(QWidget* parent = nullptr);
// Downloads the installer and verifies it; true when it may be started. A
// failure is told in one message ("Update failed: ..."); Cancel, and a
// release that names no installer for this client, in none. A release
// without a checksum is refused before the download.
bool DownloadAndVerify();
// Starts the verified installer detached, with the client's arguments; a
// failure is told in the same message.
bool StartInstaller();

// The whole sequence as the login dialog runs it; sets UpdateStarted when
// an installer was started.
void RunUpdate();

// "Update failed: <why>. Carrying on with this version."
void ShowUpdateFailure(const QString& why);

} // namespace vantorly
