/*
 * Holds the shared row colours and reset flags, and builds the paths of the program's folders
 * under the user's home. The colours are invalid QColors until SetRowColours is called.
 */
#include "uProgramState.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>

namespace vantorly {

QColor RowColourGrey;
QColor RowColourGreen;
QColor RowColourRed;
QColor RowColourBlue;
bool GenStockResetLayout = false;
bool SerStockResetLayout = false;

namespace {
QString programFolder(const char* leaf) {
    const QString path =
        QDir(QDir::homePath()).filePath(QStringLiteral("Documents/Drelmont/Vantorly/") + QLatin1String(leaf));
    // The closing separator lets a caller append a file name directly.
    return QDir::toNativeSeparators(path) + QDir::separator();
}
} // namespace

QString CacheFolder() { return programFolder("Cache"); }
QString SettingsFolder() { return programFolder("Settings"); }

void CreateProgramFolders() {
    QDir().mkpath(CacheFolder());
    QDir().mkpath(SettingsFolder());
}

bool IsDarkMode() {
    const QPalette p = QGuiApplication::palette();
    // White text (255) on a black window (0) counts as dark; equal lightness counts as light.
    return p.color(QPalette::WindowText).lightness() > p.color(QPalette::Window).lightness();
}

// Only assigns the variables; it repaints nothing.
void SetRowColours(bool dark) {
    RowColourGrey = dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE0, 0xE0, 0xE0);
    RowColourGreen = dark ? QColor(0x4A, 0x6F, 0x00) : QColor(0xD9, 0xFC, 0x8F);
    RowColourRed = dark ? QColor(0x88, 0x00, 0x00) : QColor(0xFF, 0x97, 0x97);
    RowColourBlue = dark ? QColor(0x00, 0x66, 0x99) : QColor(0x99, 0xD9, 0xFB);
}

} // namespace vantorly
