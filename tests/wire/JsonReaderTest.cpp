#include "Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vantorly::wire;

namespace {
// Reads every token; returns the error text, or "" when the text is valid.
std::string scan(std::string text, JsonKeys keys = JsonKeys::Quoted) {
    try {
        JsonReader r(text, keys);
        while (r.next() != JsonToken::End) {
        }
        return "";
    } catch (const WireError& e) {
        return e.what();
    }
}
} // namespace

TEST(JsonReader, AcceptsStrictJson) {
    const char* valid[] = {
        "[]",
        "{}",
        " [1, -2, 3.5e-3, 0, true, false, null] ",
        R"({"a":{"b":[[],{}]},"c":"d"})",
        R"(["\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t"])",
        "\"plain\"",
        "-0",
        "[1E300]",
        "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]",
    };
    for (const char* t : valid)
        EXPECT_EQ(scan(t), "") << t;
}

TEST(JsonReader, RefusesMalformedOrTruncatedText) {
    const std::pair<std::string, const char*> invalid[] = {
        {"", "empty"},
        {"[1,2", "truncated"},
        {"{\"a\":1", "truncated"},
        {"{\"a\" 1}", "expected ':'"},
        {"{a:1}", "quoted key"},
        {"[1,]", "invalid value"},
        {"[01]", "expected ','"},
        {"[1.]", "invalid number"},
        {"[-]", "invalid number"},
        {"[tru]", "invalid value"},
        {"[\"abc]", "unterminated"},
        {"[\"a\x01\"]", "control character"},
        {"[\"\\x\"]", "bad escape"},
        {"[\"\\u12G4\"]", "bad \\u escape"},
        {"[\"\\ud83d\"]", "lone surrogate"},
        {"[\"\\ude00\"]", "lone surrogate"},
        {"[\"\xC3\"]", "invalid UTF-8"},
        {"[\"\xC0\xAF\"]", "invalid UTF-8"},         // overlong
        {"[\"\xED\xA0\x80\"]", "invalid UTF-8"},     // encoded surrogate
        {"[\"\xF4\x90\x80\x80\"]", "invalid UTF-8"}, // beyond U+10FFFF
        {"[\"\xFF\"]", "invalid UTF-8"},
        {"[1] [2]", "after the value"},
        {std::string("[1]\0", 4), "after the value"},
        {std::string(600, '[') + std::string(600, ']'), "nested too deeply"},
    };
    for (const auto& [text, fragment] : invalid) {
        std::string err = scan(text);
        EXPECT_NE(err.find(fragment), std::string::npos)
            << "text: " << text.substr(0, 40) << " error: " << err;
    }
}

TEST(JsonReader, UnescapesStringsInPlace) {
    std::string text = R"(["a\"b","caf\u00e9 \ud83d\ude00","plain"])";
    JsonReader r(text);
    r.expect(JsonToken::StartArray, "t");
    r.expect(JsonToken::String, "t");
    EXPECT_EQ(r.text(), "a\"b");
    std::string_view first = r.text();
    r.expect(JsonToken::String, "t");
    EXPECT_EQ(r.text(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    r.expect(JsonToken::String, "t");
    EXPECT_EQ(r.text(), "plain");
    EXPECT_EQ(first, "a\"b"); // earlier texts stay valid
    r.expect(JsonToken::EndArray, "t");
    r.expectEnd("t");
}

TEST(JsonReader, PeekDoesNotConsume) {
    std::string text = R"({"k":[1]})";
    JsonReader r(text);
    EXPECT_EQ(r.peek(), JsonToken::StartObject);
    EXPECT_EQ(r.next(), JsonToken::StartObject);
    EXPECT_EQ(r.peek(), JsonToken::Key);
    EXPECT_EQ(r.next(), JsonToken::Key);
    EXPECT_EQ(r.text(), "k");
    r.skipValue();
    EXPECT_EQ(r.next(), JsonToken::EndObject);
    EXPECT_EQ(r.next(), JsonToken::End);
}

// The framework's extended JSON: bare identifier keys, nothing else relaxed.
TEST(JsonReader, ExtendedFlavourTakesBareIdentifierKeysOnly) {
    std::string text = R"({RowID:1, _x9 :[{Bin:"A-01","Notes":null}],IsActive:true})";
    JsonReader r(text, JsonKeys::QuotedOrIdentifier);
    std::vector<std::string> keys;
    for (JsonToken t; (t = r.next()) != JsonToken::End;)
        if (t == JsonToken::Key) keys.emplace_back(r.text());
    EXPECT_EQ(keys, (std::vector<std::string>{"RowID", "_x9", "Bin", "Notes", "IsActive"}));

    const std::pair<const char*, const char*> invalid[] = {
        {"[admin]", "invalid value"}, // a bare word is a key, never a value
        {"{a:admin}", "invalid value"},
        {"{1a:1}", "expected a quoted or identifier key"},
        {"{a-b:1}", "expected ':'"},
        {"{a b:1}", "expected ':'"},
        {"{'a':1}", "expected a quoted or identifier key"},
        {"{a:1,}", "expected a quoted or identifier key"},
        {"{a}", "expected ':'"},
        {"{a", "truncated"},
        {"{a:}", "invalid value"},
        {"{\xC3\xA9:1}", "expected a quoted or identifier key"},
    };
    for (const auto& [t, fragment] : invalid) {
        std::string err = scan(t, JsonKeys::QuotedOrIdentifier);
        EXPECT_NE(err.find(fragment), std::string::npos) << "text: " << t << " error: " << err;
    }
    // The default stays strict.
    EXPECT_NE(scan("{RowID:1}").find("quoted key"), std::string::npos);
}

// The string scan runs 16 bytes at a time where the target allows it and
// byte by byte elsewhere; both must stop at the same byte, or a quote, a
// backslash or a control byte would be copied into the output unescaped (or
// UTF-8 would pass the reader unchecked).
TEST(JsonScan, VectorScanStopsWhereTheScalarScanDoes) {
    using detail::plainRunLength;
    using detail::plainRunLengthScalar;
    // Every byte value at every place of texts up to three blocks long, from
    // an aligned and an unaligned start.
    std::string buffer(64, 'a');
    int mismatches = 0;
    for (bool stopAtNonAscii : {false, true})
        for (std::size_t start : {0, 7})
            for (std::size_t len = 0; len <= 48; ++len)
                for (std::size_t pos = 0; pos < len; ++pos)
                    for (int b = 0; b < 256; ++b) {
                        std::fill(buffer.begin(), buffer.end(), 'a');
                        buffer[start + pos] = char(b);
                        const char* p = buffer.data() + start;
                        std::size_t vector = plainRunLength(p, p + len, stopAtNonAscii);
                        std::size_t scalar = plainRunLengthScalar(p, p + len, stopAtNonAscii);
                        if (vector != scalar && ++mismatches <= 5)
                            ADD_FAILURE() << "byte 0x" << std::hex << b << std::dec << " at " << pos << " of "
                                          << len << " (start " << start << ", non-ASCII "
                                          << (stopAtNonAscii ? "stops" : "passes") << "): vector " << vector
                                          << ", scalar " << scalar;
                    }
    EXPECT_EQ(mismatches, 0);

    struct Case {
        std::string text;
        std::size_t reader, writer; // where each stops
    };
    const std::string block(16, 'x');
    const Case cases[] = {
        {"", 0, 0},
        {block, 16, 16},
        {block + "\"", 16, 16},
        {block.substr(0, 15) + "\\" + block, 15, 15},
        {block + block + "\x1F", 32, 32},
        {block + " ~\x7F" + block, 35, 35},         // space, tilde and DEL are plain
        {block + "\xC3\xA9\xE2\x82\xAC\"", 16, 21}, // UTF-8: the reader checks it, the writer copies it
        {std::string(40, '\x80') + "\t", 0, 40},
        {std::string(40, '\xFF') + "\"", 0, 40},
        {"ab\"cd\\ef" + block, 2, 2}, // the first special byte wins
        {block.substr(0, 3) + "\n" + block + "\"", 3, 3},
        {std::string(1, '\0') + block, 0, 0},
    };
    for (const Case& c : cases) {
        const char* p = c.text.data();
        const char* end = p + c.text.size();
        EXPECT_EQ(plainRunLength(p, end, true), c.reader) << c.text;
        EXPECT_EQ(plainRunLengthScalar(p, end, true), c.reader) << c.text;
        EXPECT_EQ(plainRunLength(p, end, false), c.writer) << c.text;
        EXPECT_EQ(plainRunLengthScalar(p, end, false), c.writer) << c.text;
    }
}
