#pragma once
// gzip (RFC 1952) of answers, both ways, through libdeflate: whole-buffer
// compression at its fast level, and a reader that inflates a body as its
// bytes arrive.
//
// An answer that is sent while it is still being written (our own client
// asks for that) goes as a series of gzip members, each the compression of
// at most GzipMemberInput bytes. Each member's header carries an extra
// subfield (RFC 1952, 2.3.1.1) with the identifier 'V' 'z' whose four bytes
// are the member's whole size, little-endian: a reader knows where the
// member ends from its first bytes and inflates it in one call once it is
// there. Any gzip reader that reads concatenated members reads the series
// (the subfield is skipped as unknown); one that stops after the first
// member does not, which is why only a client that asks gets it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantorly::wire {

inline constexpr std::size_t GzipMemberInput = std::size_t(1) << 20;
// The pieces an answer written as it goes is sent in (wire::JsonSink): each
// fits one member with room for the record that ends it.
inline constexpr std::size_t StreamPieceBytes = GzipMemberInput - (64 << 10);
inline constexpr char GzipSizeId1 = 'V';
inline constexpr char GzipSizeId2 = 'z';

// One plain gzip member (no extra field) of `data`, appended to out.
void appendGzip(std::string& out, std::string_view data);
// `data` as sized members of at most GzipMemberInput bytes each, appended to out.
void appendGzipMembers(std::string& out, std::string_view data);

// Whether gzip pays for `data`: samples from its start, middle and end must
// compress to at most 70 % together. Content that is compressed already
// (JPEG, PNG, PDF streams, ZIP), even as base64, does not (base64 of
// random bytes comes to about 76 %), JSON lists come to about 10 %.
bool worthCompressing(std::string_view data);

// Inflates a gzip body as its bytes come in, handing out what it inflated
// in pieces of at most a member (sized members) or 256 KiB. Sized members go
// through libdeflate whole; any other gzip (a framework server's single
// member) through zlib's streaming inflate. Throws WireError on a damaged
// body, a check sum that does not match, or more than `limit` bytes of
// output in all.
class GzipReader {
public:
    using Output = std::function<void(std::string_view)>;
    explicit GzipReader(Output output, std::uint64_t limit = std::uint64_t(1) << 36);
    ~GzipReader();
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    void feed(std::string_view bytes);
    // The body is complete: throws when it ended inside a member or held none.
    void finish();
    std::uint64_t inflated() const { return total_; }

private:
    void emit(std::string_view piece);
    // Takes whole members from pending_ while it holds them.
    void takeMembers();
    void streamInflate(std::string_view bytes);

    Output output_;
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    std::string pending_; // bytes of the member not yet whole
    std::string piece_;   // inflated bytes
    std::size_t members_ = 0;
    struct Stream;        // zlib, for members without their size
    Stream* stream_ = nullptr;
};

} // namespace vantorly::wire
