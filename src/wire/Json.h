#pragma once
// JSON in the framework's form: a writer that produces exactly its bytes and a
// pull reader over a mutable buffer (parsed in place, numbers kept as text so
// 64-bit integers and money stay exact, UTF-8 validated).
#include "WireError.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vantorly::wire {

// Where a long answer's bytes go while it is still being written (the HTTP
// front's connection): the writer hands its buffer over at the end of a
// record once it holds flushBytes, and goes on from an empty buffer.
class JsonSink {
public:
    virtual void write(std::string_view bytes) = 0;

protected:
    ~JsonSink() = default;
};

// Writes compact JSON exactly as the framework does: raw UTF-8, the escapes
// \" \\ \b \f \n \r \t, other control bytes as \u00XX (upper-case hex), '/'
// left alone. Commas are placed by the writer.
class JsonWriter {
public:
    void reserve(std::size_t bytes) {
        if (bytes > out_.size()) resizeTo(bytes);
    }
    // From now on the bytes written go to sink in pieces of about
    // flushBytes, at the end of records (recordDone); take() gives the rest.
    void streamTo(JsonSink* sink, std::size_t flushBytes) {
        sink_ = sink;
        flushBytes_ = flushBytes;
    }
    bool streaming() const { return sink_ != nullptr; }
    std::size_t flushBytes() const { return flushBytes_; }
    // The end of a record of a list: the place where a streaming writer hands
    // its bytes on.
    void recordDone() {
        if (sink_ && pos_ >= flushBytes_) flush();
    }
    void startObject() { open('{'); }
    void endObject() { close('}'); }
    void startArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    // A key known to be a plain identifier (record field names): no escaping needed.
    void identifierKey(std::string_view name) {
        ensure(name.size() + 4);
        separateUnchecked();
        char* p = out_.data() + pos_;
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '"';
        *p++ = ':';
        pos_ = std::size_t(p - out_.data());
        afterKey_ = true;
    }
    void string(std::string_view text);
    void null() { raw("null"); }
    void boolean(bool value) { raw(value ? std::string_view("true") : std::string_view("false")); }
    void int64(std::int64_t value);
    // A value written as it stands (numbers in our own format, raw JSON).
    void raw(std::string_view json) {
        ensure(json.size() + 1);
        separateUnchecked();
        std::memcpy(out_.data() + pos_, json.data(), json.size());
        pos_ += json.size();
    }

    // Direct writing for hot paths: beginValue() places the separator,
    // rawBegin(n) hands out room for n bytes, rawEnd(p) takes what was written.
    void beginValue() {
        ensure(1);
        separateUnchecked();
    }
    char* rawBegin(std::size_t n) {
        ensure(n);
        return out_.data() + pos_;
    }
    void rawEnd(char* p) { pos_ = std::size_t(p - out_.data()); }
    // Escaped text without quotes at w, which has room for 6 bytes per input byte.
    static char* escapeTo(char* w, std::string_view text);

    std::string_view view() const { return std::string_view(out_.data(), pos_); }
    std::string take() {
        out_.resize(pos_);
        std::string s = std::move(out_);
        out_.clear();
        pos_ = 0;
        depth_ = 0;
        needComma_ = 0;
        afterKey_ = false;
        return s;
    }

private:
    // Room for n more bytes; the buffer grows by doubling (with slack after a
    // large value) and is cut to size by take().
    void ensure(std::size_t n) {
        if (pos_ + n > out_.size()) grow(n);
    }
    void grow(std::size_t n);
    // A large buffer comes from the pool of warm buffers (process/BufferPool.h).
    void resizeTo(std::size_t bytes);
    // Needs one byte of room.
    void separateUnchecked() {
        if (afterKey_)
            afterKey_ = false;
        else if (needComma_ & 1)
            out_[pos_++] = ',';
        needComma_ |= 1;
    }
    void open(char c) {
        ensure(2);
        separateUnchecked();
        out_[pos_++] = c;
        if (++depth_ > 63) throw WireError("JSON nested too deeply to write");
        needComma_ <<= 1;
    }
    void close(char c) {
        ensure(1);
        out_[pos_++] = c;
        --depth_;
        needComma_ >>= 1;
    }
    void appendEscaped(std::string_view text);
    void flush() {
        sink_->write(std::string_view(out_.data(), pos_));
        pos_ = 0;
    }

    JsonSink* sink_ = nullptr;
    std::size_t flushBytes_ = 0;
    std::string out_; // sized ahead; bytes beyond pos_ are scratch
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::uint64_t needComma_ = 0; // bit 0: the current container already holds a value
    bool afterKey_ = false;
};

enum class JsonToken : std::uint8_t {
    Null,
    True,
    False,
    Number,
    String,
    StartObject,
    Key,
    EndObject,
    StartArray,
    EndArray,
    End
};
std::string_view tokenName(JsonToken t);

// Which object keys a reader takes. A framework server writes its extended
// JSON for callers it takes for framework clients, and now and then to ours
// as well: keys that are identifiers come bare, {RowID:1,Bin:"A-01"};
// nothing else differs.
enum class JsonKeys : std::uint8_t {
    Quoted,            // RFC 8259: every key is a string
    QuotedOrIdentifier // also [A-Za-z_][A-Za-z0-9_]* without quotes
};

// A pull reader: one token per next(). Strict JSON (RFC 8259): UTF-8 is
// validated, raw control characters in strings are refused; only the keys
// may be relaxed, by JsonKeys. Debian's RapidJSON release has no pull
// interface, so this small lexer is our own.
class JsonReader {
public:
    // The buffer is unescaped in place and must outlive the reader and every
    // text() it hands out.
    explicit JsonReader(std::string& buffer, JsonKeys keys = JsonKeys::Quoted);

    JsonToken peek();
    JsonToken next();
    // Text of the last token taken by next(): number text, string or key.
    std::string_view text() const { return text_; }
    std::size_t offset() const { return std::size_t(p_ - begin_); }
    std::size_t size() const { return std::size_t(end_ - begin_); }

    // Fast path for objects whose keys usually come in a known order: when the
    // next key is exactly `name`, consumes it (with its comma and colon) and
    // returns true; otherwise changes nothing.
    bool consumeKey(std::string_view name);

    // Fast paths for a value right after consumeKey(): when the value is a
    // string (a number), takes it and returns true; otherwise changes nothing.
    bool takeString(std::string_view& text) {
        if (!needValue_ || p_ >= end_ || *p_ != '"') return false;
        needValue_ = false;
        text_ = text = lexString();
        afterValue_ = true;
        return true;
    }
    bool takeNumber(std::string_view& text) {
        if (!needValue_ || p_ >= end_ || !(*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))) return false;
        needValue_ = false;
        text_ = text = lexNumber();
        afterValue_ = true;
        return true;
    }

    // Consumes the token and throws unless it is `expected`.
    void expect(JsonToken expected, std::string_view context);
    // Skips one whole value (scalar, object or array).
    void skipValue();
    // Requires that nothing but white space follows the document.
    void expectEnd(std::string_view context);

    [[noreturn]] void fail(std::string_view what) const;

private:
    JsonToken lex();
    JsonToken lexValue();
    JsonToken lexKey();
    JsonToken closeContainer(char top);
    void finishValue();
    std::string_view lexString();
    std::string_view lexIdentifier();
    std::string_view lexNumber();
    void skipWhiteSpace();

    char* begin_;
    char* p_;
    char* end_;
    std::string stack_; // '{' and '[' of the open containers
    bool afterValue_ = false;
    bool needValue_ = false;
    bool done_ = false;
    bool identifierKeys_ = false;

    bool pending_ = false;
    JsonToken pendingToken_ = JsonToken::End;
    std::string_view pendingText_;
    std::string_view text_;
};

namespace detail {
// Length of the leading run of [p, end) that a string copies as it stands:
// no '"', '\\' or control byte, and with stopAtNonAscii no byte >= 0x80.
// plainRunLength is the scan the reader and writer use (vector code where the
// target has it); plainRunLengthScalar goes byte by byte and must agree.
std::size_t plainRunLength(const char* p, const char* end, bool stopAtNonAscii);
std::size_t plainRunLengthScalar(const char* p, const char* end, bool stopAtNonAscii);
} // namespace detail

} // namespace vantorly::wire
