/*
 * Decodes blocks on a worker thread into a ring of buffers and hands them to one caller in order.
 * m_written and m_read count blocks from the start of the stream; their difference is the number
 * of buffers in use, and both change only under m_mutex. Run fills buffers, Next hands them out,
 * and one condition variable wakes either side.
 */
#include "cd/media/DecodeAhead.h"

#include <algorithm>

#include "platform/MediaDecoder.h"

DecodeAhead::DecodeAhead(MediaDecoder& decoder, int32_t blockBytes) : m_decoder(decoder), m_blockBytes(blockBytes)
{
    for (Block& b : m_blocks)
        b.values.resize(size_t(blockBytes + 1) / 2);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        m_inline = true;
    }
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int32_t DecodeAhead::Next(int16_t** values)
{
    if (m_inline) {
        *values = m_blocks[0].values.data();
        return std::max(0, m_decoder.Read(reinterpret_cast<uint8_t*>(*values), m_blockBytes));
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // The block handed out last is given back only here. With m_written 8 and m_read 0, Run waits
    // until the second call raises m_read to 1.
    if (m_taken) {
        ++m_read;
        m_taken = false;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_written > m_read || m_ended; });
    // Blocks decoded before the end still go out, since m_ended only stops the waiting.
    if (m_written == m_read)
        return 0;
    m_taken = true;
    Block& b = m_blocks[m_read % kAhead];
    *values = b.values.data();
    return b.bytes;
}

void DecodeAhead::Run()
{
    for (;;) {
        Block* b = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The next buffer of the ring is the caller's while it holds the block kAhead back.
            m_changed.wait(lock, [this] { return m_stop || m_written - m_read < kAhead; });
            if (m_stop)
                return;
            b = &m_blocks[m_written % kAhead];
        }
        // Decoded without the lock: m_written does not count this buffer yet, so Next cannot hand
        // it out.
        const int32_t got = m_decoder.Read(reinterpret_cast<uint8_t*>(b->values.data()), m_blockBytes);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (got > 0) {
                b->bytes = got;
                ++m_written;
            } else {
                m_ended = true;
            }
        }
        m_changed.notify_all();
        if (got <= 0)
            return;
    }
}
