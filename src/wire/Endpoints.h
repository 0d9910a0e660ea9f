#pragma once
// Where the calls go on the server, and the texts of our own answers the
// client tells apart: what the client and the server must agree on beside
// the codec, written once for both.
#include <string_view>

namespace vantorly::wire {

// Every service call is under /<model root>/ (matched without regard to
// letter case, as the framework does).
inline constexpr std::string_view ModelRoot = "root";

// Our own login and logout, outside the model root, where the framework has
// nothing (its own authentication, root/auth, is a different exchange).
inline constexpr std::string_view LoginPath = "/vantorly/login";
inline constexpr std::string_view LogoutPath = "/vantorly/logout";
// The session's user types the current password again before changing it.
inline constexpr std::string_view ConfirmPath = "/vantorly/confirm";

// A request header of our own client: it takes an answer sent as it is
// written (chunked, and when gzip was asked for, as sized gzip members;
// wire/Compression.h). Callers without it (the framework's clients) get every
// answer whole, with its Content-Length, and gzip as one member.
inline constexpr std::string_view StreamHeader = "X-Vantorly-Stream";

// The 401 texts of a token whose session the server ended because its user
// was deactivated or deleted; the client tells its user the reason from them.
inline constexpr std::string_view AccountDeactivatedText = "Account deactivated; the session has ended";
inline constexpr std::string_view AccountDeletedText = "Account deleted; the session has ended";

} // namespace vantorly::wire
