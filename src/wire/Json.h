#pragma once
// JSON in the framework's form: a writer that produces exactly its bytes and a
// pull reader over a mutable buffer (parsed in place, numbers kept as text so
// 64-bit integers and money stay exact, UTF-8 validated).
#include "WireError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantorly::wire {

class JsonWriter {
public:
    JsonWriter();
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void reserve(std::size_t bytes);
    void startObject();
    void endObject();
    void startArray();
    void endArray();
    void key(std::string_view name);
    void string(std::string_view text);
    void null();
    void boolean(bool value);
    void int64(std::int64_t value);
    // A value written as it stands (numbers in our own format, raw JSON).
    void raw(std::string_view json);

    std::string_view view() const;
    std::string take();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

enum class JsonToken : std::uint8_t {
    Null, True, False, Number, String, StartObject, Key, EndObject, StartArray, EndArray, End
};
std::string_view tokenName(JsonToken t);

// A pull reader: one token per next(). Strict JSON (RFC 8259): UTF-8 is
// validated, raw control characters in strings are refused. Debian's RapidJSON
// release has no pull interface, so this small lexer is our own.
class JsonReader {
public:
    // The buffer is unescaped in place and must outlive the reader and every
    // text() it hands out.
    explicit JsonReader(std::string& buffer);

    JsonToken peek();
    JsonToken next();
    // Text of the last token taken by next(): number text, string or key.
    std::string_view text() const { return text_; }
    std::size_t offset() const { return std::size_t(p_ - begin_); }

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
    std::string_view lexNumber();
    void skipWhiteSpace();

    char* begin_;
    char* p_;
    char* end_;
    std::string stack_; // '{' and '[' of the open containers
    bool afterValue_ = false;
    bool needValue_ = false;
    bool done_ = false;

    bool pending_ = false;
    JsonToken pendingToken_ = JsonToken::End;
    std::string_view pendingText_;
    std::string_view text_;
};

} // namespace vantorly::wire
