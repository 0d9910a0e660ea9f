// The SQLite engine's checkpoints run on its own thread: a write past the
// WAL's mark is copied back into the database file without another write,
// and what was written reads back the same from the WAL and from the file.
#include "ServerFixture.h"
#include "Store.h"

#include <chrono>
#include <thread>

using namespace vantorly;
using namespace vantorly::server;

namespace {

std::uintmax_t sizeOf(const std::filesystem::path& p) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(p, ec);
    return ec ? 0 : n;
}

} // namespace

TEST(SqliteCheckpointTest, WalPastTheMarkReachesTheDatabaseFileOnItsOwn) {
    const auto dir = vantorly::testing::freshTempDir("checkpoint");
    const auto path = dir / "db.sqlite";
    {
        auto engine = openSqliteEngine(path.string(), 64);
        const std::uintmax_t before = sizeOf(path);
        std::string small(100, 's'), large(std::size_t(1) << 20, '\0');
        for (std::size_t i = 0; i < large.size(); ++i)
            large[i] = char(i * 2654435761u >> 13);
        // Below the mark: stays in the WAL.
        engine->write([&](Tx& tx) {
            tx.putContent<TOrmStockDoc>(1, small);
            return true;
        });
        // Past it (256 pages): the engine's thread copies it back; no later write is needed.
        engine->write([&](Tx& tx) {
            tx.putContent<TOrmStockDoc>(2, large);
            return true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sizeOf(path) < before + large.size() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(sizeOf(path), before + large.size()) << "the WAL was not checkpointed";

        std::string back;
        engine->read([&](Tx& tx) {
            EXPECT_TRUE(tx.getContent<TOrmStockDoc>(2, back));
            EXPECT_EQ(back, large);
            EXPECT_TRUE(tx.getContent<TOrmStockDoc>(1, back));
            EXPECT_EQ(back, small);
            EXPECT_FALSE(tx.getContent<TOrmStockDoc>(3, back));
        });
    }
    // Closed (the thread stopped, the rest checkpointed) and opened again.
    {
        auto engine = openSqliteEngine(path.string(), 64);
        std::string back;
        engine->read([&](Tx& tx) { EXPECT_TRUE(tx.getContent<TOrmStockDoc>(2, back)); });
        EXPECT_EQ(back.size(), std::size_t(1) << 20);
    }
    std::filesystem::remove_all(dir);
}
