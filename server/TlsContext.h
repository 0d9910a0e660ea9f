#pragma once
// The HTTP front's TLS settings.
#include <boost/asio/ssl/context.hpp>

#include <optional>
#include <string>

namespace vantorly::server {

// The server's TLS context from PEM files; nothing when both names are
// empty. Throws std::runtime_error with a message for the operator when a
// file cannot be used.
std::optional<boost::asio::ssl::context> tlsContext(const std::string& certFile, const std::string& keyFile);

} // namespace vantorly::server
