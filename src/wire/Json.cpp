/*
 * Writes JSON into a growing string and reads it token by token from a buffer it may alter. The
 * writer keeps its position in pos_ and makes room before it stores anything; long strings are
 * escaped in slices. The reader's next() and peek() both go through lex(), which picks the lexing
 * method from the open brackets in stack_ and the flags needValue_, afterValue_ and done_.
 * consumeKey() is a shortcut that moves the same state without making a token. Strings come back
 * as views into the buffer, unescaped in place, so nothing else may change the buffer while the
 * reader or its views are in use.
 */
#include "Json.h"

#include "BufferPool.h"

#include <algorithm>
#include <cstring>
#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorly::wire {

namespace {
// Bytes that cannot be copied as they are: '"', '\\' and control bytes.
inline bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Offset of the first byte in [p, end) that needs attention: for the reader
// '"', '\\', control bytes and non-ASCII; for the writer (stopAtNonAscii =
// false) non-ASCII bytes pass. Byte by byte: the reference for the vector scan.
inline std::size_t plainRunScalar(const char* p, const char* end, bool stopAtNonAscii) {
    const char* start = p;
    for (; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (needsEscape(c) || (stopAtNonAscii && c >= 0x80)) break;
    }
    return std::size_t(p - start);
}

// The same, 16 bytes at a time where the target has SSE2 (every x86-64 CPU
// has it, so no build flag is needed there); elsewhere the scalar scan.
inline std::size_t plainRun(const char* p, const char* end, bool stopAtNonAscii) {
#if defined(__SSE2__)
    const char* start = p;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // Fewer than 16 remaining bytes go to the scalar scan, so no load reads past end.
    while (end - p >= 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(c, slash));
        // Signed compare: bytes >= 0x80 count as "below 0x20" too.
        __m128i low = _mm_cmplt_epi8(c, space);
        // Only the top bit of each byte reaches the mask: clearing it where
        // the byte's own top bit is set keeps only true control bytes.
        if (!stopAtNonAscii) low = _mm_andnot_si128(c, low);
        // For the writer, 0xC3 compares as below 0x20, but its inverse 0x3C has a clear top bit,
        // so it passes; 0x0A inverts to 0xF5 and stays marked.
        int mask = _mm_movemask_epi8(_mm_or_si128(special, low));
        if (mask) return std::size_t(p - start) + std::size_t(__builtin_ctz(unsigned(mask)));
        p += 16;
    }
    return std::size_t(p - start) + plainRunScalar(p, end, stopAtNonAscii);
#else
    return plainRunScalar(p, end, stopAtNonAscii);
#endif
}
} // namespace

std::size_t detail::plainRunLength(const char* p, const char* end, bool stopAtNonAscii) {
    return plainRun(p, end, stopAtNonAscii);
}
std::size_t detail::plainRunLengthScalar(const char* p, const char* end, bool stopAtNonAscii) {
    return plainRunScalar(p, end, stopAtNonAscii);
}

void JsonWriter::grow(std::size_t n) {
    // Doubling, except for one value larger than the doubled buffer (a
    // document's base64): that gets its size and a little more, so that the
    // few bytes closing the answer do not double a buffer of hundreds of MB.
    const std::size_t need = pos_ + n;
    // Both branches yield at least need. A 1 MiB buffer that needs 100 MiB gets about 101.6 MiB;
    // one that needs 1.5 MiB gets 2 MiB. The floor of 256 only matters when a very small buffer is
    // doubled.
    const std::size_t want = need > out_.size() * 2 ? need + need / 64 + 4096 : out_.size() * 2;
    resizeTo(std::max<std::size_t>(want, 256));
}

// out_.size() is the room, pos_ the part in use. When a pooled buffer replaces out_, only those
// pos_ bytes are copied, and pointers into the old buffer are void.
void JsonWriter::resizeTo(std::size_t bytes) {
    if (bytes < process::PooledBufferMin || bytes <= out_.capacity()) {
        out_.resize(bytes);
        return;
    }
    std::string next = process::TakeBuffer(bytes);
    next.resize(bytes);
    std::memcpy(next.data(), out_.data(), pos_);
    process::GiveBuffer(std::move(out_));
    out_ = std::move(next);
}

namespace {
// Writes the escape of the special byte c at w.
inline char* escapeByte(char* w, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    *w++ = '\\';
    switch (c) {
    case '"':
        *w++ = '"';
        break;
    case '\\':
        *w++ = '\\';
        break;
    case '\b':
        *w++ = 'b';
        break;
    case '\f':
        *w++ = 'f';
        break;
    case '\n':
        *w++ = 'n';
        break;
    case '\r':
        *w++ = 'r';
        break;
    case '\t':
        *w++ = 't';
        break;
    default:
        *w++ = 'u';
        *w++ = '0';
        *w++ = '0';
        *w++ = hex[c >> 4];
        *w++ = hex[c & 15];
    }
    return w;
}
} // namespace

// w needs room for six bytes per byte of text and must not overlap it. Bytes from 0x80 up are
// copied without a UTF-8 check.
char* JsonWriter::escapeTo(char* w, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
#if defined(__SSE2__)
    // Copy and scan in one go, 16 bytes at a time: each block is stored
    // whole (the room of 6 bytes per input byte covers it) and the output
    // position moves only past the plain bytes before the first special one.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), c);
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(c, slash));
        __m128i low = _mm_andnot_si128(c, _mm_cmplt_epi8(c, space)); // control bytes, not >= 0x80
        int mask = _mm_movemask_epi8(_mm_or_si128(special, low));
        if (!mask) {
            p += 16;
            w += 16;
            continue;
        }
        const unsigned n = unsigned(__builtin_ctz(unsigned(mask)));
        // Bytes stored beyond the special one are overwritten by its escape and what follows. The
        // next block starts just after it: with a quote as third byte, the input moves by 3 and
        // the output by 4.
        p += n;
        w = escapeByte(w + n, static_cast<unsigned char>(*p++));
    }
#endif
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (needsEscape(c))
            w = escapeByte(w, c);
        else
            *w++ = char(c);
    }
    return w;
}

void JsonWriter::appendEscaped(std::string_view text) {
    // Escaping works byte by byte, so long texts (documents in base64) go in
    // slices without reserving six times their size at once.
    constexpr std::size_t Slice = 64 * 1024;
    // At most 384 KiB are reserved at a time. A slice may cut a UTF-8 sequence, which does no harm
    // because its bytes are copied unchanged.
    for (std::size_t at = 0; at < text.size(); at += Slice) {
        std::string_view part = text.substr(at, Slice);
        char* w = rawBegin(part.size() * 6);
        rawEnd(escapeTo(w, part));
    }
}

void JsonWriter::key(std::string_view name) {
    string(name);
    ensure(1);
    out_[pos_++] = ':';
    // Set after string(), which passes through separateUnchecked() itself; from here on the next
    // value belongs to this name.
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
    ensure(text.size() + 3);
    separateUnchecked();
    out_[pos_++] = '"';
    appendEscaped(text);
    // Escapes may have used up the room taken at the start, so the closing quote asks again.
    ensure(1);
    out_[pos_++] = '"';
}

void JsonWriter::int64(std::int64_t value) {
    // The longest value, -9223372036854775808, has 20 characters; 24 leaves four bytes for a
    // separator, so to_chars has the room it needs.
    ensure(24);
    separateUnchecked();
    auto res = std::to_chars(out_.data() + pos_, out_.data() + out_.size(), value);
    pos_ = std::size_t(res.ptr - out_.data());
}

std::string_view tokenName(JsonToken t) {
    switch (t) {
    case JsonToken::Null:
        return "null";
    case JsonToken::True:
    case JsonToken::False:
        return "a Boolean";
    case JsonToken::Number:
        return "a number";
    case JsonToken::String:
        return "a string";
    case JsonToken::StartObject:
        return "an object";
    case JsonToken::Key:
        return "a key";
    case JsonToken::EndObject:
        return "the end of an object";
    case JsonToken::StartArray:
        return "an array";
    case JsonToken::EndArray:
        return "the end of an array";
    case JsonToken::End:
        return "the end of the text";
    }
    return "?";
}

// Keeps pointers into buffer, which must therefore outlive the reader and not be resized; it is
// not const because lexString() writes into it.
JsonReader::JsonReader(std::string& buffer, JsonKeys keys)
    : begin_(buffer.data()), p_(buffer.data()), end_(buffer.data() + buffer.size()),
      identifierKeys_(keys == JsonKeys::QuotedOrIdentifier) {}

void JsonReader::fail(std::string_view what) const {
    throw WireError(std::string(what) + " at offset " + std::to_string(offset()));
}

void JsonReader::skipWhiteSpace() {
    if (p_<end_&& static_cast<unsigned char>(*p_)> ' ') return;
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
        ++p_;
}

// Called once a value is whole: with no bracket open the text is complete, otherwise a comma or a
// closing bracket must follow.
void JsonReader::finishValue() {
    if (stack_.empty())
        done_ = true;
    else
        afterValue_ = true;
}

JsonToken JsonReader::closeContainer(char top) {
    ++p_;
    // The pop comes first, since finishValue() looks at the enclosing level: in [[1]] the inner
    // bracket leads to afterValue_, the outer one to done_.
    stack_.pop_back();
    finishValue();
    return top == '{' ? JsonToken::EndObject : JsonToken::EndArray;
}

// The order of the tests matters: done_ comes before the check for the end of the buffer, because
// running out of text is right only then, and needValue_ comes before the bracket tests, because
// after a colon only a value may follow.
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
            // No closing bracket is accepted after a comma, so [1,] and {"a":1,} fail in the
            // methods called here.
            return top == '{' ? lexKey() : lexValue();
        }
        if (*p_ == (top == '{' ? '}' : ']')) return closeContainer(top);
        fail(top == '{' ? "malformed JSON: expected ',' or '}'" : "malformed JSON: expected ',' or ']'");
    }
    // Just after the opening bracket.
    if (*p_ == (top == '{' ? '}' : ']')) return closeContainer(top);
    return top == '{' ? lexKey() : lexValue();
}

namespace {
inline bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }
} // namespace

// Takes the colon along with the name, so a Key token means that its value comes next; needValue_
// carries that to the following lex().
JsonToken JsonReader::lexKey() {
    if (*p_ == '"')
        pendingText_ = lexString();
    else if (identifierKeys_ && isIdentifierStart(*p_))
        pendingText_ = lexIdentifier();
    else
        fail(identifierKeys_ ? "malformed JSON: expected a quoted or identifier key"
                             : "malformed JSON: expected a quoted key");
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
    // Does not look at the byte after the word: truex yields True, and the x fails in the
    // following lex().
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
    case 't':
        return literal("true", JsonToken::True);
    case 'f':
        return literal("false", JsonToken::False);
    case 'n':
        return literal("null", JsonToken::Null);
    default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
            pendingText_ = lexNumber();
            finishValue();
            return JsonToken::Number;
        }
        fail("malformed JSON: invalid value");
    }
}

std::string_view JsonReader::lexIdentifier() {
    char* start = p_;
    while (p_ < end_ && isIdentifierChar(*p_))
        ++p_;
    return std::string_view(start, std::size_t(p_ - start));
}

// Checks the form only and returns the characters as they stand, with no conversion or range
// check. A fraction or exponent needs at least one digit, so 1. and 1e+ fail. A leading 0 ends the
// whole part, so 01 yields 0 and the 1 fails in the following lex().
std::string_view JsonReader::lexNumber() {
    char* start = p_;
    auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (*p_ == '-') ++p_;
    if (!digit()) fail("malformed JSON: invalid number");
    if (*p_ == '0')
        ++p_;
    else
        while (digit())
            ++p_;
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (!digit()) fail("malformed JSON: invalid number");
        while (digit())
            ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (!digit()) fail("malformed JSON: invalid number");
        while (digit())
            ++p_;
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

// U+20AC becomes E2 82 AC. One six-character escape gives at most three bytes and a pair of twelve
// gives four, so lexString() can write in place.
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
    // Narrower limits for the second byte refuse overlong forms (E0, F0), surrogates (ED) and
    // values above U+10FFFF (F4). Stray continuation bytes and the leads C0, C1 and F5 upward give
    // 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c == 0xE0)
        n = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
        n = 3;
    else if (c == 0xED)
        n = 3, hi = 0x9F; // no surrogates
    else if (c >= 0xEE && c <= 0xEF)
        n = 3;
    else if (c == 0xF0)
        n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        n = 4;
    else if (c == 0xF4)
        n = 4, hi = 0x8F;
    else
        return 0;
    // Must come before p[1] is read, as the end of the buffer may cut the sequence off.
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
        p_ += plainRun(p_, end_, true);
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
            case '"':
                *w++ = '"';
                break;
            case '\\':
                *w++ = '\\';
                break;
            case '/':
                *w++ = '/';
                break;
            case 'b':
                *w++ = '\b';
                break;
            case 'f':
                *w++ = '\f';
                break;
            case 'n':
                *w++ = '\n';
                break;
            case 'r':
                *w++ = '\r';
                break;
            case 't':
                *w++ = '\t';
                break;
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
            default:
                fail("malformed JSON: bad escape");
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
            for (std::size_t i = 0; i < n; ++i)
                *w++ = *p_++;
        }
    }
}

// Matches an expected key straight in the buffer and, on success, leaves the state that lexKey()
// would. It works on a copy of p_, so a false return changes nothing and the caller can go on with
// next(). A token held by peek() rules it out, since p_ is already past that token. Names are
// compared byte by byte, so a key spelled with escapes does not match.
bool JsonReader::consumeKey(std::string_view name) {
    if (pending_ || needValue_ || stack_.empty() || stack_.back() != '{') return false;
    char* p = p_;
    auto skip = [&] {
        while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    };
    skip();
    if (afterValue_) {
        if (p >= end_ || *p != ',') return false;
        ++p;
        skip();
    }
    const std::size_t left = std::size_t(end_ - p);
    // Room for the name, two quotes and a colon, which also keeps the reads below inside the
    // buffer. A quoted Bin2 fails for Bin because the closing quote is not right after the name.
    if (left >= name.size() + 3 && *p == '"') {
        if (p[name.size() + 1] != '"' || std::memcmp(p + 1, name.data(), name.size()) != 0) return false;
        p += name.size() + 2;
    } else if (identifierKeys_ && left >= name.size() && std::memcmp(p, name.data(), name.size()) == 0) {
        // A longer bare key ("Bin2" for "Bin") fails the colon check below.
        p += name.size();
    } else {
        return false;
    }
    skip();
    if (p >= end_ || *p != ':') return false;
    p_ = p + 1;
    afterValue_ = false;
    needValue_ = true;
    // This view is of the caller's name, not of the buffer, so name must live as long as the text
    // is used.
    text_ = name;
    return true;
}

// Lexes at most one token ahead, so repeated calls give the same token. Its text waits in
// pendingText_ until next() publishes it.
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

// Must start where a value is due. A scalar ends the loop at once; {"a":[1]} runs through depths
// 1, 1, 2, 2, 1, 0. Strings inside are still checked and unescaped, so malformed content throws
// here as well.
void JsonReader::skipValue() {
    int depth = 0;
    do {
        switch (next()) {
        case JsonToken::StartObject:
        case JsonToken::StartArray:
            ++depth;
            break;
        case JsonToken::EndObject:
        case JsonToken::EndArray:
            --depth;
            break;
        case JsonToken::End:
            fail("truncated JSON");
        default:
            break;
        }
    } while (depth > 0);
}

void JsonReader::expectEnd(std::string_view context) {
    // Stray bytes after a finished value already throw in lex(); this test catches a value not yet
    // read or a container still open.
    if (peek() != JsonToken::End) fail(std::string(context) + ": unexpected data after the value");
    next();
}

} // namespace vantorly::wire
