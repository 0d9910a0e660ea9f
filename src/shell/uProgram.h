#pragma once
// Program start and the program-wide state of the shell: the program
// folders, the row colours, the layout reset flags and the update flag.
#include <QColor>
#include <QString>

#include <memory>

namespace vantorly {

class TMainForm;

// Both end with a path delimiter; under <profile>/Documents/Drelmont/Vantorly.
QString CacheFolder();
QString SettingsFolder();
// Creates both with their parents; a folder that cannot be made is not
// reported (later writes into it fail where they happen).
void CreateProgramFolders();

// Row backgrounds of the lists, set by the main window when it is created.
extern QColor RowColourGrey;
extern QColor RowColourGreen;
extern QColor RowColourRed;
extern QColor RowColourBlue;
// Whether the desktop's palette is dark: light text on a dark window.
bool IsDarkMode();
void SetRowColours(bool dark);

// Set by a stock view's reset action: its stock list's layout file is
// deleted instead of saved at the end of the run.
extern bool GenStockResetLayout;
extern bool SerStockResetLayout;

// Set when the update check started an installer; program start then ends
// without "Login Cancelled".
extern bool UpdateStarted;

// Everything of program start after the application object exists: folders,
// settings, images, login. Returns the main window (not yet shown) after a
// successful login; otherwise shows "Login Cancelled" (unless an update was
// started), frees the connection and the settings, and returns null.
std::unique_ptr<TMainForm> StartUp();

// The whole program: application object, StartUp, event loop.
int RunProgram(int argc, char** argv);

} // namespace vantorly
