#pragma once
#include <string_view>

namespace vantorly::server {

// The compression itself (libdeflate) is in wire/Compression.h, shared with the client.

// True when an Accept-Encoding header lists gzip (with a q-value above 0).
bool acceptsGzip(std::string_view acceptEncoding);

} // namespace vantorly::server
