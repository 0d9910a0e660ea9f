#pragma once
// A zip archive (the container of a workbook) written into a device one
// entry after the other, each entry deflated as its bytes come in, so that
// an entry of any size never has to be held whole.
//
// Every entry's local header is written first with room for its sizes and
// check sum, and filled in once the entry ends (the device must be able to
// seek back: a file). Sizes and offsets past 4 GiB get the zip64 records.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class QIODevice;

namespace vantorly::reports {

class TZipWriter {
public:
    // Failures throw TExportError naming `shownPath` and the device's reason.
    TZipWriter(QIODevice& device, QString shownPath);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Starts an entry; `large` reserves the zip64 sizes in its local header
    // (for an entry that may pass 4 GiB).
    void Begin(std::string_view name, bool large = false);
    void Write(const char* data, std::size_t size);
    void Write(std::string_view data) { Write(data.data(), data.size()); }
    void End();
    // An entry written whole.
    void Add(std::string_view name, std::string_view data) {
        Begin(name);
        Write(data);
        End();
    }
    // The central directory; the archive is complete.
    void Finish();

private:
    struct Entry {
        std::string name;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint64_t compressed = 0;
        std::uint32_t crc = 0;
        bool large = false;
    };
    void deflate(const char* data, std::size_t size, bool finish);
    void put(const char* data, std::size_t size);
    void put(const std::string& bytes) { put(bytes.data(), bytes.size()); }
    [[noreturn]] void fail(const QString& why) const;

    QIODevice& device_;
    QString shownPath_;
    std::vector<Entry> entries_;
    Entry current_;
    bool open_ = false;
    std::uint64_t written_ = 0;
    struct Stream; // zlib's deflate state
    std::unique_ptr<Stream> stream_;
    std::unique_ptr<char[]> out_;
};

} // namespace vantorly::reports
