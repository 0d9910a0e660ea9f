#pragma once
// The texts of HTTP requests and answers as the HTTP front and the dispatcher
// read and write them: letter case, white space, the path of a target, the
// reason phrase of a status, the Host and Transfer-Encoding fields. Letter
// case compares themselves are Boost.Beast's (`boost::beast::iequals`).
#include <string>
#include <string_view>
#include <vector>

namespace vantorly::server {

// ASCII letters lower-cased, every other byte kept (header values, names in
// paths: never locale-dependent).
std::string asciiLower(std::string_view s);

// Without the spaces and tabs around it (a header value's optional white space).
std::string_view trimSpace(std::string_view s);

// The path of a request target: up to the query, %XX decoded (a malformed
// escape is kept as it stands; '+' stays '+').
std::string decodePath(std::string_view target);

// The reason phrase of a status line: the registered one, or for a code
// without one the name of its class ("Client Error").
std::string_view reasonPhrase(int status);

// "application/json", with or without parameters (a charset).
bool isJson(std::string_view contentType);

// The host part of a Host header, lower-cased: "name", "name:port", "[v6]",
// "[v6]:port"; empty when a bracket is not closed.
std::string hostPart(std::string_view host);

// The refusal a request's Transfer-Encoding fields call for, 0 for none (see
// HttpText.cpp): 400 when the body's length is unsure, 501 for a coding
// beneath chunked.
int transferCodingRefusal(const std::vector<std::string_view>& fields, bool http10, bool hasLength);

} // namespace vantorly::server
