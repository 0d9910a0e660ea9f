/*
 * Scans the header's comma-separated items from left to right; the first one named gzip or x-gzip
 * decides the result by its q-value.
 */
#include "Gzip.h"

namespace vantorly::server {

bool acceptsGzip(std::string_view header) {
    std::size_t pos = 0;
    while (pos <= header.size()) {
        std::size_t comma = header.find(',', pos);
        std::string_view item =
            header.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        // After the last item pos becomes size() + 1, which ends the loop; a trailing comma gives
        // one more pass with an empty item.
        pos = comma == std::string_view::npos ? header.size() + 1 : comma + 1;
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        std::size_t semi = item.find(';');
        // Without a semicolon semi is npos, so this takes the whole item.
        std::string_view coding = item.substr(0, semi);
        while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
            coding.remove_suffix(1);
        if (coding != "gzip" && coding != "x-gzip") continue;
        if (semi == std::string_view::npos) return true;
        std::string_view params = item.substr(semi + 1);
        std::size_t q = params.find("q=");
        if (q == std::string_view::npos) return true;
        std::string_view v = params.substr(q + 2);
        // q=0, q=0.0, q=0.00... refuse; anything else accepts.
        bool zero = !v.empty() && v[0] == '0';
        // For 0.05 the 5 clears zero, so gzip is accepted.
        for (std::size_t i = 1; zero && i < v.size() && v[i] != ' ' && v[i] != ';'; ++i)
            if (v[i] != '.' && v[i] != '0') zero = false;
        return !zero;
    }
    // An empty header ends here too.
    return false;
}

} // namespace vantorly::server
