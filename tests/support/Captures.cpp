/*
 * Splits a capture file into blocks, parses each one as an HTTP message and pairs requests with
 * responses by connection number. Pairing builds on the message reader, which ends a block by the
 * byte count in its title when that count fits, and otherwise by the next title. A separate
 * single-pass scan puts quotes around bare JSON property names. Nothing is remembered between
 * calls.
 */
#include "Captures.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace vantorly::testing {

namespace {
// Changes ASCII letters alone, whatever the locale, so other bytes in a name pass through as they
// are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

void parseHttp(const std::string& raw, HttpMessage& m) {
    // Without a blank line the whole text counts as the head and the body stays empty.
    std::size_t headEnd = raw.find("\r\n\r\n");
    std::string head = raw.substr(0, headEnd);
    m.body = headEnd == std::string::npos ? std::string() : raw.substr(headEnd + 4);
    std::size_t pos = 0;
    bool first = true;
    while (pos <= head.size()) {
        std::size_t eol = head.find("\r\n", pos);
        if (eol == std::string::npos) eol = head.size();
        std::string line = head.substr(pos, eol - pos);
        if (first)
            m.startLine = line;
        else if (std::size_t colon = line.find(':'); colon != std::string::npos) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            m.headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        first = false;
        // On the last line eol is head.size(), so this steps past the end and stops the loop. An
        // empty head still gets one round, which stores an empty start line.
        pos = eol + 2;
    }
}
} // namespace

std::string HttpMessage::header(const std::string& name) const {
    // Repeated headers stay in the list in capture order, and the first match wins here.
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return "";
}

std::string HttpMessage::method() const { return startLine.substr(0, startLine.find(' ')); }

std::string HttpMessage::path() const {
    std::size_t a = startLine.find(' ');
    std::size_t b = startLine.find(' ', a + 1);
    // Unsigned wraparound covers short lines: for "GET /x" b is npos, the count becomes huge and
    // substr() stops at the end, giving "/x". With no space at all, a + 1 is 0 and the whole line
    // comes back.
    return startLine.substr(a + 1, b - a - 1);
}

int HttpMessage::status() const {
    std::size_t a = startLine.find(' ');
    return std::atoi(startLine.c_str() + a + 1);
}

std::vector<HttpMessage> readCaptureMessages(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open capture " + filePath);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<HttpMessage> out;
    std::size_t pos = text.find("### ");
    while (pos != std::string::npos) {
        std::size_t eol = text.find('\n', pos);
        std::string title = text.substr(pos, eol - pos);
        HttpMessage m;
        m.index = std::atoi(title.c_str() + 4);
        if (auto c = title.find("conn="); c != std::string::npos)
            m.connection = std::atoi(title.c_str() + c + 5);
        m.isRequest = title.find(">>> REQUEST") != std::string::npos;
        std::size_t bytes = 0;
        if (auto b = title.find("bytes="); b != std::string::npos)
            bytes = std::strtoull(title.c_str() + b + 6, nullptr, 10);
        std::size_t start = eol + 1;
        std::size_t nextBlock = text.find("\n\n### ", start);
        std::size_t end = nextBlock == std::string::npos ? text.size() : nextBlock;
        // Raw blocks are exactly `bytes` long and followed by a blank line.
        bool raw = start + bytes <= text.size() &&
                   (start + bytes == text.size() || text.compare(start + bytes, 2, "\n\n") == 0);
        // With bytes=120, the block is raw if the text ends or a blank line starts 120 bytes after
        // start. Otherwise the count is not the stored length, so everything up to the next title
        // is taken and the message is marked as escaped.
        std::string block = raw ? text.substr(start, bytes) : text.substr(start, end - start);
        m.escaped = !raw;
        parseHttp(block, m);
        out.push_back(std::move(m));
        if (raw) {
            // Searching from behind the counted bytes keeps a title-like line inside a raw body
            // from opening a block.
            std::size_t after = start + bytes;
            pos = text.find("### ", after);
            // A body may itself contain "### "; the next block starts on its own line.
            while (pos != std::string::npos && pos > 0 && text[pos - 1] != '\n')
                pos = text.find("### ", pos + 1);
        } else {
            pos = nextBlock == std::string::npos ? std::string::npos : nextBlock + 2;
        }
    }
    return out;
}

std::vector<Exchange> readCaptureExchanges(const std::string& filePath) {
    std::vector<Exchange> out;
    std::map<int, std::size_t> open; // connection -> index of its unanswered request
    for (HttpMessage& m : readCaptureMessages(filePath)) {
        if (m.isRequest) {
            // A second request on a connection that still waits replaces the entry, so the earlier
            // exchange keeps its empty response. An index is stored because push_back() may
            // relocate the exchanges.
            open[m.connection] = out.size();
            out.push_back({std::move(m), {}});
        } else if (auto it = open.find(m.connection); it != open.end()) {
            out[it->second].response = std::move(m);
            // Once answered, the connection has no open request, so a further response on it is
            // dropped until another request comes.
            open.erase(it);
        }
    }
    return out;
}

std::string captureDir() {
    // A variable set to an empty string counts as unset. The last fallback is relative to the
    // working directory.
    if (const char* d = std::getenv("VANTORLY_WIRE_DIR"); d && *d) return d;
    if (const char* s = std::getenv("VANTORLY_SOURCE_DIR"); s && *s)
        return std::string(s) + "/tests/data/wire";
    return "tests/data/wire";
}

std::string quoteExtendedJsonKeys(const std::string& json) {
    std::string out;
    out.reserve(json.size() + json.size() / 8);
    bool inString = false;
    char last = 0; // last structural character outside strings
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (inString) {
            out += c;
            // The character behind a backslash is copied along with it, so an escaped quote does
            // not end the string.
            if (c == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            continue;
        }
        bool identStart = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (identStart && (last == '{' || last == ',')) {
            std::size_t j = i;
            while (j < json.size() && (std::isalnum(static_cast<unsigned char>(json[j])) || json[j] == '_'))
                ++j;
            // In {RowID:1} the scan runs from R to the colon and quotes the five letters. In
            // [1,true] no colon follows, so the word is copied as it stands, and its first letter
            // becomes `last`, which stops further attempts inside it.
            if (j < json.size() && json[j] == ':') {
                out += '"';
                out.append(json, i, j - i);
                out += '"';
                i = j - 1;
                last = 0;
                continue;
            }
        }
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') last = c;
        out += c;
    }
    return out;
}

} // namespace vantorly::testing
