// Many clients at once: 32 kept-alive connections served together (the
// library's default worker count would leave some of them waiting), writes
// serialised without loss, parallel logins.
#include "ServerFixture.h"

#include <barrier>
#include <set>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;

// Adds nothing to the fixture; the separate type gives these tests a suite name of their own.
class ConcurrencyTest : public ServerTest {};

TEST_P(ConcurrencyTest, ThirtyTwoKeptAliveClientsCreateAndListTogether) {
    constexpr int Clients = 32, Rounds = 15;
    // One set of proxies for each client, so that no two threads share a connection.
    std::vector<std::unique_ptr<Remotes>> remotes;
    for (int i = 0; i < Clients; ++i)
        remotes.push_back(std::make_unique<Remotes>(srv->port()));
    // Every client connects first and holds its connection open while the
    // others connect: with fewer workers than connections this would stall.
    for (auto& r : remotes) {
        TRawUtf8DynArray v;
        ASSERT_TRUE(r->job.ListFaults(v));
    }
    // Holds each thread until all 32 have arrived, so that the creates really overlap instead of
    // running one thread after another.
    std::barrier start(Clients);
    // Sized before the threads start and never resized: each thread appends only to its own inner
    // vector, so no lock is needed.
    std::vector<std::vector<TID>> ids(Clients);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        // The client number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([&, c] {
            start.arrive_and_wait();
            try {
                for (int i = 0; i < Rounds; ++i) {
                    TOrmJob j;
                    j.FaultDescr = "client " + std::to_string(c) + " job " + std::to_string(i);
                    TID id = remotes[std::size_t(c)]->job.CreateJob(j);
                    if (id <= 0) ++failures;
                    ids[std::size_t(c)].push_back(id);
                    TOrmJobObjArray jobs;
                    if (!remotes[std::size_t(c)]->job.ListJobsByStatus(TJobStatusSet::all(), jobs))
                        ++failures;
                }
            } catch (const std::exception&) {
                // An exception leaving a thread function would end the whole test program, so it
                // is counted here and reported after the join.
                ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);

    std::set<TID> distinct;
    for (const auto& v : ids)
        distinct.insert(v.begin(), v.end());
    // 32 clients times 15 rounds make 480 IDs; an ID given out twice would shrink the set.
    EXPECT_EQ(distinct.size(), std::size_t(Clients * Rounds)) << "every create got its own ID";
    TOrmJobObjArray all;
    ASSERT_TRUE(api->job.ListJobsByStatus(TJobStatusSet::all(), all));
    ASSERT_EQ(all.size(), std::size_t(Clients * Rounds)) << "no write was lost";
    std::set<std::string> faults;
    for (const auto& j : all)
        faults.insert(j.FaultDescr);
    // Each text names its client and round, so equal sizes show that no job was stored with
    // another one's text.
    EXPECT_EQ(faults.size(), all.size());
}

TEST_P(ConcurrencyTest, ParallelLoginsAndLineBookings) {
    constexpr int Clients = 32;
    TOrmUser u;
    u.UserName = "tech";
    u.UserPass = digestOf("pw");
    u.IsActive = true;
    ASSERT_GT(api->user.CreateUser(u), 0);
    TOrmStock st;
    // High enough for all bookings: 32 clients take 5 lines of 1 each, which leaves 840.
    st.LevelCurr = 1000;
    TID stock = api->stock.CreateStock(st);
    TOrmJob j;
    TID job = api->job.CreateJob(j);

    std::barrier start(Clients);
    std::atomic<int> logins{0}, booked{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.emplace_back([&] {
            Remotes r(srv->port());
            start.arrive_and_wait();
            TOrmUser data;
            // The name is sent in capitals and must come back in its stored spelling, so the
            // lookup ignores letter case.
            if (r.user.GetUser("TECH", digestOf("pw"), data) && data.UserName == "tech") ++logins;
            for (int i = 0; i < 5; ++i) {
                TOrmJobItem line;
                line.JobID = job;
                line.StockID = stock;
                line.Quantity = 1;
                if (r.jobItem.CreateJobItem(line)) ++booked;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(logins.load(), Clients);
    EXPECT_EQ(booked.load(), Clients * 5);
    TOrmStock after;
    ASSERT_TRUE(api->stock.ReadStock(stock, after));
    // Two bookings that both started from the same old level would lose one subtraction and leave
    // more than 840.
    EXPECT_DOUBLE_EQ(after.LevelCurr, 1000 - Clients * 5) << "no level update lost";
    TOrmJobItemObjArray lines;
    api->jobItem.ListJobItems({job}, lines);
    // All lines belong to one job, so the 160 numbers must differ even though the bookings compete
    // for the next one.
    std::set<std::int64_t> lineNos;
    for (const auto& l : lines)
        lineNos.insert(l.LineNo);
    EXPECT_EQ(lineNos.size(), std::size_t(Clients * 5)) << "line numbers are never handed out twice";
}

VANTORLY_ON_EVERY_ENGINE(ConcurrencyTest);
