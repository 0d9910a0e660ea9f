#pragma once
// Program start: it creates the program-wide state (folders, settings,
// images), runs the login and hands over to the main window.
#include "uProgramState.h"

#include <memory>

namespace vantorly {

class TMainForm;

// Set when the update check started an installer; program start then ends
// without "Login Cancelled".
extern bool UpdateStarted;

// Everything of program start after the application object exists: folders,
// settings, images, login. Returns the main window (not yet shown) after a
// successful login; otherwise shows "Login Cancelled" (unless an update was
// started), frees the connection and the settings, and returns null.
std::unique_ptr<TMainForm> StartUp();
// After a main window closed because the user's account ended: the settings
// again and the login (without the update check), as StartUp does.
std::unique_ptr<TMainForm> LogInAgain();

// The whole program: application object, StartUp, event loop; after a main
// window that closed for a new login, LogInAgain and the next event loop.
int RunProgram(int argc, char** argv);

} // namespace vantorly
