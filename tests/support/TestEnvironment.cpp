/*
 * Builds a throwaway home folder and redirects the process's environment to it, then pins time
 * zone and locale. All of it happens in the constructor, and the folder lasts as long as the
 * object, while the variables keep naming it afterwards.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vantorly::testing {

namespace {
void setEnv(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }
} // namespace

TestEnvironment::TestEnvironment() : home_(QDir::tempPath() + QStringLiteral("/vantorly-test-XXXXXX")) {
    // Going on would leave the real home in use, so the process ends here.
    if (!home_.isValid()) {
        std::fprintf(stderr, "TestEnvironment: cannot create a temporary home folder\n");
        std::abort();
    }
    const QString h = home_.path();
    setEnv("HOME", h);
    setEnv("XDG_CONFIG_HOME", h + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", h + QStringLiteral("/.local/share"));
    setEnv("XDG_CACHE_HOME", h + QStringLiteral("/.cache"));
    setEnv("XDG_STATE_HOME", h + QStringLiteral("/.local/state"));
    setEnv("XDG_DOCUMENTS_DIR", h + QStringLiteral("/Documents"));
    QDir(h).mkpath(QStringLiteral("scratch"));
    QDir(h).mkpath(QStringLiteral(".runtime"));
    // Owner-only access is what Qt expects of a runtime folder; it warns about wider permissions.
    QFile::setPermissions(h + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnv("XDG_RUNTIME_DIR", h + QStringLiteral("/.runtime"));

    // The C library takes up the new zone at tzset(), so the variable has to be set before it.
    qputenv("TZ", "Africa/Johannesburg");
    ::tzset();
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    QLocale::setDefault(QLocale::c());
    QStandardPaths::setTestModeEnabled(true);
}

QString TestEnvironment::scratch() const { return home_.path() + QStringLiteral("/scratch"); }

} // namespace vantorly::testing
