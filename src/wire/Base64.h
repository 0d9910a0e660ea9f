#pragma once
// Standard base64 with padding, as documents travel. Our own routine because
// whole files (up to hundreds of MiB) pass through it: it writes straight into
// the JSON buffer and decodes straight into the blob, with no copies, 24
// bytes per step with AVX2 (no Debian package offers a vectorised codec).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantorly::wire {

constexpr std::size_t base64EncodedSize(std::size_t bytes) { return (bytes + 2) / 3 * 4; }
// Writes base64EncodedSize(bytes.size()) characters at out; returns the end.
char* base64EncodeTo(char* out, std::string_view bytes);
std::string base64Encode(std::string_view bytes);

// Strict: length a multiple of four, only the alphabet, '=' only as final padding.
bool base64DecodeInto(std::string_view text, std::string& bytes);
std::optional<std::string> base64Decode(std::string_view text);

// The two implementations behind the functions above, for the tests that
// hold them to each other: AVX2 where the processor has it (checked once at
// run time), the portable code otherwise and for every tail.
namespace detail {
bool base64HasAvx2();
char* base64EncodeScalar(char* out, std::string_view bytes);
bool base64DecodeScalar(std::string_view text, std::string& bytes);
// Only where base64HasAvx2().
char* base64EncodeAvx2(char* out, std::string_view bytes);
bool base64DecodeAvx2(std::string_view text, std::string& bytes);
} // namespace detail

} // namespace vantorly::wire
