#pragma once
// The per-user settings (Config.json) and the list layout files, all in the
// settings folder under the user's Documents folder.
#include "Currency.h"
#include "uListLayout.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace vantorly {

class TConfig {
public:
    TConfig(const QString& location, const QString& fileName);

    // Keys in file order.
    std::string LastUser;
    std::string Server;
    std::string Port;
    std::string Location; // ends with a path delimiter
    std::string FileName;
    Currency VAT;
    std::int32_t StockDocWidth = 0;
    // How many login entries the login-log window lists. Added later than
    // the seven keys above: a file written before it lacks the key and loads
    // with the default; a value outside 1 to the most is the default too.
    static constexpr std::int32_t DefaultUserLogsLimit = 50;
    static constexpr std::int32_t MaxUserLogsLimit = 100000;
    std::int32_t UserLogsLimit = DefaultUserLogsLimit;
    // Added keys, each missing from older files (which load with the default):
    // the largest document the client reads and uploads, in MiB (1 to the
    // most; outside it the default, the server's own default limit);
    static constexpr std::int32_t DefaultMaxDocumentMiB = 256;
    static constexpr std::int32_t MaxMaxDocumentMiB = 4096;
    std::int32_t MaxDocumentMiB = DefaultMaxDocumentMiB;
    // the update server's host name (empty: no update check), the base64
    // Ed25519 public key that signs the installers (empty: unsigned updates),
    // and a CA certificate file trusted beside the system's store for TLS
    // connections (the update server and an https service address).
    std::string UpdateHost;
    std::string UpdatePublicKey;
    std::string CAFile;
    // The workshop's details at the top of a printed job card (empty: that
    // line is left out) and the file of its logo picture.
    std::string ShopName;
    std::string ShopAddress;
    std::string ShopPhone;
    std::string ShopEmail;
    std::string ShopVatNo;
    std::string ShopLogo;
    // The folder of the last list export, where the next one starts.
    std::string ExportFolder;
    // Filter -> Search All Fields: every list's filter finds a row by any of
    // its fields, word by word, ignoring case and accents.
    bool SearchAllFields = false;

    QString settingsFilePath() const;
    void Load();
    // Written atomically; a failure is not reported (returns false).
    bool Save() const;

    QString layoutFilePath(const QString& layoutName) const;
    void LoadLayout(ILayoutTree& tree, const QString& layoutName) const;
    // Throws std::runtime_error when the file cannot be written.
    void SaveLayout(ILayoutTree& tree, const QString& layoutName) const;
    // Shows "Failed to delete config file..." and returns false on failure.
    bool DeleteLayout(const QString& layoutName) const;
};

// The program-wide settings object; null before start-up creates it.
TConfig* Config();
void SetConfig(TConfig* config);

} // namespace vantorly
