#pragma once
// The program-wide state every window shares: the program folders, the row
// colours of the lists and the layout reset flags of the stock views.
#include <QColor>
#include <QString>

namespace vantorly {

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

} // namespace vantorly
