#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantorly::wire {

std::string base64Encode(std::string_view bytes);
// Strict standard base64 with padding; nothing for anything else.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace vantorly::wire
