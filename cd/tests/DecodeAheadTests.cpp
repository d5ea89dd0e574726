// The media import's decoder running ahead: a slow caller lets the decoder run as far ahead as it
// may, and the block the caller holds stays as it was handed out while the decoder waits; every
// block comes once, in order, and the end of the stream ends the blocks.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "cd/media/DecodeAhead.h"
#include "platform/MediaDecoder.h"

namespace decode_ahead_test {

// A decoder of `blocks` blocks, each filled with its number (from 1), as fast as it is asked.
class NumberedBlocks : public MediaDecoder {
public:
    explicit NumberedBlocks(int64_t blocks) : m_blocks(blocks) {}
    int64_t DurationFrames() const override { return 0; }
    bool SeekToFrame(int64_t) override { return false; }
    int32_t Read(uint8_t* buffer, int32_t capacity) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_reads >= m_blocks)
            return 0;
        const auto number = int16_t(++m_reads);
        auto* values = reinterpret_cast<int16_t*>(buffer);
        for (int32_t i = 0; i < capacity / 2; ++i)
            values[i] = number;
        m_changed.notify_all();
        return capacity;
    }

    // Waits until the decoder has read `count` blocks, or the bound has passed; the blocks read.
    int64_t WaitForReads(int64_t count, std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, bound, [&] { return m_reads >= count; });
        return m_reads;
    }

private:
    const int64_t m_blocks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_reads = 0;
};

constexpr int32_t kBlockBytes = 512;

TEST(DecodeAhead, TheBlockTheCallerHoldsIsNeverRefilledWhileTheDecoderRunsAhead)
{
    const int64_t ahead = int64_t(DecodeAhead::kAhead);
    const int64_t total = 3 * ahead + 3;
    NumberedBlocks decoder(total);
    {
        DecodeAhead reader(decoder, kBlockBytes);
        for (int64_t k = 0; k < total; ++k) {
            SCOPED_TRACE(k);
            int16_t* values = nullptr;
            ASSERT_EQ(reader.Next(&values), kBlockBytes);
            ASSERT_NE(values, nullptr);
            const auto number = int16_t(k + 1);
            ASSERT_EQ(values[0], number) << "the blocks come in order";
            // A slow caller: the decoder fills every buffer of the ring but the one held here.
            const int64_t allowed = std::min(total, k + ahead);
            EXPECT_EQ(decoder.WaitForReads(allowed, std::chrono::seconds(20)), allowed);
            // It stops there; a decoder that went on would take the held block's buffer next.
            EXPECT_LE(decoder.WaitForReads(allowed + 1, std::chrono::milliseconds(30)), allowed);
            int wrong = 0;
            for (int32_t i = 0; i < kBlockBytes / 2; ++i)
                wrong += values[i] != number;
            EXPECT_EQ(wrong, 0) << "the held block was refilled";
        }
        int16_t* values = nullptr;
        EXPECT_EQ(reader.Next(&values), 0) << "the end of the stream ends the blocks";
        EXPECT_EQ(reader.Next(&values), 0);
    }
    EXPECT_EQ(decoder.WaitForReads(total + 1, std::chrono::milliseconds(0)), total);
}

// A reader dropped before the stream's end lets its decoder go at once, waiting or not.
TEST(DecodeAhead, AReaderDroppedMidwayStopsItsDecoder)
{
    NumberedBlocks decoder(1000);
    {
        DecodeAhead reader(decoder, kBlockBytes);
        int16_t* values = nullptr;
        ASSERT_EQ(reader.Next(&values), kBlockBytes);
        decoder.WaitForReads(int64_t(DecodeAhead::kAhead), std::chrono::seconds(20));
    }
    EXPECT_LE(decoder.WaitForReads(1000, std::chrono::milliseconds(0)), int64_t(DecodeAhead::kAhead));
}

} // namespace decode_ahead_test
