// The base64 codec held to OpenSSL's: both implementations (the portable one
// and AVX2 where the processor has it) on many random lengths, which puts
// every tail and every split between vector steps and portable tail under
// test, and every character outside the alphabet at the places the two
// implementations treat differently.
#include "Base64.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vantorly::wire;

namespace {

std::string opensslEncode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(n));
    return out;
}

// -1 when OpenSSL refuses the text; its output keeps the padding's zero bytes.
int opensslDecode(const std::string& text, std::string& bytes) {
    bytes.assign(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n >= 0) bytes.resize(std::size_t(n));
    return n;
}

struct Codec {
    const char* name;
    char* (*encode)(char*, std::string_view);
    bool (*decode)(std::string_view, std::string&);
};

std::vector<Codec> codecs() {
    std::vector<Codec> c{{"scalar", detail::base64EncodeScalar, detail::base64DecodeScalar}};
    if (detail::base64HasAvx2()) c.push_back({"avx2", detail::base64EncodeAvx2, detail::base64DecodeAvx2});
    return c;
}

std::string encodeWith(const Codec& c, const std::string& bytes) {
    std::string out(base64EncodedSize(bytes.size()), '\0');
    char* end = c.encode(out.data(), bytes);
    EXPECT_EQ(std::size_t(end - out.data()), out.size()) << c.name;
    return out;
}

const std::string Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

TEST(Base64, MatchesOpenSslOnRandomLengths) {
    std::mt19937 random(20261222);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (int i = 0; i < 200; ++i)
        lengths.push_back(std::size_t(random() % 70000));
    lengths.push_back(std::size_t(1) << 20);
    for (std::size_t n : lengths) {
        std::string bytes(n, '\0');
        for (char& b : bytes)
            b = char(random());
        const std::string expected = opensslEncode(bytes);
        for (const Codec& c : codecs()) {
            const std::string text = encodeWith(c, bytes);
            ASSERT_EQ(text, expected) << c.name << " encoding " << n << " bytes";
            std::string back;
            ASSERT_TRUE(c.decode(text, back)) << c.name << " decoding " << n << " bytes";
            ASSERT_TRUE(back == bytes) << c.name << " decoding " << n << " bytes";
        }
        EXPECT_EQ(base64Encode(bytes), expected);
        std::string ours = base64Decode(expected).value_or("<refused>"), theirs;
        ASSERT_GE(opensslDecode(expected, theirs), 0);
        EXPECT_TRUE(theirs.substr(0, ours.size()) == ours) << n;
    }
}

TEST(Base64, RefusesEveryCharacterOutsideTheAlphabet) {
    std::mt19937 random(7);
    std::string bytes(600, '\0');
    for (char& b : bytes)
        b = char(random());
    bytes.resize(599); // a padded final quad
    const std::string valid = base64Encode(bytes);
    ASSERT_EQ(valid.back(), '=');
    // The first character, inside the first and a later vector step, the
    // portable tail, and the padded quad.
    const std::vector<std::size_t> places{
        0, 5, 31, 32, 45, 400, valid.size() - 9, valid.size() - 4, valid.size() - 3};
    for (int ch = 0; ch < 256; ++ch) {
        if (Alphabet.find(char(ch)) != std::string::npos) continue;
        for (std::size_t at : places) {
            std::string text = valid;
            text[at] = char(ch);
            for (const Codec& c : codecs()) {
                std::string out;
                EXPECT_FALSE(c.decode(text, out)) << c.name << ": character " << ch << " at " << at;
            }
            // OpenSSL skips leading blanks and allows '=' ahead of a padded
            // end; anywhere else it refuses as we do.
            if (at != 0 && ch != '=') {
                std::string theirs;
                EXPECT_EQ(opensslDecode(text, theirs), -1) << "character " << ch << " at " << at;
            }
        }
    }
    // A length that is not a multiple of four, and padding inside the text.
    for (const Codec& c : codecs()) {
        std::string out;
        EXPECT_FALSE(c.decode(valid.substr(1), out)) << c.name;
        EXPECT_FALSE(c.decode("QQ==QUJD", out)) << c.name;
        EXPECT_TRUE(c.decode("", out) && out.empty()) << c.name;
    }
}
