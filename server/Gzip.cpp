/*
 * Compresses a whole buffer to gzip in memory and tells from a request header whether the client
 * takes gzip; the two functions share no state, and either one declining leaves the caller with
 * the plain body.
 */
#include "Gzip.h"

#include <zlib.h>

namespace vantorly::server {

std::optional<std::string> gzipCompress(std::string_view data) {
    z_stream z{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out;
    // Room for the worst case, so a single deflate call with Z_FINISH can reach Z_STREAM_END.
    out.resize(deflateBound(&z, uLong(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

bool acceptsGzip(std::string_view header) {
    std::size_t pos = 0;
    while (pos <= header.size()) {
        std::size_t comma = header.find(',', pos);
        std::string_view item =
            header.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        // One past the end stops the loop after the last item: for "br" pos becomes 3, above the
        // size of 2.
        pos = comma == std::string_view::npos ? header.size() + 1 : comma + 1;
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        std::size_t semi = item.find(';');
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
        for (std::size_t i = 1; zero && i < v.size() && v[i] != ' ' && v[i] != ';'; ++i)
            if (v[i] != '.' && v[i] != '0') zero = false;
        // The first gzip or x-gzip entry decides; later ones are not looked at.
        return !zero;
    }
    return false;
}

} // namespace vantorly::server
