// The media import's decoder running ahead of the import: it decodes a few blocks ahead on a
// thread of its own while the caller stores the block it has, so decoding and storing (pages,
// file writes) overlap. The blocks go round a ring of kAhead buffers; the decoder never fills
// the buffer the caller holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class MediaDecoder;

class DecodeAhead {
public:
    // Blocks the decoder may have ready ahead of the caller, the caller's own included.
    static constexpr uint64_t kAhead = 8;

    // Until it is destroyed, the decoder is the reader thread's alone. Without a thread to be
    // had, each block is decoded when it is asked for.
    DecodeAhead(MediaDecoder& decoder, int32_t blockBytes);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next decoded block (its 16-bit values, or its bytes for 8-bit sound) and its size in
    // bytes; 0 at the end of the stream or after a failure. The block stays the caller's until
    // the next call.
    int32_t Next(int16_t** values);

private:
    struct Block {
        std::vector<int16_t> values;
        int32_t bytes = 0;
    };

    void Run();

    MediaDecoder& m_decoder;
    const int32_t m_blockBytes;
    Block m_blocks[kAhead];
    std::thread m_thread;
    bool m_inline = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_written = 0; // blocks decoded
    uint64_t m_read = 0;    // blocks the caller is done with
    bool m_taken = false;   // the caller holds block m_read
    bool m_ended = false;
    bool m_stop = false;
};
