// The folding and the word search of "Search All Fields", below the lists.
#include "uSearchText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantorly;

namespace {

TEST(SearchText, Folding) {
    struct Case {
        const char* text;
        const char* folded;
        const char* why;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // without the split, the "e" after \x9F would become part of the escape.
    const Case cases[] = {
        {"M\xC3\xBCller", "muller", "u with diaeresis loses its mark"},
        {"\xC3\x89VORA", "evora", "upper-case E acute: lower case and no accent"},
        {"Fran\xC3\xA7ois", "francois", "c cedilla"},
        {"Stra\xC3\x9F" "e", "strasse", "sharp s has no decomposition"},
        {"S\xC3\xB8rensen", "sorensen", "o with stroke has no decomposition"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodz", "L with stroke, o acute, z acute"},
        {"\xEF\xAC\x81" "x", "fix", "the fi ligature is two letters"},
        {"e\xCC\x81t\xC3\xA9", "ete", "a combining accent and a precomposed one fold alike"},
        {"Line\r\nTwo\tX", "line  two x", "line breaks and tabs are blanks"},
        {"A\x1F" "B", "a b", "the field end never appears in a folded text"},
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", "Cyrillic: lower case"},
        {"\xF0\x9F\x94\xA7 Fix", "\xF0\x9F\x94\xA7 fix", "a character beyond the BMP stays whole"},
        {"ab\xFF" "c", "ab\xEF\xBF\xBD" "c", "invalid UTF-8 becomes U+FFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Folded(c.text), c.folded) << c.why;
}

// The filter's words are folded as the records are, so a capital U with diaeresis in the filter
// finds "muller". Leading, trailing and repeated blanks give no empty words.
TEST(SearchText, WordsOfTheFilter) {
    EXPECT_EQ(SearchWords("  M\xC3\x9CLLER   fan "), (std::vector<std::string>{"muller", "fan"}));
    EXPECT_EQ(SearchWords("a\xC2\xA0" "b"), (std::vector<std::string>{"a", "b"})) << "no-break space";
    EXPECT_TRUE(SearchWords(" \t ").empty());
}

// Record 0: "Anna" | "Muller" | "SN-100"; record 1: "annamuller" | "x";
// record 2: nothing.
TFoldedRows rows() {
    TFoldedRows r;
    r.BeginRecord();
    r.AddField("Anna");
    r.AddField("M\xC3\xBCller");
    r.AddField("SN-100");
    r.BeginRecord();
    r.AddField("annamuller");
    r.AddField("x");
    // A record begun without any field still counts, which makes the count 3 and keeps a place for
    // it in the match results.
    r.BeginRecord();
    r.Finish();
    return r;
}

TEST(SearchText, MatchWordByWord) {
    const TFoldedRows r = rows();
    ASSERT_EQ(r.Count(), 3u);
    struct Case {
        std::vector<std::string> words;
        std::vector<char> matched;
        const char* why;
    };
    // Each expected list holds one flag per record, in record order. The words "annam" and
    // "100annamuller" would match record 0, or run from it into record 1, if the texts were simply
    // joined; "annam" still matches record 1, where it lies inside one field.
    const Case cases[] = {
        {{}, {1, 1, 1}, "no words: every record"},
        {{"muller"}, {1, 1, 0}, "in one field of each"},
        {{"anna", "muller"}, {1, 1, 0}, "two words, in two fields or in one"},
        {{"muller", "anna"}, {1, 1, 0}, "in any order"},
        {{"sn-100", "anna"}, {1, 0, 0}, "the second word narrows"},
        {{"namu"}, {0, 1, 0}, "within one field"},
        {{"annam"}, {0, 1, 0}, "never across the end of a field"},
        {{"100annamuller"}, {0, 0, 0}, "never across the end of a record"},
        {{"x", "zzz"}, {0, 0, 0}, "every word must be found"},
    };
    for (const Case& c : cases) {
        std::vector<char> matched;
        r.Match(c.words, matched);
        EXPECT_EQ(matched, c.matched) << c.why;
    }
}

// A text large enough to be searched in slices side by side gives what one
// record after the other gives, at the cuts between slices too.
TEST(SearchText, SlicedMatchAgreesRecordByRecord) {
    TFoldedRows r;
    std::size_t i = 0;
    // Filling goes by size, not by a number of records, so the text spans several slices whatever
    // SliceBytes is.
    while (r.Bytes() < 3 * TFoldedRows::SliceBytes) {
        r.BeginRecord();
        r.AddField("Rec" + std::to_string(i));
        r.AddField("w" + std::to_string(i % 7) + " filler filler filler filler filler filler filler");
        // From here on a record's index runs ahead of its number: after Rec999 at index 999 comes
        // an empty record at 1000, and Rec1000 lands at 1001. The checks below therefore go by
        // index and Count(), not by i.
        if (i % 1000 == 999) r.BeginRecord(); // an empty record now and then
        i += 1;
    }
    r.Finish();
    // The words cover sparse hits (w3 is in one named record of seven), the last named record (i -
    // 1), no hit at all, and a second word that narrows the first one's hits, down to nothing for
    // "zzz".
    const std::vector<std::vector<std::string>> cases = {
        {"w3"}, {"rec1"}, {"w3", "rec1"}, {"rec" + std::to_string(i - 1)}, {"zzz"}, {"rec2", "zzz"}, {"filler", "w0"}};
    for (const auto& words : cases) {
        std::vector<char> matched;
        r.Match(words, matched);
        // An assertion that ends the test, since the loop below reads matched[k] for each record
        // and a shorter list would be read past its end.
        ASSERT_EQ(matched.size(), r.Count());
        // Differences are counted and checked once per word list, so a broken match gives one
        // failure instead of one for each record.
        std::size_t differ = 0;
        for (std::size_t k = 0; k < r.Count(); ++k) {
            // The plain search to compare with: a record matches when each word is found somewhere
            // in its own text.
            bool all = true;
            for (const std::string& w : words)
                all = all && r.Record(k).find(w) != std::string_view::npos;
            differ += std::size_t(all != bool(matched[k]));
        }
        EXPECT_EQ(differ, 0u) << words.front();
    }
}

TEST(SearchText, ClearGivesTheMemoryBack) {
    TFoldedRows r = rows();
    // The yardstick is the capacity of a new object, not zero, as an empty one may already hold
    // some memory.
    const std::size_t none = TFoldedRows().Capacity();
    EXPECT_GT(r.Capacity(), none);
    r.Clear();
    EXPECT_EQ(r.Count(), 0u);
    EXPECT_EQ(r.Capacity(), none);
    // Starts with a stale entry, so the list can only end up empty if Match resets it even when
    // there are no records.
    std::vector<char> matched{1};
    r.Match({"a"}, matched);
    EXPECT_TRUE(matched.empty());
}

} // namespace
