/*
 * Passes bytes from a writer to a reader through a fixed circular buffer, with one mutex over all
 * state and one condition variable for every change. Write copies in behind the filled part and
 * Read takes from m_head. Close lets the reader drain what is left, while Abort makes both sides
 * return -1.
 */
#include "platform/ByteRing.h"

#include <algorithm>
#include <cstring>

// At least one byte, because positions are taken modulo the size.
ByteRing::ByteRing(size_t capacity) : m_data(std::max<size_t>(capacity, 1)) {}

size_t ByteRing::Filled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filled;
}

size_t ByteRing::HighWater() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_highWater;
}

bool ByteRing::Aborted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}

int64_t ByteRing::Write(const void* data, size_t bytes, std::chrono::milliseconds wait)
{
    const auto* in = static_cast<const uint8_t*>(data);
    // One deadline for the whole call, however often it waits; when it passes, the count stored so
    // far is returned.
    const auto until = std::chrono::steady_clock::now() + wait;
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t done = 0;
    while (done < bytes) {
        if (m_aborted || m_closed)
            return -1;
        if (m_filled == m_data.size()) {
            if (!m_changed.wait_until(lock, until, [&] { return m_aborted || m_closed || m_filled < m_data.size(); }))
                break;
            continue;
        }
        const size_t tail = (m_head + m_filled) % m_data.size();
        // Stops at the buffer's end and wraps on the next pass: with capacity 10, head 7 and 2
        // filled, 4 bytes go in as 1 at position 9, then 3 at 0.
        const size_t n = std::min({bytes - done, m_data.size() - m_filled, m_data.size() - tail});
        std::memcpy(m_data.data() + tail, in + done, n);
        m_filled += n;
        done += n;
        m_highWater = std::max(m_highWater, m_filled);
        m_changed.notify_all();
    }
    return static_cast<int64_t>(done);
}

int64_t ByteRing::Read(void* data, size_t bytes)
{
    auto* out = static_cast<uint8_t*>(data);
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t done = 0;
    while (done < bytes) {
        m_changed.wait(lock, [&] { return m_aborted || m_closed || m_filled > 0; });
        // Tested before the data, so an abort discards whatever is still buffered.
        if (m_aborted)
            return -1;
        if (m_filled == 0)
            break;  // closed and empty
        const size_t n = std::min({bytes - done, m_filled, m_data.size() - m_head});
        std::memcpy(out + done, m_data.data() + m_head, n);
        m_head = (m_head + n) % m_data.size();
        m_filled -= n;
        done += n;
        m_changed.notify_all();
    }
    return static_cast<int64_t>(done);
}

void ByteRing::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

void ByteRing::Abort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted = true;
    m_changed.notify_all();
}
