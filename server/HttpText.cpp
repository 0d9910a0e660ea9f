#include "HttpText.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>

namespace vantorly::server {

namespace beast = boost::beast;

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string decodePath(std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            int hi = hexValue(target[i + 1]), lo = hexValue(target[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(target[i]);
    }
    return out;
}

std::string_view reasonPhrase(int status) {
    const auto code = beast::http::int_to_status(unsigned(std::clamp(status, 0, 999)));
    if (code != beast::http::status::unknown) return beast::http::obsolete_reason(code);
    return status < 200   ? "Informational"
           : status < 300 ? "OK"
           : status < 400 ? "Redirection"
           : status < 500 ? "Client Error"
                          : "Server Error";
}

bool isJson(std::string_view contentType) {
    std::string_view type = trimSpace(contentType.substr(0, contentType.find(';')));
    return beast::iequals(type, "application/json");
}

std::string hostPart(std::string_view host) {
    host = trimSpace(host);
    if (!host.empty() && host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos) return {};
        return asciiLower(host.substr(1, close - 1));
    }
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos)
        host = host.substr(0, colon);
    return asciiLower(host);
}

namespace {

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

} // namespace

// The one framing served besides Content-Length is the single coding
// `chunked` (any letter case, white space around it). Everything else is
// refused before the body is read, and the connection is closed after the
// answer, so no bytes of the body can be taken for a next request: a proxy
// in front that reads the framing differently must not be able to smuggle
// a request past it.
//   400: the length of the body cannot be told for sure. An empty or
//        malformed list (an empty element, a coding that is not a token,
//        chunked with parameters), chunked not the last coding (`identity`,
//        `xchunked`, `chunked, identity`) or given more than once, any
//        Transfer-Encoding in an HTTP/1.0 request, or one together with a
//        Content-Length: the server is no proxy and has no need to forward
//        such a message, so it rejects it instead of letting the
//        Transfer-Encoding win (the choice RFC 9112 section 6.1 leaves).
//   501: the framing is sound (chunked last, once) but a coding is applied
//        beneath it that the server does not implement (`gzip, chunked`).
int transferCodingRefusal(const std::vector<std::string_view>& fields, bool http10, bool hasLength) {
    if (fields.empty()) return 0;
    if (http10 || hasLength) return 400;
    std::vector<std::string_view> codings;
    for (std::string_view field : fields) {
        for (;;) {
            const std::size_t comma = field.find(',');
            codings.push_back(trimSpace(field.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            field.remove_prefix(comma + 1);
        }
    }
    bool foreign = false;
    for (std::size_t i = 0; i < codings.size(); ++i) {
        const std::string_view element = codings[i];
        const std::string_view name = trimSpace(element.substr(0, element.find(';')));
        if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) return 400;
        if (beast::iequals(name, "chunked")) {
            if (i + 1 != codings.size() || name.size() != element.size()) return 400;
        } else {
            if (i + 1 == codings.size()) return 400;
            foreign = true;
        }
    }
    return foreign ? 501 : 0;
}

} // namespace vantorly::server
