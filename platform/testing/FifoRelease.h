// A bound on a test step that might wait on a FIFO (an open that waits for the other end, a read
// that waits for data). Once the bound has passed, the guard opens both ends of the FIFO and
// closes them again, over and over until the step is done: whoever waits in an open or a read
// goes on (a reader to an empty end), and the step's checks fail instead of the test hanging.
// Released() tells whether the bound passed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class FifoRelease {
public:
    explicit FifoRelease(std::string fifo, std::chrono::seconds bound = std::chrono::seconds(30))
        : m_fifo(std::move(fifo)), m_thread([this, bound] { Watch(bound); })
    {
    }
    ~FifoRelease()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    bool Released() const { return m_released; }

private:
    void Watch(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_changed.wait_for(lock, bound, [this] { return m_done; }))
            return;
        while (!m_done) {
            // The reader's end lets a writer waiting in its open go on, the writer's end a reader.
            const int reader = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int writer = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            m_released = true;
            if (writer >= 0)
                ::close(writer);
            if (reader >= 0)
                ::close(reader);
            m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; });
        }
    }

    std::string m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};
