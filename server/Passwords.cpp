/*
 * Hashes and verifies passwords in two stages: the password becomes an MD5 hex digest, and
 * libsodium's argon2id works on that digest. Callers must therefore pass the digest, not the
 * password, to the hash and verify functions, and run initPasswords before them.
 */
#include "Passwords.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace vantorly::server {

void initPasswords() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string hashPassword(std::string_view digest) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, digest.data(), digest.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view digest) {
    // STRBYTES counts the terminating zero, so a string of that length or more cannot be a stored
    // hash.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), digest.data(), digest.size()) == 0;
}

void verifyNothing(std::string_view digest) {
    // A hash of a random value nobody knows, made once.
    static const std::string dummy = hashPassword(randomPassword());
    (void)verifyPassword(dummy, digest);
}

std::string passwordDigest(std::string_view password) {
    QByteArray d = QCryptographicHash::hash(QByteArray(password.data(), qsizetype(password.size())),
                                            QCryptographicHash::Md5)
                       .toHex();
    return std::string(d.constData(), std::size_t(d.size()));
}

std::string randomPassword() {
    // Leaves out I, O, l, 0 and 1, which are easily misread. That makes 57 characters; the
    // terminator is excluded from the draw below.
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string s;
    for (int i = 0; i < 16; ++i)
        s += alphabet[randombytes_uniform(sizeof(alphabet) - 1)];
    return s;
}

} // namespace vantorly::server
