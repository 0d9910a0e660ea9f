// gzip of answers and the reading of a list answer as it arrives: what goes
// in comes out, however the bytes are cut on their way; damage and cut-off
// bodies are errors; buffers kept warm stay within their bounds.
#include "BufferPool.h"
#include "Call.h"
#include "Codec.h"
#include "Compression.h"
#include "Records.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace vantorly;
using namespace vantorly::wire;

namespace {

// A list answer of n jobs as the server writes it.
std::string jobsAnswer(int n) {
    // Job i gets ID i + 1, so the last ID equals n. The texts carry quotes, brackets, braces and a
    // backslash, which would mislead a scanner that looks for the end of a record without
    // following strings. The notes add a two-byte UTF-8 character that a cut may split.
    TOrmJobObjArray jobs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        jobs[std::size_t(i)].ID = i + 1;
        jobs[std::size_t(i)].FaultDescr = "fault " + std::to_string(i) + " with \"quotes\", ] and } and \\ too";
        jobs[std::size_t(i)].Notes = std::string(std::size_t(i % 50), 'x') + "\xc3\xa9\n";
    }
    ArrayWriter w{ResultArray{}};
    w.add(jobs);
    w.add(true);
    return w.finishResult();
}

// `data` fed in pieces of the sizes the generator gives (1 byte up to `most`).
template <class Feed> void feedInPieces(std::string_view data, std::size_t most, unsigned seed, Feed feed) {
    // The fixed seed gives the same cuts on every run, so a failure can be repeated. Each piece
    // has at least 1 byte, which guarantees that the loop ends; with `most` = 3 the sizes are 1 to
    // 3. Empty data never calls feed.
    std::mt19937 random(seed);
    while (!data.empty()) {
        const std::size_t n = std::min<std::size_t>(data.size(), 1 + random() % most);
        feed(data.substr(0, n));
        data.remove_prefix(n);
    }
}

std::string inflateAll(std::string_view gz, std::size_t most, unsigned seed = 1) {
    std::string out;
    GzipReader reader([&](std::string_view piece) { out.append(piece); });
    feedInPieces(gz, most, seed, [&](std::string_view p) { reader.feed(p); });
    // Feeding alone cannot tell a complete body from one that stops early. The end has to be
    // announced, and that is where a cut-off body can still throw.
    reader.finish();
    return out;
}

// gzip by zlib, as a foreign server writes it: one member each.
std::string zlibGzip(std::string_view data) {
    z_stream z{};
    // Window bits of 15 plus 16 ask zlib for a gzip header and trailer instead of its own format.
    // The level and strategy do not matter to the tests.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the upper limit for this stream's settings, so it is asked after the init,
    // and the single Z_FINISH call below has room for everything. The string is then cut to
    // total_out, which is read before deflateEnd.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string randomBytes(std::size_t n) {
    std::string s(n, '\0');
    std::mt19937_64 random(7);
    for (char& c : s)
        c = char(random());
    return s;
}

} // namespace

TEST(Gzip, MembersAndPlainGzipComeBackWhateverTheCuts) {
    const std::string answer = jobsAnswer(3000); // about 1.5 MB: more than one member
    std::string sized;
    appendGzipMembers(sized, answer);
    std::string plain;
    appendGzip(plain, answer);
    // A foreign server's gzip, and two members written one after the other.
    const std::string foreign = zlibGzip(answer);
    // The gzip format allows members to follow one another, and their contents join up. The first
    // ends after 1000 bytes of the answer, so the reader must go on to a second header instead of
    // stopping at the first trailer.
    const std::string twoForeign = zlibGzip(answer.substr(0, 1000)) + zlibGzip(answer.substr(1000));
    // Here the kind of member changes within one body: the first 500000 bytes come from
    // appendGzipMembers, the rest from zlib. A reader that settles on one way of reading at the
    // start would fail on it.
    const std::string mixed = [&] {
        std::string s;
        appendGzipMembers(s, answer.substr(0, 500000));
        s += zlibGzip(answer.substr(500000));
        return s;
    }();
    const std::pair<const char*, const std::string*> cases[] = {
        {"sized members", &sized}, {"one plain member", &plain},  {"zlib's gzip", &foreign},
        {"two zlib members", &twoForeign}, {"sized, then zlib", &mixed},
    };
    EXPECT_LT(sized.size(), answer.size() / 4);
    for (const auto& [what, gz] : cases)
        for (std::size_t most : {std::size_t(1) << 20, std::size_t(7000), std::size_t(3)}) {
            if (most == 3 && gz->size() > 400000) continue; // byte by byte is slow; the others cover it
            EXPECT_EQ(inflateAll(*gz, most), answer) << what << ", pieces up to " << most;
        }
}

TEST(Gzip, DamagedCutOffOrOverlongBodiesAreErrors) {
    const std::string answer = jobsAnswer(500);
    std::string sized;
    appendGzipMembers(sized, answer);
    std::string badCrc = sized;
    // A gzip member ends with four bytes of CRC and four of length. The sixth byte from the end is
    // therefore inside the CRC, and the xor with a non-zero value is certain to change it while
    // the compressed data stays intact.
    badCrc[badCrc.size() - 6] ^= 0x55;
    std::string badData = sized;
    badData[sized.size() / 2] ^= 0x55;
    std::string foreignCut = zlibGzip(answer);
    // Only three of the four length bytes are missing, so all the data and the CRC are still
    // there. The reader has to insist on the complete trailer to notice it.
    foreignCut.resize(foreignCut.size() - 3);
    const std::pair<const char*, std::string> cases[] = {
        {"check sum", badCrc},
        {"deflate data", badData},
        {"cut off", sized.substr(0, sized.size() - 1)},
        {"foreign, cut off", foreignCut},
        {"not gzip", "{\"result\":[true]}"},
        {"empty", ""},
    };
    for (const auto& [what, gz] : cases) {
        std::string out;
        GzipReader reader([&](std::string_view piece) { out.append(piece); });
        // Feed and finish stand together because the damage may show in either: wrong data while
        // it is read, a missing end or an empty body only at finish.
        EXPECT_THROW(
            {
                reader.feed(gz);
                reader.finish();
            },
            WireError)
            << what;
    }
    // More output than the limit allows.
    GzipReader limited([](std::string_view) {}, 1000);
    // The answer inflates to far more than the 1000 bytes allowed. The error must come from feed
    // itself, before the whole output has been produced, as finish is not called here.
    EXPECT_THROW(limited.feed(sized), WireError);
}

TEST(Gzip, OnlyWhatShrinksIsWorthCompressing) {
    const std::string random = randomBytes(1 << 20);
    std::string base64;
    {
        // Base64 carries 6 bits in each 8-bit character, so gzip could still win back about a
        // quarter of this text. The check below demands that such a small gain is refused too.
        JsonWriter w;
        write(w, RawBlob{random});
        base64 = w.take();
    }
    EXPECT_TRUE(worthCompressing(jobsAnswer(2000)));
    EXPECT_FALSE(worthCompressing(random));
    EXPECT_FALSE(worthCompressing(base64)) << "base64 of compressed content";
    // Text in the middle of an incompressible document does not make it worth it.
    std::string mostlyRandom = random;
    // The run of equal letters is 20000 of 1048576 bytes, about 2 percent. A judgement resting on
    // one sample taken there would be wrong for the document as a whole.
    std::fill(mostlyRandom.begin() + 500000, mostlyRandom.begin() + 520000, 'a');
    EXPECT_FALSE(worthCompressing(mostlyRandom));
}

// ---- a list answer read as it arrives -----------------------------------------------------

namespace {

// Outcome of one streamed reading. `taken` tells an empty list that was recognised from an answer
// whose shape was not; `jobs` is empty in both cases.
struct Streamed {
    TOrmJobObjArray jobs;
    std::string rest;
    bool taken = false;
    std::size_t batches = 0;
};

Streamed readStreamed(std::string_view answer, std::size_t most, unsigned seed = 3) {
    Streamed s;
    // The callback writes into `s`, so `s` is declared before the stream and outlives it. Batches
    // add to the jobs already read and so must arrive in list order.
    ResultListStream stream([&](std::string& batch) {
        ++s.batches;
        readMore(batch, s.jobs);
    });
    feedInPieces(answer, most, seed, [&](std::string_view p) { stream.data(p); });
    s.rest = stream.finish();
    s.taken = stream.listTaken();
    return s;
}

// Each ID is followed by a comma, the last one too: IDs 1 and 2 give "1,2," and no jobs give an
// empty string.
std::string ids(const TOrmJobObjArray& jobs) {
    std::string s;
    for (const auto& j : jobs)
        s += std::to_string(j.ID) + ",";
    return s;
}

} // namespace

TEST(ResultListStream, TakesTheListOfAnyAnswerShapeItCanAndLeavesTheRest) {
    struct Case {
        const char* what;
        std::string answer;
        std::string ids;  // of the list taken
        std::string rest; // what the ResultReader is left with
    };
    // The expected rest is a freshly written {"result":[ followed by the untouched bytes after the
    // list and its comma. So the bare key comes back quoted and the white space before the list is
    // gone, while the line break before true stays. A null record still counts as a job, with ID
    // 0.
    const Case cases[] = {
        {"ours", R"({"result":[[{"RowID":1},{"RowID":2}],true]})", "1,2,", R"({"result":[true]})"},
        {"white space everywhere", " {\n \"result\" :\t[ [ {\"RowID\":1} ,\n {\"RowID\":2} ] ,\ntrue ] }",
         "1,2,", "{\"result\":[\ntrue ] }"},
        {"bare keys (a framework server)", R"({result:[[{RowID:1,FaultDescr:"a]}\"b"},{RowID:2}],false]})", "1,2,",
         R"({"result":[false]})"},
        {"brackets and escapes in texts", R"({"result":[[{"RowID":5,"FaultDescr":"}]\\\"[{"}],true]})", "5,",
         R"({"result":[true]})"},
        {"empty list", R"({"result":[[],true]})", "", R"({"result":[true]})"},
        {"null records", R"({"result":[[null,{"RowID":3},null],true]})", "0,3,0,", R"({"result":[true]})"},
        {"the list alone", R"({"result":[[{"RowID":4}]]})", "4,", R"({"result":[]})"},
    };
    // A bound of 1 cuts between all bytes, including within keys and between a backslash and the
    // quote it escapes. The last bound permits the whole answer in one piece but does not force
    // it.
    for (const Case& c : cases)
        for (std::size_t most : {std::size_t(1), std::size_t(2), std::size_t(5), c.answer.size()}) {
            const Streamed s = readStreamed(c.answer, most);
            EXPECT_TRUE(s.taken) << c.what;
            EXPECT_EQ(ids(s.jobs), c.ids) << c.what << ", pieces up to " << most;
            EXPECT_EQ(s.rest, c.rest) << c.what << ", pieces up to " << most;
        }
    // Answers of another shape are kept whole, byte for byte.
    for (const std::string whole : {R"({"result":[null,true]})", R"({"id":1,"result":[[{"RowID":1}],true]})",
                                    R"({"resultx":[[]]})", R"({"errorCode":500})", R"([1])", ""}) {
        // With pieces of at most 2 bytes the stream has to hold back what it has seen until the
        // shape is clear, then return it unchanged. "resultx" agrees with the wanted key up to its
        // last letter.
        const Streamed s = readStreamed(whole, 2);
        EXPECT_FALSE(s.taken) << whole;
        EXPECT_EQ(s.rest, whole);
        EXPECT_TRUE(s.jobs.empty());
    }
}

TEST(ResultListStream, ALargeListComesInBatchesEqualToTheWholeDecoding) {
    const std::string answer = jobsAnswer(3000);
    TOrmJobObjArray whole;
    {
        // The reader gets its own copy, so `answer` is sure to be unchanged for the streamed
        // readings that are compared with this one.
        std::string body = answer;
        ResultReader rr(body);
        rr.read(whole, "Data");
    }
    for (std::size_t most : {std::size_t(16384), std::size_t(1) << 20, std::size_t(1000)}) {
        const Streamed s = readStreamed(answer, most);
        ASSERT_TRUE(s.taken);
        EXPECT_GT(s.batches, 1u) << "decoded while it arrives, not at the end";
        // This must stop the test on a difference, because the loop below indexes both lists by
        // the size of one.
        ASSERT_EQ(s.jobs.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(s.jobs[i].ID, whole[i].ID);
            EXPECT_EQ(s.jobs[i].FaultDescr, whole[i].FaultDescr);
            EXPECT_EQ(s.jobs[i].Notes, whole[i].Notes);
        }
    }
}

// As the server sends it: each piece ends with a whole record, the next one
// begins with the comma between them.
TEST(ResultListStream, PiecesCutAtRecordEndsAsTheServerWritesThem) {
    const std::string answer = jobsAnswer(6000);
    TOrmJobObjArray jobs;
    ResultListStream stream([&](std::string& batch) { readMore(batch, jobs); });
    std::size_t from = 0;
    while (from < answer.size()) {
        // The match starts at the closing brace, so adding 1 ends the piece just after it: a match
        // at 310000 gives an end of 310001, and the next piece starts with the comma. The test for
        // npos comes first, since npos + 1 would wrap to 0. The generated texts never contain this
        // sequence.
        std::size_t end = answer.find("},{", from + (300 << 10));
        end = end == std::string::npos ? answer.size() : end + 1;
        stream.data(std::string_view(answer).substr(from, end - from));
        from = end;
    }
    EXPECT_EQ(stream.finish(), R"({"result":[true]})");
    ASSERT_EQ(jobs.size(), 6000u);
    EXPECT_EQ(jobs.back().ID, 6000);
}

TEST(ResultListStream, AnAnswerCutOffInTheListOrABadRecordIsAnError) {
    const std::string answer = jobsAnswer(10);
    {
        ResultListStream stream([](std::string& batch) {
            TOrmJobObjArray jobs;
            readMore(batch, jobs);
        });
        // Half of the answer ends inside the list. This call stands outside the expectation
        // because a list that is still open is no error yet; only finish can know that nothing
        // more will come.
        stream.data(answer.substr(0, answer.size() / 2));
        EXPECT_THROW(stream.finish(), WireError);
    }
    ResultListStream stream([](std::string& batch) {
        TOrmJobObjArray jobs;
        readMore(batch, jobs);
    });
    // The record has a field that the job type does not know. Decoding happens inside the
    // callback, so its error must pass through the stream, from whichever of the two calls hands
    // over the batch.
    EXPECT_THROW(
        {
            stream.data(R"({"result":[[{"RowID":1,"Colour":"red"}],true]})");
            stream.finish();
        },
        WireError);
}

// ---- warm buffers -------------------------------------------------------------------------

TEST(BufferPool, KeepsLargeBuffersWithinItsBoundsAndLetsIdleOnesGo) {
    // The pool is shared by the whole process, so buffers left by earlier tests would spoil the
    // counts. An idle time of zero lets all of them go.
    process::ReleaseIdleBuffers(std::chrono::seconds(0));
    ASSERT_EQ(process::PooledBuffers(), 0u);
    // Small buffers are not kept.
    std::string small(1000, 'a');
    process::GiveBuffer(std::move(small));
    EXPECT_EQ(process::PooledBuffers(), 0u);
    EXPECT_TRUE(small.empty());

    // A large one is, and comes back for a request it can hold.
    std::string big = process::TakeBuffer(4 << 20);
    big.assign(4 << 20, 'b');
    // The address is noted after the content is assigned, as assigning could move the storage.
    // Moving a string of this size hands over its storage, so the same address later proves reuse
    // rather than a new allocation.
    const char* where = big.data();
    process::GiveBuffer(std::move(big));
    EXPECT_EQ(process::PooledBuffers(), 1u);
    std::string again = process::TakeBuffer(3 << 20);
    EXPECT_EQ(again.data(), where) << "the same warm buffer";
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), std::size_t(4) << 20);
    EXPECT_EQ(process::PooledBuffers(), 0u);
    // One that cannot hold the request stays in the pool.
    process::GiveBuffer(std::move(again));
    // The pool holds only the 4 MiB buffer, too small for 8 MiB, so a new one is made and the
    // count stays at 1.
    std::string larger = process::TakeBuffer(8 << 20);
    EXPECT_GE(larger.capacity(), std::size_t(8) << 20);
    EXPECT_EQ(process::PooledBuffers(), 1u);

    // No more than the bounds: the buffers kept longest go first.
    for (std::size_t i = 0; i < process::PoolMaxBuffers + 3; ++i) {
        std::string b;
        b.reserve(process::PooledBufferMin);
        process::GiveBuffer(std::move(b));
        EXPECT_LE(process::PooledBuffers(), process::PoolMaxBuffers);
    }
    EXPECT_EQ(process::PooledBuffers(), process::PoolMaxBuffers);
    // Six buffers of 100 MiB offer 600 MiB in total. The byte bound is checked after each one,
    // since it must hold at every step and not just at the end.
    for (int i = 0; i < 6; ++i) {
        std::string b;
        b.reserve(100 << 20);
        process::GiveBuffer(std::move(b));
        EXPECT_LE(process::PooledBytes(), process::PoolMaxBytes);
    }
    // A large buffer outlasts the small ones given after it.
    {
        std::string large;
        large.reserve(200 << 20);
        process::GiveBuffer(std::move(large));
        for (std::size_t i = 0; i < process::PoolMaxBuffers + 2; ++i) {
            std::string b;
            b.reserve(process::PooledBufferMin);
            process::GiveBuffer(std::move(b));
        }
        // The kept 100 MiB buffers cannot serve 150 MiB, so a capacity of 200 MiB shows that the
        // large one survived, although enough small ones followed to fill the pool by count.
        std::string back = process::TakeBuffer(150 << 20);
        EXPECT_GE(back.capacity(), std::size_t(200) << 20);
        process::GiveBuffer(std::move(back));
    }
    // A document's content goes back when its blob ends, and the next
    // document decoded takes it.
    process::ReleaseIdleBuffers(std::chrono::seconds(0));
    {
        RawBlob blob{std::string(3 << 20, 'd')};
    }
    EXPECT_EQ(process::PooledBuffers(), 1u);
    {
        // Four base64 characters make three bytes, so 4 MiB of text decodes to exactly the 3 MiB
        // that the buffer left by the blob above can hold.
        std::string text = "\"" + std::string(4 << 20, 'A') + "\"";
        JsonReader r(text);
        RawBlob decoded;
        read(r, decoded);
        EXPECT_EQ(decoded.bytes.size(), std::size_t(3) << 20);
        EXPECT_EQ(process::PooledBuffers(), 0u) << "decoded into the warm buffer";
    }
    // The decoded blob has ended with its block and given its buffer back just now, so a limit of
    // one hour must spare it.
    process::ReleaseIdleBuffers(std::chrono::hours(1));
    EXPECT_GT(process::PooledBuffers(), 0u) << "not idle long enough";
    process::ReleaseIdleBuffers(std::chrono::seconds(0));
    EXPECT_EQ(process::PooledBuffers(), 0u);
    EXPECT_EQ(process::PooledBytes(), 0u);
}
