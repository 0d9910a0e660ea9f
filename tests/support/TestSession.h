#pragma once
// What the widget tests and the programs that drive the real windows share
// before their first window: a settings object of their own, and a session
// logged in to the reference server the way the login window does it.
#include "ServerProcess.h"
#include "Session.h"
#include "uConfig.h"
#include "uPasswords.h"
#include "uProgramState.h"

#include <QDir>
#include <QString>

#include <memory>
#include <string>

namespace vantorly::testing {

// Connects, logs in and reads the user into CurrentUser, as a login does;
// false when any of the three is refused.
inline bool SignIn(services::Session& session, const std::string& user = ServerProcess::AdminUser,
                   const QString& password = ServerProcess::AdminPassword) {
    const std::string digest = PasswordDigest(password).toStdString();
    return session.Connect() && session.Authenticate(user, digest) &&
           session.UserService->GetUser(user, digest, *session.CurrentUser);
}

// A new session to the server on this machine's port, logged in; null when refused.
inline std::unique_ptr<services::Session>
SignedInSession(int port, const std::string& user = ServerProcess::AdminUser,
                const QString& password = ServerProcess::AdminPassword) {
    auto session = std::make_unique<services::Session>(services::Endpoint{"127.0.0.1", port});
    if (!SignIn(*session, user, password)) return nullptr;
    return session;
}

// Settings kept in `folder` (made if missing), made the program's own, with
// the light rows' colours.
inline std::unique_ptr<TConfig> UseSettingsIn(const QString& folder) {
    QDir().mkpath(folder);
    auto config = std::make_unique<TConfig>(folder.endsWith('/') ? folder : folder + '/', "Config.json");
    SetConfig(config.get());
    SetRowColours(false);
    return config;
}

} // namespace vantorly::testing
