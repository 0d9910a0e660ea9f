#include "Json.h"

#include <rapidjson/writer.h>

namespace vantorly::wire {

namespace {
// Output stream appending to a std::string, so the result needs no copy.
struct StringOut {
    using Ch = char;
    std::string* s;
    void Put(char c) { s->push_back(c); }
    void Flush() {}
};
} // namespace

struct JsonWriter::Impl {
    std::string out;
    StringOut stream{&out};
    rapidjson::Writer<StringOut> writer{stream};
};

JsonWriter::JsonWriter() : d(std::make_unique<Impl>()) {}
JsonWriter::~JsonWriter() = default;
void JsonWriter::reserve(std::size_t bytes) { d->out.reserve(bytes); }
void JsonWriter::startObject() { d->writer.StartObject(); }
void JsonWriter::endObject() { d->writer.EndObject(); }
void JsonWriter::startArray() { d->writer.StartArray(); }
void JsonWriter::endArray() { d->writer.EndArray(); }
void JsonWriter::key(std::string_view name) {
    d->writer.Key(name.data(), rapidjson::SizeType(name.size()));
}
void JsonWriter::string(std::string_view text) {
    if (text.size() > 0xFFFFFFFFu) throw WireError("text too long to encode");
    d->writer.String(text.data(), rapidjson::SizeType(text.size()));
}
void JsonWriter::null() { d->writer.Null(); }
void JsonWriter::boolean(bool value) { d->writer.Bool(value); }
void JsonWriter::int64(std::int64_t value) { d->writer.Int64(value); }
void JsonWriter::raw(std::string_view json) {
    d->writer.RawValue(json.data(), json.size(), rapidjson::kNumberType);
}
std::string_view JsonWriter::view() const { return d->out; }
std::string JsonWriter::take() {
    std::string s = std::move(d->out);
    d = std::make_unique<Impl>();
    return s;
}

std::string_view tokenName(JsonToken t) {
    switch (t) {
    case JsonToken::Null: return "null";
    case JsonToken::True:
    case JsonToken::False: return "a Boolean";
    case JsonToken::Number: return "a number";
    case JsonToken::String: return "a string";
    case JsonToken::StartObject: return "an object";
    case JsonToken::Key: return "a key";
    case JsonToken::EndObject: return "the end of an object";
    case JsonToken::StartArray: return "an array";
    case JsonToken::EndArray: return "the end of an array";
    case JsonToken::End: return "the end of the text";
    }
    return "?";
}

JsonReader::JsonReader(std::string& buffer)
    : begin_(buffer.data()), p_(buffer.data()), end_(buffer.data() + buffer.size()) {}

void JsonReader::fail(std::string_view what) const {
    throw WireError(std::string(what) + " at offset " + std::to_string(offset()));
}

void JsonReader::skipWhiteSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

void JsonReader::finishValue() {
    if (stack_.empty()) done_ = true;
    else afterValue_ = true;
}

JsonToken JsonReader::closeContainer(char top) {
    ++p_;
    stack_.pop_back();
    finishValue();
    return top == '{' ? JsonToken::EndObject : JsonToken::EndArray;
}

JsonToken JsonReader::lex() {
    pendingText_ = {};
    skipWhiteSpace();
    if (done_) {
        if (p_ < end_) fail("malformed JSON: unexpected data after the value");
        text_ = {};
        return JsonToken::End;
    }
    if (p_ >= end_) fail(begin_ == end_ ? "malformed JSON: empty text" : "truncated JSON");
    if (stack_.empty() || needValue_) return lexValue();
    char top = stack_.back();
    if (afterValue_) {
        if (*p_ == ',') {
            ++p_;
            afterValue_ = false;
            skipWhiteSpace();
            if (p_ >= end_) fail("truncated JSON");
            return top == '{' ? lexKey() : lexValue();
        }
        if (*p_ == (top == '{' ? '}' : ']')) return closeContainer(top);
        fail(top == '{' ? "malformed JSON: expected ',' or '}'" : "malformed JSON: expected ',' or ']'");
    }
    // Just after the opening bracket.
    if (*p_ == (top == '{' ? '}' : ']')) return closeContainer(top);
    return top == '{' ? lexKey() : lexValue();
}

JsonToken JsonReader::lexKey() {
    if (*p_ != '"') fail("malformed JSON: expected a quoted key");
    pendingText_ = lexString();
    skipWhiteSpace();
    if (p_ >= end_) fail("truncated JSON");
    if (*p_ != ':') fail("malformed JSON: expected ':'");
    ++p_;
    needValue_ = true;
    return JsonToken::Key;
}

JsonToken JsonReader::lexValue() {
    needValue_ = false;
    pendingText_ = {};
    auto literal = [&](std::string_view word, JsonToken t) {
        if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            fail("malformed JSON: invalid value");
        p_ += word.size();
        finishValue();
        return t;
    };
    switch (*p_) {
    case '{':
    case '[':
        if (stack_.size() >= 512) fail("JSON nested too deeply");
        stack_.push_back(*p_);
        ++p_;
        afterValue_ = false;
        return stack_.back() == '{' ? JsonToken::StartObject : JsonToken::StartArray;
    case '"':
        pendingText_ = lexString();
        finishValue();
        return JsonToken::String;
    case 't': return literal("true", JsonToken::True);
    case 'f': return literal("false", JsonToken::False);
    case 'n': return literal("null", JsonToken::Null);
    default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
            pendingText_ = lexNumber();
            finishValue();
            return JsonToken::Number;
        }
        fail("malformed JSON: invalid value");
    }
}

std::string_view JsonReader::lexNumber() {
    char* start = p_;
    auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (*p_ == '-') ++p_;
    if (!digit()) fail("malformed JSON: invalid number");
    if (*p_ == '0') ++p_;
    else
        while (digit()) ++p_;
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (!digit()) fail("malformed JSON: invalid number");
        while (digit()) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (!digit()) fail("malformed JSON: invalid number");
        while (digit()) ++p_;
    }
    return std::string_view(start, std::size_t(p_ - start));
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char* putUtf8(char* w, unsigned cp) {
    if (cp < 0x80) {
        *w++ = char(cp);
    } else if (cp < 0x800) {
        *w++ = char(0xC0 | (cp >> 6));
        *w++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *w++ = char(0xE0 | (cp >> 12));
        *w++ = char(0x80 | ((cp >> 6) & 0x3F));
        *w++ = char(0x80 | (cp & 0x3F));
    } else {
        *w++ = char(0xF0 | (cp >> 18));
        *w++ = char(0x80 | ((cp >> 12) & 0x3F));
        *w++ = char(0x80 | ((cp >> 6) & 0x3F));
        *w++ = char(0x80 | (cp & 0x3F));
    }
    return w;
}

// Length of the valid UTF-8 sequence at p (lead byte >= 0x80), or 0.
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    unsigned char c = p[0];
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) n = 3;
    else if (c == 0xED) n = 3, hi = 0x9F; // no surrogates
    else if (c >= 0xEE && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    if (std::size_t(end - p) < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}
} // namespace

std::string_view JsonReader::lexString() {
    ++p_; // opening quote
    char* start = p_;
    // Fast path: plain text needs no copy.
    for (;;) {
        if (p_ >= end_) fail("truncated JSON: unterminated string");
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            std::string_view s(start, std::size_t(p_ - start));
            ++p_;
            return s;
        }
        if (c == '\\') break;
        if (c < 0x20) fail("malformed JSON: control character in a string");
        if (c < 0x80) {
            ++p_;
        } else {
            std::size_t n = utf8SequenceLength(reinterpret_cast<unsigned char*>(p_),
                                               reinterpret_cast<unsigned char*>(end_));
            if (!n) fail("invalid UTF-8 in a string");
            p_ += n;
        }
    }
    // Slow path: unescape in place behind the read position.
    char* w = p_;
    for (;;) {
        if (p_ >= end_) fail("truncated JSON: unterminated string");
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return std::string_view(start, std::size_t(w - start));
        }
        if (c == '\\') {
            if (end_ - p_ < 2) fail("truncated JSON: unterminated string");
            char e = p_[1];
            p_ += 2;
            switch (e) {
            case '"': *w++ = '"'; break;
            case '\\': *w++ = '\\'; break;
            case '/': *w++ = '/'; break;
            case 'b': *w++ = '\b'; break;
            case 'f': *w++ = '\f'; break;
            case 'n': *w++ = '\n'; break;
            case 'r': *w++ = '\r'; break;
            case 't': *w++ = '\t'; break;
            case 'u': {
                auto hex4 = [&]() -> unsigned {
                    if (end_ - p_ < 4) fail("truncated JSON: bad \\u escape");
                    int v = 0;
                    for (int i = 0; i < 4; ++i) {
                        int h = hexValue(p_[i]);
                        if (h < 0) fail("malformed JSON: bad \\u escape");
                        v = v * 16 + h;
                    }
                    p_ += 4;
                    return unsigned(v);
                };
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        fail("malformed JSON: lone surrogate in \\u escape");
                    p_ += 2;
                    unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("malformed JSON: bad surrogate pair");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    fail("malformed JSON: lone surrogate in \\u escape");
                }
                w = putUtf8(w, cp);
                break;
            }
            default: fail("malformed JSON: bad escape");
            }
            continue;
        }
        if (c < 0x20) fail("malformed JSON: control character in a string");
        if (c < 0x80) {
            *w++ = *p_++;
        } else {
            std::size_t n = utf8SequenceLength(reinterpret_cast<unsigned char*>(p_),
                                               reinterpret_cast<unsigned char*>(end_));
            if (!n) fail("invalid UTF-8 in a string");
            for (std::size_t i = 0; i < n; ++i) *w++ = *p_++;
        }
    }
}

JsonToken JsonReader::peek() {
    if (!pending_) {
        pendingToken_ = lex();
        pending_ = true;
    }
    return pendingToken_;
}

JsonToken JsonReader::next() {
    JsonToken t = pending_ ? pendingToken_ : lex();
    pending_ = false;
    text_ = pendingText_;
    return t;
}

void JsonReader::expect(JsonToken expected, std::string_view context) {
    JsonToken t = next();
    if (t != expected) {
        fail(std::string(context) + ": expected " + std::string(tokenName(expected)) + ", found " +
             std::string(tokenName(t)));
    }
}

void JsonReader::skipValue() {
    int depth = 0;
    do {
        switch (next()) {
        case JsonToken::StartObject:
        case JsonToken::StartArray: ++depth; break;
        case JsonToken::EndObject:
        case JsonToken::EndArray: --depth; break;
        case JsonToken::End: fail("truncated JSON");
        default: break;
        }
    } while (depth > 0);
}

void JsonReader::expectEnd(std::string_view context) {
    if (peek() != JsonToken::End) fail(std::string(context) + ": unexpected data after the value");
    next();
}

} // namespace vantorly::wire
