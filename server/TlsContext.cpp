#include "TlsContext.h"

#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>

#include <openssl/ssl.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantorly::server {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;

namespace {

std::string readFile(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read the TLS ") + what + " file " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// TLS 1.2 suites, in the server's order of preference: ECDHE key exchange
// only (forward secrecy; no static RSA, no finite-field DHE) and AEAD
// ciphers only (AES-GCM, ChaCha20-Poly1305; no CBC with SHA-1 or SHA-2),
// for ECDSA and RSA certificates alike. The TLS 1.3 suites are OpenSSL's
// own and left as they are.
constexpr const char* Tls12Ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                     "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                     "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

} // namespace

std::optional<ssl::context> tlsContext(const std::string& certFile, const std::string& keyFile) {
    if (certFile.empty() && keyFile.empty()) return std::nullopt;
    if (certFile.empty() || keyFile.empty())
        throw std::runtime_error("TLS needs both a certificate and a key file");
    const std::string cert = readFile(certFile, "certificate");
    const std::string key = readFile(keyFile, "key");
    std::optional<ssl::context> tls(std::in_place, ssl::context::tls_server);
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use |
                     SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (SSL_CTX_set_cipher_list(tls->native_handle(), Tls12Ciphers) != 1)
        throw std::runtime_error("the TLS library offers none of the server's TLS 1.2 cipher suites");
    boost::system::error_code ec;
    tls->use_certificate_chain(net::buffer(cert), ec);
    if (ec) throw std::runtime_error("the TLS certificate file " + certFile + " is not a PEM certificate");
    tls->use_private_key(net::buffer(key), ssl::context::pem, ec);
    if (ec) throw std::runtime_error("the TLS key file " + keyFile + " is not a PEM private key");
    if (SSL_CTX_check_private_key(tls->native_handle()) != 1)
        throw std::runtime_error("the TLS key file " + keyFile + " does not belong to the certificate " +
                                 certFile);
    return tls;
}

} // namespace vantorly::server
