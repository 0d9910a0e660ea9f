// The list decoder beside the receiving: batches decoded in the order they
// came, whichever thread decodes them; a batch's error reaches the caller
// (at a later batch or at the end) and stops the decoding; a call that fails
// before its end leaves no helper running over the list it filled.
#include "BatchDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using vantorly::services::TBatchDecoder;

namespace {

std::string batch(int i) { return "b" + std::to_string(i); }

} // namespace

TEST(BatchDecoder, DecodesEveryBatchInOrderAndTakesItsBytes) {
    for (int count : {1, 2, 5, 40}) {
        std::vector<std::string> seen;
        {
            TBatchDecoder decoder([&](std::string& b) {
                if (seen.size() % 7 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                seen.push_back(b);
            });
            for (int i = 0; i < count; ++i) {
                std::string b = batch(i);
                decoder.push(b);
                EXPECT_TRUE(i == 0 || b.empty()); // moved to the helper
            }
            decoder.finish();
        }
        ASSERT_EQ(seen.size(), std::size_t(count)) << count;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(seen[std::size_t(i)], batch(i));
    }
}

TEST(BatchDecoder, TheFirstBatchIsDecodedAtOnceOnTheCallersThread) {
    std::thread::id decodedOn;
    TBatchDecoder decoder([&](std::string&) { decodedOn = std::this_thread::get_id(); });
    std::string b = batch(0);
    decoder.push(b);
    EXPECT_EQ(decodedOn, std::this_thread::get_id());
    decoder.finish();
}

TEST(BatchDecoder, AnErrorOfALaterBatchReachesTheCallerAndStopsTheRest) {
    std::vector<std::string> seen;
    TBatchDecoder decoder([&](std::string& b) {
        if (b == batch(2)) throw std::runtime_error("damaged batch");
        seen.push_back(b);
    });
    bool thrown = false;
    try {
        for (int i = 0; i < 50; ++i) {
            std::string b = batch(i);
            decoder.push(b);
        }
        decoder.finish();
    } catch (const std::runtime_error& e) {
        thrown = true;
        EXPECT_STREQ(e.what(), "damaged batch");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(seen, (std::vector<std::string>{batch(0), batch(1)}));
}

TEST(BatchDecoder, AFailedCallEndsTheHelperBeforeTheListGoes) {
    auto list = std::make_unique<std::vector<std::string>>();
    {
        TBatchDecoder decoder([&](std::string& b) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            list->push_back(b);
        });
        for (int i = 0; i < 4; ++i) {
            std::string b = batch(i);
            decoder.push(b);
        }
        // No finish(): the call failed; the decoder goes first.
    }
    const std::size_t decoded = list->size();
    list.reset(); // a helper still running would write into freed memory (ASan)
    EXPECT_GE(decoded, std::size_t(1));
    EXPECT_LE(decoded, std::size_t(4));
}
