#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantorly::server {

// gzip of a whole answer (fast level); nothing if zlib fails.
std::optional<std::string> gzipCompress(std::string_view data);

// True when an Accept-Encoding header lists gzip (with a q-value above 0).
bool acceptsGzip(std::string_view acceptEncoding);

} // namespace vantorly::server
