// Logs in to a running vantorly-server the way the client's login does (the
// client's own session code: connect, contract checks, session, the user
// read), for the package checks: check-packages.sh starts the installed
// server and asks this program whether a counter PC could log in.
//   vantorly_login_probe --server HOST:PORT USER   (the password on standard input)
// Exit 0: logged in as USER; 1: refused; 2: the call failed.
#include "Session.h"
#include "TestSession.h"

#include <QString>

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: " << argv[0] << " --server HOST:PORT USER < password\n";
        return 2;
    }
    const std::string user = argv[argc - 1];
    std::string password;
    std::getline(std::cin, password);
    try {
        vantorly::services::Session session(vantorly::services::resolveEndpoint(argc - 1, argv));
        if (!vantorly::testing::SignIn(session, user, QString::fromStdString(password))) {
            std::cerr << "vantorly_login_probe: the server refused " << user << "\n";
            return 1;
        }
        std::cout << "logged in as " << session.CurrentUser->UserName << " (" << session.CurrentUser->Role << ")\n";
        session.Disconnect();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantorly_login_probe: " << e.what() << "\n";
        return 2;
    }
}
