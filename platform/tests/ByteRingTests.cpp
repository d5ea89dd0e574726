// The bounded ring between the CD writer and the drive library's thread.
#include "platform/ByteRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// A stream much larger than the ring, written in odd chunks and read in CD sectors on another
// thread, arrives unchanged and the ring never holds more than its capacity.
TEST(ByteRing, CarriesAStreamThroughASmallRingUnchanged)
{
    const std::vector<uint8_t> in = Pattern(2352 * 400);
    ByteRing ring(10000);
    std::vector<uint8_t> out;
    std::thread reader([&] {
        std::vector<uint8_t> sector(2352);
        for (;;) {
            const int64_t n = ring.Read(sector.data(), sector.size());
            if (n <= 0)
                break;
            out.insert(out.end(), sector.begin(), sector.begin() + n);
        }
    });
    size_t at = 0, chunk = 1;
    while (at < in.size()) {
        const size_t n = std::min(in.size() - at, chunk);
        const int64_t put = ring.Write(in.data() + at, n, 1000ms);
        ASSERT_GE(put, 0);
        at += static_cast<size_t>(put);
        chunk = chunk * 7 % 30011 + 1;
    }
    ring.Close();
    reader.join();
    EXPECT_EQ(out, in);
    EXPECT_LE(ring.HighWater(), ring.Capacity());
}

TEST(ByteRing, AFullRingTakesOnlyWhatFitsAndACloseEndsTheReader)
{
    ByteRing ring(100);
    const std::vector<uint8_t> in = Pattern(250);
    EXPECT_EQ(ring.Write(in.data(), in.size(), 0ms), 100);
    EXPECT_EQ(ring.Filled(), 100u);
    std::vector<uint8_t> out(60);
    EXPECT_EQ(ring.Read(out.data(), 60), 60);
    EXPECT_EQ(ring.Write(in.data() + 100, 150, 0ms), 60);
    ring.Close();
    EXPECT_EQ(ring.Write(in.data(), 1, 0ms), -1);
    std::vector<uint8_t> rest(500);
    EXPECT_EQ(ring.Read(rest.data(), rest.size()), 100);  // all that was left
    EXPECT_EQ(ring.Read(rest.data(), rest.size()), 0);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 40, in.begin() + 60));
    EXPECT_TRUE(std::equal(rest.begin() + 40, rest.begin() + 100, in.begin() + 100));
}

// An abort wakes a reader waiting for data and a writer waiting for room.
TEST(ByteRing, AnAbortWakesBothSides)
{
    ByteRing empty(64);
    int64_t got = 0;
    std::thread reader([&] {
        std::vector<uint8_t> b(32);
        got = empty.Read(b.data(), b.size());
    });
    empty.Abort();
    reader.join();
    EXPECT_EQ(got, -1);

    ByteRing full(64);
    const std::vector<uint8_t> in = Pattern(64);
    ASSERT_EQ(full.Write(in.data(), 64, 0ms), 64);
    int64_t put = 0;
    std::thread writer([&] { put = full.Write(in.data(), 10, std::chrono::hours(1)); });
    full.Abort();
    writer.join();
    EXPECT_EQ(put, -1);
    std::vector<uint8_t> b(8);
    EXPECT_EQ(full.Read(b.data(), b.size()), -1);
}

} // namespace
