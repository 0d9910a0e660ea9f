#pragma once
// Reader of the captured HTTP exchanges in tests/data/wire: blocks of
// "### N conn=C >>> REQUEST ... bytes=B" / "<<< RESPONSE" holding raw HTTP bytes.
#include <string>
#include <utility>
#include <vector>

namespace vantorly::testing {

struct HttpMessage {
    int index = 0;
    int connection = 0;
    bool isRequest = false;
    // Bodies stored as \xNN text instead of raw bytes cannot be replayed.
    bool escaped = false;
    std::string startLine; // "POST /root/X.Y HTTP/1.1" or "HTTP/1.1 200 OK"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(const std::string& name) const; // case-insensitive, "" if absent
    std::string method() const;                        // request: "POST"
    std::string path() const;                          // request: "/root/X.Y"
    int status() const;                                // response: 200
};

struct Exchange {
    HttpMessage request;
    HttpMessage response; // index 0 when the capture holds no answer
};

std::vector<HttpMessage> readCaptureMessages(const std::string& filePath);
// Requests paired with the next response on the same connection.
std::vector<Exchange> readCaptureExchanges(const std::string& filePath);
// Folder of the capture files (VANTORLY_WIRE_DIR, or the source tree's copy).
std::string captureDir();

// Quotes the bare property names of the framework's extended JSON:
// {RowID:1,Bin:"A"} -> {"RowID":1,"Bin":"A"}. Strings are left alone.
std::string quoteExtendedJsonKeys(const std::string& json);

} // namespace vantorly::testing
