#pragma once
// Sequential reading and writing of one channel of a record, every step-th value from a first
// one, for the room effects' passes. Values come in the 16-bit range: a float record's values
// are multiplied by 32768 when read and by 2^-15 when written (through the dithering writer).
// The pointer never steps past the record's last value. GUI thread only.

#include <cstdint>

#include "store/SampleInfo.h"
#include "store/VPointer.h"

class ChannelStream {
public:
    // The stream on value offset + frame x step of the record, up to count frames.
    ChannelStream(SampleInfo* record, int32_t step, int32_t offset, int32_t frame, int32_t count, uint32_t mode)
        : m_step(step)
    {
        if (!record || count <= 0)
            return;
        m_float = record->si_BytesPerSample == 4;
        m_at = offset + static_cast<int64_t>(frame) * step;
        const int64_t end = m_at + static_cast<int64_t>(count - 1) * step + 1;
        m_last = static_cast<int64_t>(record->si_Length) - 1;
        if (end - 1 < m_last)
            m_last = end - 1;
        if (m_at > m_last)
            return;
        m_pointer = CreateSamplePointer(record, static_cast<int32_t>(m_at), mode, VP_HERE, 0);
    }
    ~ChannelStream() { FreeVPointer(m_pointer, VP_HERE); }
    ChannelStream(const ChannelStream&) = delete;
    ChannelStream& operator=(const ChannelStream&) = delete;

    bool Ok() const { return m_pointer != nullptr; }
    VPointer* Pointer() const { return m_pointer; }

    // The next value (0 once the stretch is used up).
    float Read()
    {
        if (!m_pointer || m_at > m_last)
            return 0.0f;
        const float v = PeekSample(m_pointer);
        Advance();
        return m_float ? v * 32768.0f : v;
    }
    // Puts a value in the 16-bit range where the stream stands and moves on.
    void Write(float v)
    {
        if (!m_pointer || m_at > m_last)
            return;
        PokeSampleDithered(m_pointer, m_float ? v * 0.000030517578125f : v);
        Advance();
    }

private:
    void Advance()
    {
        if (m_at + m_step <= m_last)
            for (int32_t i = 0; i < m_step; ++i)
                SkipSample(m_pointer);
        m_at += m_step;
    }

    VPointer* m_pointer = nullptr;
    int32_t m_step;
    int64_t m_at = 0;
    int64_t m_last = -1;
    bool m_float = false;
};
