/*
 * Writes gzip members through libdeflate and inflates a gzip body while it arrives. Both writers
 * go through appendMember, which compresses straight into the output string and, for sized
 * members, records the finished length in the header. The reader gathers bytes in pending_ and
 * inflates each sized member whole; at the first member without a size it hands the rest over to
 * zlib and stays there. Both paths inflate into piece_ and pass it to emit, which counts the total
 * and enforces the limit. finish() belongs after the last feed().
 */
#include "Compression.h"

#include "WireError.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace vantorly::wire {

namespace {

constexpr unsigned char FlagExtra = 0x04;
constexpr unsigned char FlagName = 0x08;
constexpr unsigned char FlagComment = 0x10;
constexpr unsigned char FlagHeaderCrc = 0x02;
constexpr std::size_t PlainHeader = 10;
constexpr std::size_t SizedHeader = PlainHeader + 2 + 8; // XLEN, then 'V' 'z' LEN=4 SIZE
constexpr std::size_t Trailer = 8;
// What one sized member may inflate to: ours hold GzipMemberInput bytes; a
// claim far beyond that is not a member of ours.
constexpr std::uint32_t MaxSizedOutput = 16u << 20;

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One compressor per thread at the fast level (the front's workers and the
// I/O threads that run calls each keep theirs).
libdeflate_compressor* compressor() {
    // Each thread owns its compressor until it ends, so callers must neither free the pointer nor
    // hand it to another thread.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(1));
    if (!c) throw std::bad_alloc();
    return c.get();
}
libdeflate_decompressor* decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
    if (!d) throw std::bad_alloc();
    return d.get();
}

void put32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}
std::uint32_t get32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}
std::uint16_t get16(const char* p) { return std::uint16_t(std::uint8_t(p[0]) | (std::uint8_t(p[1]) << 8)); }

// data must not point into out, since the resize can move the buffer. Room is taken for the worst
// case and cut back at the end, so out grows by exactly one member.
void appendMember(std::string& out, std::string_view data, bool sized) {
    libdeflate_compressor* c = compressor();
    const std::size_t start = out.size();
    const std::size_t header = sized ? SizedHeader : PlainHeader;
    const std::size_t bound = libdeflate_deflate_compress_bound(c, data.size());
    out.resize(start + header + bound + Trailer);
    char* h = out.data() + start;
    // ID1 ID2 CM FLG MTIME(4) XFL=4 (fastest) OS=3 (Unix)
    const unsigned char fixed[PlainHeader] = {0x1f, 0x8b, 8, std::uint8_t(sized ? FlagExtra : 0), 0, 0, 0, 0, 4, 3};
    std::memcpy(h, fixed, PlainHeader);
    if (sized) {
        h[10] = 8; // XLEN
        h[11] = 0;
        h[12] = GzipSizeId1;
        h[13] = GzipSizeId2;
        h[14] = 4; // LEN
        h[15] = 0;
    }
    const std::size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), h + header, bound);
    if (n == 0) throw std::bad_alloc(); // cannot happen with the bound's room
    char* t = h + header + n;
    put32(t, libdeflate_crc32(0, data.data(), data.size()));
    put32(t + 4, std::uint32_t(data.size()));
    const std::size_t member = header + n + Trailer;
    // The size is known only now. It goes to offset 16, after the 10 fixed bytes, XLEN and the
    // subfield's four-byte head, and counts header and trailer: 500 compressed bytes give 20 + 500
    // + 8 = 528.
    if (sized) put32(out.data() + start + 16, std::uint32_t(member));
    out.resize(start + member);
}

} // namespace

void appendGzip(std::string& out, std::string_view data) { appendMember(out, data, false); }

void appendGzipMembers(std::string& out, std::string_view data) {
    // Runs once even for empty data, so that the reader still counts a member; 2.5 MiB become
    // members of 1, 1 and 0.5 MiB.
    do {
        const std::size_t n = std::min(data.size(), GzipMemberInput);
        appendMember(out, data.substr(0, n), true);
        data.remove_prefix(n);
    } while (!data.empty());
}

bool worthCompressing(std::string_view data) {
    constexpr std::size_t Sample = 16 << 10;
    if (data.size() <= 3 * Sample) return true; // as cheap to try as to probe
    libdeflate_compressor* c = compressor();
    std::string out(libdeflate_deflate_compress_bound(c, Sample), '\0');
    std::size_t in = 0, compressed = 0;
    for (std::size_t at : {std::size_t(0), data.size() / 2 - Sample / 2, data.size() - Sample}) {
        const std::size_t n = libdeflate_deflate_compress(c, data.data() + at, Sample, out.data(), out.size());
        // 0 means the result did not fit, which counts as no gain.
        compressed += n == 0 ? Sample : n;
        in += Sample;
    }
    // The 70 % rule in whole numbers: of 49152 sampled bytes at most 34406 may remain.
    return compressed * 10 <= in * 7;
}

// ---- reading ------------------------------------------------------------------------------

struct GzipReader::Stream {
    z_stream z{};
    bool midMember = false;
    Stream() {
        // Adding 16 makes zlib expect a gzip header and trailer, so it checks the CRC and the
        // length itself.
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~Stream() { inflateEnd(&z); }
};

GzipReader::GzipReader(Output output, std::uint64_t limit) : output_(std::move(output)), limit_(limit) {}

// Stream is a complete type only here, so the delete cannot move to the header.
GzipReader::~GzipReader() { delete stream_; }

// Counts before handing out, so a piece that crosses the limit never reaches output_. The view is
// into piece_, which the next piece overwrites; the receiver must copy what it keeps.
void GzipReader::emit(std::string_view piece) {
    total_ += piece.size();
    if (total_ > limit_) throw WireError("the compressed answer inflates beyond " + std::to_string(limit_) +
                                         " bytes");
    if (!piece.empty()) output_(piece);
}

void GzipReader::feed(std::string_view bytes) {
    if (stream_) return streamInflate(bytes);
    pending_.append(bytes);
    takeMembers();
}

void GzipReader::takeMembers() {
    std::size_t at = 0;
    for (;;) {
        const std::size_t have = pending_.size() - at;
        if (have < PlainHeader) break;
        const char* h = pending_.data() + at;
        if (std::uint8_t(h[0]) != 0x1f || std::uint8_t(h[1]) != 0x8b || h[2] != 8)
            throw WireError("the compressed answer is not gzip");
        const unsigned char flags = std::uint8_t(h[3]);
        std::uint32_t member = 0;
        std::size_t header = PlainHeader;
        // With the extra field alone, the header's length follows from XLEN; the other optional
        // fields would move the start of the compressed data.
        if ((flags & FlagExtra) && !(flags & (FlagName | FlagComment | FlagHeaderCrc))) {
            if (have < PlainHeader + 2) break;
            const std::size_t xlen = get16(h + 10);
            if (have < PlainHeader + 2 + xlen) break;
            header = PlainHeader + 2 + xlen;
            // Each step is at least 4 bytes, so the walk ends, and the two bounds keep the reads
            // inside the extra field.
            for (std::size_t s = PlainHeader + 2; s + 4 <= header;) {
                const std::size_t len = get16(h + s + 2);
                if (h[s] == GzipSizeId1 && h[s + 1] == GzipSizeId2 && len == 4 && s + 8 <= header)
                    member = get32(h + s + 4);
                s += 4 + len;
            }
        }
        if (member == 0) {
            // Not one of ours: the rest, and all that follows, as a stream.
            stream_ = new Stream;
            std::string rest = pending_.substr(at);
            pending_.clear();
            return streamInflate(rest);
        }
        // The lower bound keeps member - header - Trailer from wrapping; the upper one, 20 MiB,
        // limits how long pending_ waits for a single member.
        if (member < header + Trailer || member > MaxSizedOutput + (MaxSizedOutput >> 2))
            throw WireError("the compressed answer names a member size it cannot have");
        if (have < member) break;
        const std::uint32_t crc = get32(h + member - 8);
        const std::uint32_t size = get32(h + member - 4);
        // Checked before the resize, so a damaged trailer cannot demand up to 4 GiB.
        if (size > MaxSizedOutput) throw WireError("the compressed answer names a member size it cannot have");
        piece_.resize(size);
        std::size_t actual = 0;
        // When the actual length is asked for, libdeflate also reports success on shorter output,
        // hence the comparison with size.
        if (libdeflate_deflate_decompress(decompressor(), h + header, member - header - Trailer, piece_.data(),
                                          size, &actual) != LIBDEFLATE_SUCCESS ||
            actual != size)
            throw WireError("the compressed answer is damaged");
        if (libdeflate_crc32(0, piece_.data(), size) != crc)
            throw WireError("the compressed answer's check sum does not match");
        ++members_;
        at += member;
        emit(std::string_view(piece_.data(), size));
    }
    // One erase for all the members taken; the start of the next one moves to the front.
    pending_.erase(0, at);
}

void GzipReader::streamInflate(std::string_view bytes) {
    Stream& s = *stream_;
    constexpr std::size_t Piece = 256 << 10;
    if (piece_.size() < Piece) piece_.resize(Piece);
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.z.avail_in = uInt(bytes.size());
    while (s.z.avail_in > 0) {
        if (!s.midMember) {
            // inflateReset leaves next_in and avail_in alone, so a concatenated member starts
            // right where the last one ended.
            if (inflateReset(&s.z) != Z_OK) throw WireError("the compressed answer is damaged");
            s.midMember = true;
        }
        s.z.next_out = reinterpret_cast<Bytef*>(piece_.data());
        s.z.avail_out = uInt(Piece);
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw WireError("the compressed answer is damaged");
        const std::size_t produced = Piece - s.z.avail_out;
        if (rc == Z_STREAM_END) {
            s.midMember = false;
            ++members_;
        }
        emit(std::string_view(piece_.data(), produced));
        if (rc == Z_BUF_ERROR && produced == 0) break;
    }
}

void GzipReader::finish() {
    // Without a stream, leftover bytes are an incomplete member; an empty body passes here and
    // fails on the count below.
    if (stream_ ? stream_->midMember : !pending_.empty())
        throw WireError("the compressed answer ends in the middle");
    if (members_ == 0) throw WireError("the compressed answer is empty");
}

} // namespace vantorly::wire
