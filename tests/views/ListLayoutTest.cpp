// The layout file form: what is written comes back, and anything that is not
// a layout of this client is refused rather than half applied.
#include "uListLayout.h"

#include <gtest/gtest.h>

using namespace vantorly;

namespace {

// Positions 2, 0, 1 are a shuffled order of three columns, so a mix-up of index and position
// shows. Widths differ and one column is hidden, which lets a text replacement below hit a single
// column.
TListLayout sample() {
    TListLayout l;
    l.headerHeight = 38;
    l.columns = {
        {"ID", 50, 2, true, -1}, {"Status", 70, 0, false, -1}, {"Fault Description", 200, 1, true, -1}};
    return l;
}

TEST(ListLayout, RoundTrip) {
    const TListLayout l = sample();
    const auto back = DecodeListLayout(EncodeListLayout(l));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, l);
}

// A sort picture of 1 goes in and -1 comes back, which is why the sample uses -1 throughout: the
// round trip could not compare equal otherwise.
TEST(ListLayout, SortPictureIsNotStored) {
    TListLayout l = sample();
    l.columns[0].imageIndex = 1;
    const auto back = DecodeListLayout(EncodeListLayout(l));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->columns[0].imageIndex, -1);
}

TEST(ListLayout, RefusesWhatItDidNotWrite) {
    const QByteArray good = EncodeListLayout(sample());
    // Edits a copy of a valid file, so each such case differs from an accepted layout in one
    // respect. The search texts depend on the encoder's exact spacing, such as one blank after the
    // colon.
    auto replaced = [&](const char* from, const char* to) {
        QByteArray b = good;
        return b.replace(from, to);
    };
    // The explicit length of 10 keeps the bytes after the leading zero. Changing position 2 to 0
    // collides with Status, and 9 lies beyond the three columns.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"not JSON", QByteArray("\x00\x01\x02garbage", 10)},
        {"truncated", good.left(good.size() / 2)},
        {"JSON array", QByteArray("[1,2,3]")},
        {"another format", replaced("vantorly-list-layout", "other-layout")},
        {"another version", replaced("\"version\": 1", "\"version\": 2")},
        {"position twice", replaced("\"position\": 2", "\"position\": 0")},
        {"position out of range", replaced("\"position\": 2", "\"position\": 9")},
        {"negative width", replaced("\"width\": 70", "\"width\": -70")},
        {"fractional width", replaced("\"width\": 70", "\"width\": 70.5")},
        {"text not a string", replaced("\"text\": \"ID\"", "\"text\": 5")},
        {"visible not a bool", replaced("\"visible\": false", "\"visible\": 0")},
        {"index out of order", replaced("\"index\": 1", "\"index\": 2")},
    };
    for (const auto& [what, bytes] : cases) {
        // A replacement that finds nothing returns the valid file; this names that cause beside
        // the refusal that then fails.
        if (bytes == good) ADD_FAILURE() << what << ": the case did not change the file";
        EXPECT_FALSE(DecodeListLayout(bytes).has_value()) << what;
    }
}

} // namespace
