#pragma once
// What the online update reads and checks without a window: the release
// information file, the installer's local name, the checksum and signature
// checks, and the private folder the downloads go to.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorly::services {

// The section of the release information file for this client's build.
#ifdef _WIN32
inline constexpr std::string_view ReleaseSection = "Win64";
#else
inline constexpr std::string_view ReleaseSection = "Linux64";
#endif

// Paths under the update server's host.
inline constexpr std::string_view ReleaseInfoPath = "/WebUpdates/.UpdateInfo/VantorlyVersion.ini";
inline constexpr std::string_view InstallerPathPrefix = "/WebUpdates/Vantorly/";
inline constexpr std::string_view ReleaseInfoFileName = "VantorlyVersion.ini";

struct TReleaseInfo {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Revision = 0;
    std::int32_t Build = 0;
    std::string FileName;
    std::string Checksum;
    std::int64_t FileSize = 0; // read, not used
    std::string Signature;     // base64 detached Ed25519 signature of the installer
};

// Reads the release information as an INI file does: "[Section]" lines and
// "Key=Value" lines, section and key names in any letter case, blanks around
// names and values dropped, ";" and "#" lines ignored. Numbers that are
// missing or not numbers read as 0, texts as empty.
TReleaseInfo ParseReleaseInfo(std::string_view text, std::string_view section = ReleaseSection);

// The installer's URL: https://<host><prefix><name>, the name percent-encoded
// except for its "/". `host` is the UpdateHost setting ("host" or
// "host:port"); an address written with "https://" is taken as it is.
std::string UpdateUrl(const std::string& host, std::string_view path);
std::string InstallerUrl(const std::string& host, const std::string& fileName);

// The last part of the release's file name, the only part used for the local
// file: "../x" and "a/b" give "x" and "b". Nothing when no usable part is left
// (empty, ".", "..", ending in a separator, control characters).
std::optional<QString> InstallerLocalName(const std::string& fileName);

// The download matches exactly when its checksum equals the release's, both
// non-empty: an unreadable download and a release without a checksum are both
// empty and must not count as equal.
bool ChecksumMatches(const QString& fileChecksum, const std::string& releaseChecksum);

// Empty when the key is a base64 Ed25519 public key; otherwise why not.
std::string CheckPublicKey(const std::string& publicKeyBase64);
// Empty when `signatureBase64` is a valid Ed25519 signature of the file's
// whole content under `publicKeyBase64`; otherwise why not.
std::string VerifyFileSignature(const QString& path, const std::string& publicKeyBase64,
                                const std::string& signatureBase64);

// The user's private folder for the update's downloads, <cache>/Vantorly/Update
// under the user's cache folder (XDG_CACHE_HOME or ~/.cache), created with
// mode 0700. Refused (nothing, with why set) when it is not a real folder
// owned by this user, or its mode cannot be made 0700.
std::optional<QString> UpdateFolder(std::string* why = nullptr);

} // namespace vantorly::services
