#pragma once
// Password storage. The client sends the MD5 hex digest of the password; the
// server stores only an argon2id hash of that digest (libsodium, interactive
// limits: about 64 MiB and a few tens of milliseconds per hash, so 32 logins
// at once fit in memory) and verifies in constant time.
#include <string>
#include <string_view>

namespace vantorly::server {

// Initialises libsodium; throws when it cannot.
void initPasswords();

// argon2id of the digest in libsodium's self-describing text form.
std::string hashPassword(std::string_view digest);
// Constant-time verification; false for an empty or malformed hash.
bool verifyPassword(const std::string& hash, std::string_view digest);
// Spends the same time as a verification, for unknown user names.
void verifyNothing(std::string_view digest);

// The MD5 hex digest (lower case) of a password, as the client sends it.
std::string passwordDigest(std::string_view password);
// A random password of 16 letters and digits.
std::string randomPassword();

} // namespace vantorly::server
