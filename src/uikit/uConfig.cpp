/*
 * Reads and writes the settings as one JSON object and keeps each list's layout in a file of its
 * own in the same folder. Load parses into a holding structure, copies over only what was found
 * there, then puts numbers outside their range back to the default; Save writes the properties out
 * in full. Paths are built from Location and FileName, so the constructor has to supply both
 * before Load can find the file, and values taken from the file direct later reads and writes. The
 * layout methods pass bytes to and from the tree without looking into them.
 */
#include "uConfig.h"

#include "uListLayout.h"
#include "uMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <charconv>
#include <optional>
#include <stdexcept>

namespace vantorly {

namespace {

// Not owned here: SetConfig only stores the pointer, so whoever creates the object keeps it alive
// and deletes it.
TConfig* g_config = nullptr;

// The raw value counts in units of 1/Scale, so 15 * Scale is exactly 15 with no floating point
// involved.
const Currency DefaultVAT = Currency::fromRaw(15 * Currency::Scale);

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Location is meant to end with a delimiter; one typed by hand in the file may
// not, and a missing one must not glue the folder and the file name together.
QString joinPath(const std::string& location, const QString& name) {
    // "C:/Data" and "Config.json" get a separator between them, "C:/Data/" gets none. An empty
    // folder stays empty, because a separator there would turn a relative name into a path from
    // the root.
    QString folder = fromUtf8(location);
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += QDir::separator();
    return folder + name;
}

// The keys of the file, collected first and applied only when the whole
// document parsed: a broken file leaves every property as it was.
struct PendingSettings {
    // An unset optional means the key was missing or unusable, and the property keeps its value.
    // An empty string in the file is a value like any other and does overwrite.
    std::optional<std::string> LastUser, Server, Port, Location, FileName, UpdateHost, UpdatePublicKey,
        CAFile, ShopName, ShopAddress, ShopPhone, ShopEmail, ShopVatNo, ShopLogo, ExportFolder;
    std::optional<Currency> VAT;
    std::optional<std::int32_t> StockDocWidth, UserLogsLimit, MaxDocumentMiB;
    std::optional<bool> SearchAllFields;
};

// SAX handler over the top-level object. Numbers arrive as their text
// (kParseNumbersAsStringsFlag) so VAT stays exact. Unknown keys, nested
// values and keys holding a value of the wrong type are skipped.
class SettingsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SettingsHandler> {
public:
    explicit SettingsHandler(PendingSettings& out) : out_(out) {}

    // depth_ is 1 directly inside the top-level object, the only level whose keys and values
    // count. The callbacks all return true, since false would make the reader stop with an error
    // and the whole file would be dropped.
    bool StartObject() {
        ++depth_;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        --depth_;
        return true;
    }
    // Arrays count as a level too: in "Server": ["a"] the string arrives at depth 2 and is passed
    // over, although key_ still says Server.
    bool StartArray() {
        ++depth_;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        --depth_;
        return true;
    }
    // Copied, because the reader's text is only valid during the call, while the value arrives in
    // a later one.
    bool Key(const char* str, rapidjson::SizeType len, bool) {
        if (depth_ == 1) key_.assign(str, len);
        return true;
    }
    bool String(const char* str, rapidjson::SizeType len, bool) {
        if (depth_ != 1) return true;
        std::string value(str, len);
        // The numeric keys have no branch here, so a quoted "VAT": "15" is ignored. When a key
        // occurs twice, the later string wins.
        if (key_ == "LastUser")
            out_.LastUser = value;
        else if (key_ == "Server")
            out_.Server = value;
        else if (key_ == "Port")
            out_.Port = value;
        else if (key_ == "Location")
            out_.Location = value;
        else if (key_ == "FileName")
            out_.FileName = value;
        else if (key_ == "UpdateHost")
            out_.UpdateHost = value;
        else if (key_ == "UpdatePublicKey")
            out_.UpdatePublicKey = value;
        else if (key_ == "CAFile")
            out_.CAFile = value;
        else if (key_ == "ShopName")
            out_.ShopName = value;
        else if (key_ == "ShopAddress")
            out_.ShopAddress = value;
        else if (key_ == "ShopPhone")
            out_.ShopPhone = value;
        else if (key_ == "ShopEmail")
            out_.ShopEmail = value;
        else if (key_ == "ShopVatNo")
            out_.ShopVatNo = value;
        else if (key_ == "ShopLogo")
            out_.ShopLogo = value;
        else if (key_ == "ExportFolder")
            out_.ExportFolder = value;
        return true;
    }
    bool RawNumber(const char* str, rapidjson::SizeType len, bool) {
        if (depth_ != 1) return true;
        std::string_view text(str, len);
        if (key_ == "VAT") {
            if (auto c = Currency::parse(text)) out_.VAT = *c;
        } else if (key_ == "StockDocWidth") {
            if (auto v = int32Of(text)) out_.StockDocWidth = *v;
        } else if (key_ == "UserLogsLimit") {
            if (auto v = int32Of(text)) out_.UserLogsLimit = *v;
        } else if (key_ == "MaxDocumentMiB") {
            if (auto v = int32Of(text)) out_.MaxDocumentMiB = *v;
        }
        return true;
    }
    bool Bool(bool b) {
        if (depth_ == 1 && key_ == "SearchAllFields") out_.SearchAllFields = b;
        return true;
    }
    // Nulls: nothing of ours has that type.
    bool Default() { return true; }

private:
    // The whole text must be one whole number in range: "800" gives 800, while "12.5" and "1e3"
    // stop before their end and "3000000000" overflows, so these give nothing. Negative numbers
    // pass; Load checks the ranges of the two limits.
    static std::optional<std::int32_t> int32Of(std::string_view text) {
        std::int32_t v = 0;
        auto res = std::from_chars(text.data(), text.data() + text.size(), v);
        if (res.ec == std::errc() && res.ptr == text.data() + text.size()) return v;
        return std::nullopt;
    }

    PendingSettings& out_;
    std::string key_;
    int depth_ = 0;
};

bool parseSettings(QByteArray bytes, PendingSettings& out) {
    // The reader does not skip a UTF-8 byte order mark and would fail on it, losing every setting
    // of a file saved by an editor that adds one.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    rapidjson::StringStream in(bytes.constData());
    SettingsHandler handler(out);
    rapidjson::Reader reader;
    // Comments typed into the file are accepted, but Save does not write them back, nor any key it
    // does not know.
    constexpr unsigned flags = rapidjson::kParseCommentsFlag | rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseValidateEncodingFlag;
    // After an error `out` may already hold the keys read before it, so the caller has to discard
    // it.
    return !reader.Parse<flags>(in, handler).IsError();
}

} // namespace

TConfig::TConfig(const QString& location, const QString& fileName)
    : Location(location.toStdString()), FileName(fileName.toStdString()) {}

QString TConfig::settingsFilePath() const { return joinPath(Location, fromUtf8(FileName)); }

void TConfig::Load() {
    QFile file(settingsFilePath());
    // A missing or unreadable file is no error: control goes on to the checks at the end, so a
    // first start still gets a usable VAT and limits.
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        PendingSettings p;
        if (parseSettings(file.readAll(), p)) {
            if (p.LastUser) LastUser = *p.LastUser;
            if (p.Server) Server = *p.Server;
            if (p.Port) Port = *p.Port;
            // Replaces the folder given to the constructor. The file read here was opened under
            // the old path; settingsFilePath and the layout paths use the new one from now on.
            if (p.Location) Location = *p.Location;
            if (p.FileName) FileName = *p.FileName;
            if (p.VAT) VAT = *p.VAT;
            if (p.StockDocWidth) StockDocWidth = *p.StockDocWidth;
            if (p.UserLogsLimit) UserLogsLimit = *p.UserLogsLimit;
            if (p.MaxDocumentMiB) MaxDocumentMiB = *p.MaxDocumentMiB;
            if (p.UpdateHost) UpdateHost = *p.UpdateHost;
            if (p.UpdatePublicKey) UpdatePublicKey = *p.UpdatePublicKey;
            if (p.CAFile) CAFile = *p.CAFile;
            if (p.ShopName) ShopName = *p.ShopName;
            if (p.ShopAddress) ShopAddress = *p.ShopAddress;
            if (p.ShopPhone) ShopPhone = *p.ShopPhone;
            if (p.ShopEmail) ShopEmail = *p.ShopEmail;
            if (p.ShopVatNo) ShopVatNo = *p.ShopVatNo;
            if (p.ShopLogo) ShopLogo = *p.ShopLogo;
            if (p.ExportFolder) ExportFolder = *p.ExportFolder;
            if (p.SearchAllFields) SearchAllFields = *p.SearchAllFields;
        }
    }
    // A VAT of 0 % cannot be kept: it is the value of a missing or unreadable one.
    if (VAT == Currency()) VAT = DefaultVAT;
    // 1 and 100000 are kept, while 0 or 100001 becomes 50; the number is reset to the default, not
    // cut to the nearest limit.
    if (UserLogsLimit < 1 || UserLogsLimit > MaxUserLogsLimit) UserLogsLimit = DefaultUserLogsLimit;
    if (MaxDocumentMiB < 1 || MaxDocumentMiB > MaxMaxDocumentMiB) MaxDocumentMiB = DefaultMaxDocumentMiB;
}

bool TConfig::Save() const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    // Passes the length along, so the writer does not depend on a terminating zero; quotes and
    // control characters are escaped by the writer.
    auto text = [&](const char* key, const std::string& value) {
        w.Key(key);
        w.String(value.data(), rapidjson::SizeType(value.size()));
    };
    w.StartObject();
    text("LastUser", LastUser);
    text("Server", Server);
    text("Port", Port);
    text("Location", Location);
    text("FileName", FileName);
    w.Key("VAT");
    const std::string vat = VAT.toText();
    // Written as a bare number from its exact text. In quotes it would reach the String callback
    // on the next Load and be ignored there.
    w.RawValue(vat.data(), vat.size(), rapidjson::kNumberType);
    w.Key("StockDocWidth");
    w.Int(StockDocWidth);
    w.Key("UserLogsLimit");
    w.Int(UserLogsLimit);
    w.Key("MaxDocumentMiB");
    w.Int(MaxDocumentMiB);
    text("UpdateHost", UpdateHost);
    text("UpdatePublicKey", UpdatePublicKey);
    text("CAFile", CAFile);
    text("ShopName", ShopName);
    text("ShopAddress", ShopAddress);
    text("ShopPhone", ShopPhone);
    text("ShopEmail", ShopEmail);
    text("ShopVatNo", ShopVatNo);
    text("ShopLogo", ShopLogo);
    text("ExportFolder", ExportFolder);
    w.Key("SearchAllFields");
    w.Bool(SearchAllFields);
    w.EndObject();

    // Written to a temporary file and renamed, so a crash never leaves half a file.
    QSaveFile file(settingsFilePath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(buffer.GetString(), qint64(buffer.GetSize()));
    file.write("\n");
    // QSaveFile remembers a failed write and commit then returns false, so the writes above need
    // no check of their own. The previous file stays in place in that case.
    return file.commit();
}

QString TConfig::layoutFilePath(const QString& layoutName) const {
    return QDir::toNativeSeparators(joinPath(Location, layoutName + QStringLiteral(".dat")));
}

// No stored layout is the normal case before the first save and leaves the tree as it is. A file
// that exists but cannot be opened throws instead.
void TConfig::LoadLayout(ILayoutTree& tree, const QString& layoutName) const {
    const QString path = layoutFilePath(layoutName);
    if (!QFileInfo::exists(path)) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    tree.restoreLayoutState(file.readAll());
}

void TConfig::SaveLayout(ILayoutTree& tree, const QString& layoutName) const {
    // A stored layout never carries a sort picture: sort state is not kept between runs.
    tree.clearSortGlyphs();
    // The path comes from the layout name alone, "Parts" giving Parts.dat in the settings folder,
    // so two lists saved under one name overwrite each other's layout.
    const QString path = layoutFilePath(layoutName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()).toStdString());
    file.write(tree.saveLayoutState());
    if (!file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()).toStdString());
}

// Removing a file that does not exist fails as well, so the message also appears for a layout that
// was never saved.
bool TConfig::DeleteLayout(const QString& layoutName) const {
    const QString path = layoutFilePath(layoutName);
    if (QFile::remove(path)) return true;
    ShowMessage(QStringLiteral("Failed to delete config file\r\n") + path +
                QStringLiteral("Please try to delete manually"));
    return false;
}

TConfig* Config() { return g_config; }
void SetConfig(TConfig* config) { g_config = config; }

} // namespace vantorly
