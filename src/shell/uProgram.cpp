#include "uProgram.h"

#include "Main.Form.h"
#include "Session.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uResources.h"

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
bool UpdateStarted = false;

namespace {
QString programFolder(const char* leaf) {
    const QString path =
        QDir(QDir::homePath()).filePath(QStringLiteral("Documents/Drelmont/Vantorly/") + QLatin1String(leaf));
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
    return p.color(QPalette::WindowText).lightness() > p.color(QPalette::Window).lightness();
}

void SetRowColours(bool dark) {
    RowColourGrey = dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE0, 0xE0, 0xE0);
    RowColourGreen = dark ? QColor(0x4A, 0x6F, 0x00) : QColor(0xD9, 0xFC, 0x8F);
    RowColourRed = dark ? QColor(0x88, 0x00, 0x00) : QColor(0xFF, 0x97, 0x97);
    RowColourBlue = dark ? QColor(0x00, 0x66, 0x99) : QColor(0x99, 0xD9, 0xFB);
}

std::unique_ptr<TMainForm> StartUp() {
    CreateProgramFolders();
    auto config = std::make_unique<TConfig>(SettingsFolder(), QStringLiteral("Config.json"));
    config->Load(); // also turns a VAT of 0 into 15
    SetConfig(config.get());
    CreateResources();

    UpdateStarted = false;
    if (TUsers_Login::Execute() != mrOk) {
        if (!UpdateStarted) ShowMessage(QStringLiteral("Login Cancelled"));
        services::TheSession().Disconnect();
        SetConfig(nullptr); // freed without saving
        return nullptr;
    }
    // From here the main window owns the settings' end: it saves and frees
    // them when it closes.
    config.release();
    return std::make_unique<TMainForm>();
}

int RunProgram(int argc, char** argv) {
    PrepareApplication();
    TApplication app(argc, argv);
    services::TheSession().setEndpoint(services::resolveEndpoint(argc, argv));
    std::unique_ptr<TMainForm> mainForm;
    Guarded([&] { mainForm = StartUp(); });
    if (!mainForm) return 0;
    mainForm->showMaximized();
    return app.exec();
}

} // namespace vantorly
