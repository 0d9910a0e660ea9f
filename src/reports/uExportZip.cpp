/*
 * Streams a zip archive to a seekable device, compressing each entry as its bytes arrive. Begin
 * writes a local header with blank sums, Write feeds the check sum and the compressor, End flushes
 * the stream and goes back to fill in the blanks, and Finish writes the directory from the
 * remembered entries. The steps share written_, the append position, from which the entry offsets
 * are taken; put advances it, while the patches in End overwrite old bytes and leave it alone.
 * Entries cannot overlap, since they share one compressor and one current_.
 */
#include "uExportZip.h"

#include "uExportWriters.h"

#include <QIODevice>

#include <libdeflate.h>
#include <zlib.h>

#include <limits>
#include <utility>

namespace vantorly::reports {

namespace {

// zlib's fastest level: a sheet's XML repeats itself so much that the
// higher levels buy a few per cent of size for several times the time.
constexpr int DeflateLevel = 1;
constexpr std::size_t OutBytes = std::size_t(1) << 18;
// In a 32-bit field this value means "look in the zip64 record", so a size of exactly this much
// needs zip64 too; hence the tests with >= and not >.
constexpr std::uint32_t Max32 = 0xFFFFFFFFu;
// Version needed to extract: deflate (2.0), zip64 (4.5).
constexpr std::uint16_t Version20 = 20;
constexpr std::uint16_t Version45 = 45;
// MS-DOS date of 1980-01-01, time 00:00: the same bytes for the same list.
constexpr std::uint16_t DosDate = (1 << 5) | 1;

// Zip numbers go low byte first whatever the host's own order: 0x04034b50 is written as 50 4b 03
// 04.
void le16(std::string& out, std::uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}
void le64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}
std::uint32_t field32(std::uint64_t v) { return v >= Max32 ? Max32 : std::uint32_t(v); }

} // namespace

// The ready flag keeps deflateEnd away from a state that deflateInit2 never set up, as when the
// constructor throws.
struct TZipWriter::Stream {
    z_stream z{};
    bool ready = false;
    ~Stream() {
        if (ready) deflateEnd(&z);
    }
};

TZipWriter::TZipWriter(QIODevice& device, QString shownPath)
    : device_(device), shownPath_(std::move(shownPath)), stream_(std::make_unique<Stream>()),
      out_(std::make_unique<char[]>(OutBytes)) {
    // Negative window bits ask for raw deflate data, without zlib's own header and trailer, which
    // a zip entry must not contain.
    if (deflateInit2(&stream_->z, DeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail(QStringLiteral("the compressor could not be set up"));
    stream_->ready = true;
    // Starting from the device's position keeps the offsets usable as seek targets in End, even if
    // the device already holds data.
    written_ = std::uint64_t(device_.pos());
}

// Stream is complete only in this file, so its unique_ptr has to be destroyed here. Destruction
// does not call Finish.
TZipWriter::~TZipWriter() = default;

void TZipWriter::fail(const QString& why) const {
    throw TExportError(QStringLiteral("Cannot write \"%1\": %2").arg(shownPath_, why).toStdString());
}

void TZipWriter::put(const char* data, std::size_t size) {
    if (size == 0) return;
    if (device_.write(data, qint64(size)) != qint64(size)) fail(device_.errorString());
    written_ += size;
}

void TZipWriter::Begin(std::string_view name, bool large) {
    // The offset is taken before the header goes out, so it points at the header's first byte.
    current_ = Entry{std::string(name), written_, 0, 0, 0, large};
    open_ = true;
    if (deflateReset(&stream_->z) != Z_OK) fail(QStringLiteral("the compressor failed"));
    std::string h;
    le32(h, 0x04034b50);
    le16(h, large ? Version45 : Version20);
    le16(h, 0); // flags
    le16(h, Z_DEFLATED);
    le16(h, 0);
    le16(h, DosDate);
    le32(h, 0); // check sum and sizes: filled in by End
    le32(h, 0);
    le32(h, 0);
    le16(h, std::uint16_t(name.size()));
    // The extra field takes 20 bytes: 4 for its id and length, then two sizes of 8.
    le16(h, large ? 20 : 0);
    h.append(name);
    if (large) {
        le16(h, 0x0001); // zip64 extended information
        le16(h, 16);
        le64(h, 0);
        le64(h, 0);
    }
    put(h);
}

// Feeds the input in parts and empties the output buffer after each zlib call. With finish set,
// the final part also closes the stream.
void TZipWriter::deflate(const char* data, std::size_t size, bool finish) {
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    // zlib counts in 32 bits: a larger piece goes in parts.
    constexpr std::size_t Part = std::size_t(1) << 30;
    for (;;) {
        const std::size_t piece = size < Part ? size : Part;
        z.avail_in = uInt(piece);
        // Only the last part may finish the stream: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        const bool last = finish && piece == size;
        for (;;) {
            z.next_out = reinterpret_cast<Bytef*>(out_.get());
            z.avail_out = uInt(OutBytes);
            const int rc = ::deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) fail(QStringLiteral("the compressor failed"));
            const std::size_t n = OutBytes - z.avail_out;
            put(out_.get(), n);
            current_.compressed += n;
            // A full output buffer may hide more pending output, so without finish the loop ends
            // only when the input is used up and room is left over. The extra call this can cause
            // may return Z_BUF_ERROR, which is harmless here and not treated as a failure.
            if (last ? rc == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
        }
        size -= piece;
        if (size == 0) break;
    }
}

void TZipWriter::Write(const char* data, std::size_t size) {
    if (size == 0) return;
    // libdeflate's check sum: several times zlib's speed.
    current_.crc = std::uint32_t(libdeflate_crc32(current_.crc, data, size));
    current_.size += size;
    deflate(data, size, false);
}

void TZipWriter::End() {
    deflate(nullptr, 0, true);
    open_ = false;
    // Without the zip64 room reserved by Begin there is nowhere to put a larger size.
    if (!current_.large && (current_.size >= Max32 || current_.compressed >= Max32))
        fail(QStringLiteral("the part %1 is too large").arg(QString::fromStdString(current_.name)));
    std::string sums;
    le32(sums, current_.crc);
    le32(sums, field32(current_.compressed));
    le32(sums, field32(current_.size));
    const qint64 end = qint64(written_);
    // The check sum lies 14 bytes into the header, after the signature (4) and five 16-bit fields
    // (10).
    if (!device_.seek(qint64(current_.offset) + 14)) fail(device_.errorString());
    if (device_.write(sums.data(), qint64(sums.size())) != qint64(sums.size())) fail(device_.errorString());
    if (current_.large) {
        std::string sizes;
        // The zip64 field has the uncompressed size first, the reverse of the 32-bit fields above.
        le64(sizes, current_.size);
        le64(sizes, current_.compressed);
        // Skips the 30 fixed bytes, the name and the extra field's id and length.
        if (!device_.seek(qint64(current_.offset) + 30 + qint64(current_.name.size()) + 4))
            fail(device_.errorString());
        if (device_.write(sizes.data(), qint64(sizes.size())) != qint64(sizes.size()))
            fail(device_.errorString());
    }
    // The next header must follow the data, not the patched bytes.
    if (!device_.seek(end)) fail(device_.errorString());
    entries_.push_back(std::move(current_));
}

void TZipWriter::Finish() {
    if (open_) End();
    const std::uint64_t directoryAt = written_;
    std::string d;
    for (const Entry& e : entries_) {
        // Holds just the values whose 32-bit field is saturated, in this fixed order: an offset of
        // 5 GiB with small sizes gives 8 bytes, 12 with id and length.
        std::string extra;
        if (e.size >= Max32) le64(extra, e.size);
        if (e.compressed >= Max32) le64(extra, e.compressed);
        if (e.offset >= Max32) le64(extra, e.offset);
        const bool zip64 = e.large || !extra.empty();
        le32(d, 0x02014b50);
        le16(d, Version45); // made by: MS-DOS attributes, 4.5
        le16(d, zip64 ? Version45 : Version20);
        le16(d, 0);
        le16(d, Z_DEFLATED);
        le16(d, 0);
        le16(d, DosDate);
        le32(d, e.crc);
        le32(d, field32(e.compressed));
        le32(d, field32(e.size));
        le16(d, std::uint16_t(e.name.size()));
        le16(d, std::uint16_t(extra.empty() ? 0 : 4 + extra.size()));
        le16(d, 0); // comment
        le16(d, 0); // disk
        le16(d, 0); // internal attributes
        le32(d, 0); // external attributes
        le32(d, field32(e.offset));
        d += e.name;
        if (!extra.empty()) {
            le16(d, 0x0001);
            le16(d, std::uint16_t(extra.size()));
            d += extra;
        }
    }
    // Measured before the end records are appended to the same string, as they are not part of the
    // directory.
    const std::uint64_t directorySize = d.size();
    if (directoryAt >= Max32 || directorySize >= Max32) {
        const std::uint64_t recordAt = directoryAt + directorySize;
        le32(d, 0x06064b50); // zip64 end of central directory
        // Counts what follows this field: 2 + 2 + 4 + 4 + 4 * 8 bytes.
        le64(d, 44);
        le16(d, Version45);
        le16(d, Version45);
        le32(d, 0);
        le32(d, 0);
        le64(d, entries_.size());
        le64(d, entries_.size());
        le64(d, directorySize);
        le64(d, directoryAt);
        le32(d, 0x07064b50); // its locator
        le32(d, 0);
        le64(d, recordAt);
        le32(d, 1);
    }
    le32(d, 0x06054b50);
    le16(d, 0);
    le16(d, 0);
    le16(d, std::uint16_t(entries_.size()));
    le16(d, std::uint16_t(entries_.size()));
    le32(d, field32(directorySize));
    le32(d, field32(directoryAt));
    le16(d, 0); // comment
    put(d);
}

} // namespace vantorly::reports
