/*
 * Turns the text of a release information file into fields and supplies the steps that act on
 * them: URLs, a local file name, a checksum comparison, a signature check and a private folder.
 * Nothing is kept between calls, so the caller carries the parsed fields from one step to the
 * next. Problems come back as values: an empty optional, or a text saying why, where an empty text
 * means success.
 */
#include "UpdateRelease.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorly::services {

namespace {

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

template <class Int> Int number(std::string_view v) {
    Int n = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole text must be a number in Int's range: "12" gives 12, while "12a", an empty text
    // and an overflow give 0.
    if (res.ec != std::errc() || res.ptr != v.data() + v.size()) return 0;
    return n;
}

std::vector<unsigned char> fromBase64(const std::string& text) {
    std::vector<unsigned char> out(text.size());
    std::size_t length = 0;
    // Base64 never decodes to more bytes than it has characters, so the text's size is enough
    // room. With no end pointer given, libsodium fails on leftover characters; the empty vector
    // returned then is refused by the callers' length checks.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    out.resize(length);
    return out;
}

} // namespace

// Splits the text line by line into a map, then picks out the wanted keys. The map's values are
// views into `text`; what goes into the result is copied.
TReleaseInfo ParseReleaseInfo(std::string_view text, std::string_view section) {
    // "section\nkey" in lower case -> value; the first occurrence of a key
    // counts, as with the platform's INI reader.
    std::map<std::string, std::string_view> values;
    std::string current;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // "[Win64]" has its bracket at 6, so substr(1, 5) gives "Win64". A heading without "]"
            // selects the empty section name, which keeps its keys out of the section before it.
            current =
                lower(close == std::string_view::npos ? std::string_view() : trim(line.substr(1, close - 1)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Only the first "=" splits the line, so a base64 value keeps its padding. The line break
        // in the map key cannot occur in a name, so section and key never run together.
        values.emplace(current + '\n' + lower(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
    }
    const auto get = [&values](std::string_view sec, std::string_view key) {
        auto it = values.find(lower(sec) + '\n' + lower(key));
        return it == values.end() ? std::string_view() : it->second;
    };
    TReleaseInfo info;
    info.Major = number<std::int32_t>(get("VersInfo", "Major"));
    info.Minor = number<std::int32_t>(get("VersInfo", "Minor"));
    info.Revision = number<std::int32_t>(get("VersInfo", "Revision"));
    info.Build = number<std::int32_t>(get("VersInfo", "Build"));
    info.FileName = std::string(get(section, "FileName"));
    info.Checksum = std::string(get(section, "Checksum"));
    info.FileSize = number<std::int64_t>(get(section, "FileSize"));
    info.Signature = std::string(get(section, "Signature"));
    return info;
}

std::string UpdateUrl(const std::string& host, std::string_view path) {
    std::string base = host;
    if (base.find("://") == std::string::npos) base = "https://" + base;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + std::string(path);
}

std::string InstallerUrl(const std::string& host, const std::string& fileName) {
    const QByteArray name = QUrl::toPercentEncoding(QString::fromStdString(fileName), "/");
    return UpdateUrl(host, std::string(InstallerPathPrefix) + name.toStdString());
}

std::optional<QString> InstallerLocalName(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    // The cast keeps UTF-8 bytes of 0x80 and above from comparing as negative, which would refuse
    // accented names as control characters.
    if (std::any_of(last.begin(), last.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return QString::fromStdString(last);
}

bool ChecksumMatches(const QString& fileChecksum, const std::string& releaseChecksum) {
    if (fileChecksum.isEmpty() || releaseChecksum.empty()) return false;
    return fileChecksum == QString::fromStdString(releaseChecksum);
}

std::string CheckPublicKey(const std::string& publicKeyBase64) {
    // sodium_init may be called repeatedly; only a negative result is a failure.
    if (sodium_init() < 0) return "the signature library could not be started";
    if (fromBase64(publicKeyBase64).size() != crypto_sign_PUBLICKEYBYTES)
        return "the update signing key is not a base64 Ed25519 public key";
    return {};
}

std::string VerifyFileSignature(const QString& path, const std::string& publicKeyBase64,
                                const std::string& signatureBase64) {
    // This comes first because it also starts libsodium, which the verification below relies on.
    if (std::string why = CheckPublicKey(publicKeyBase64); !why.empty()) return why;
    if (signatureBase64.empty()) return "the release carries no signature of the installer";
    const std::vector<unsigned char> key = fromBase64(publicKeyBase64);
    const std::vector<unsigned char> signature = fromBase64(signatureBase64);
    // The verification takes no signature length and reads crypto_sign_BYTES bytes, so a shorter
    // buffer must not reach it.
    if (signature.size() != crypto_sign_BYTES)
        return "the installer's signature is not a base64 Ed25519 signature";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "the download could not be read";
    const qint64 size = file.size();
    // Ed25519 signs the whole message: the installer is mapped, not copied.
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    // An empty file cannot be mapped; it is verified as a message of length 0, with this byte as a
    // non-null address.
    static const unsigned char empty = 0;
    if (size > 0 && !data) return "the download could not be read";
    if (crypto_sign_verify_detached(signature.data(), data ? data : &empty,
                                    static_cast<unsigned long long>(size), key.data()) != 0)
        return "the installer's signature does not match";
    return {};
}

std::optional<QString> UpdateFolder(std::string* why) {
    const auto fail = [why](std::string text) -> std::optional<QString> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return fail("the user's cache folder is not known");
    const QString parent = cache + QStringLiteral("/Vantorly");
    if (!QDir().mkpath(parent)) return fail("the folder " + parent.toStdString() + " could not be created");
    const QString folder = parent + QStringLiteral("/Update");
    const QByteArray native = QFile::encodeName(folder);
    // mkdir gives the folder its private mode from the start. One that already exists is accepted
    // here and judged by the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail("the folder " + folder.toStdString() + " could not be created");
    // Opened without following a link, then checked and tightened through
    // the same descriptor: what is checked is what is used.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("the folder " + folder.toStdString() + " is not a folder of its own");
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // The mode is changed only on a folder this user owns: 0755 becomes 0700, and 0700 is left
    // alone.
    const bool private_ = ours && ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    // Ownership is reported first, since private_ is also false for a folder of another user.
    if (!ours) return fail("the folder " + folder.toStdString() + " does not belong to this user");
    if (!private_) return fail("the folder " + folder.toStdString() + " cannot be made private");
    return folder;
}

} // namespace vantorly::services
