#pragma once
// A bounded byte ring between one writer and one reader on different threads: the CD writer
// puts rendered audio in on the GUI thread, the drive library takes it out on its own thread.
//
// The ring never holds more than its capacity: a writer that finds it full waits (at most as
// long as it asks to), so a fast render stream cannot buffer a whole disc in memory. The reader
// waits until it has all it asked for, the writer has closed the ring (then it gets what is
// left, and 0 after that) or someone aborted it (then it gets -1, as does every later call on
// either side). Thread-safe for one writer and one reader.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class ByteRing {
public:
    explicit ByteRing(size_t capacity);
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    size_t Capacity() const { return m_data.size(); }
    // Bytes waiting to be read.
    size_t Filled() const;
    // The most bytes the ring ever held at once.
    size_t HighWater() const;

    // Puts up to `bytes` in, waiting at most `wait` for room; the bytes put in (fewer when the
    // wait ran out), -1 after an abort or a close.
    int64_t Write(const void* data, size_t bytes, std::chrono::milliseconds wait);
    // Takes exactly `bytes` out, waiting as long as it takes; fewer only after a close (0 when
    // nothing was left), -1 after an abort.
    int64_t Read(void* data, size_t bytes);
    // No more bytes will come: the reader gets what is left.
    void Close();
    // Both sides stop at once.
    void Abort();
    bool Aborted() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_data;
    size_t m_head = 0;   // next byte to read
    size_t m_filled = 0;
    size_t m_highWater = 0;
    bool m_closed = false;
    bool m_aborted = false;
};
