#pragma once
// Stock names its bin and its supplier by text, so no two bins (suppliers)
// may share a name as that text is compared: without regard to ASCII case and
// to the spaces around it. The server holds the rule; the dialogs check it
// before they call.
#include <string>
#include <string_view>

namespace vantorly {

// The name as it is compared: surrounding spaces dropped, ASCII letters lower-cased.
inline std::string NameKey(std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

inline bool SameName(std::string_view a, std::string_view b) { return NameKey(a) == NameKey(b); }

} // namespace vantorly
