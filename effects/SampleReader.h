#pragma once
// A sequential reader over [from, end) of a record that never steps a pointer past the record's
// last value: the page cache counts such steps as overruns, and the kernels that read ahead of
// their range would otherwise collect them. Next() repeats the last value of the stretch once it
// is used up; NextOrSilence() gives 0 instead. GUI thread only.

#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cstdint>

class SampleReader {
public:
    SampleReader(SampleInfo* sample, int32_t from, int32_t end, const char* file, long line)
        : m_file(file), m_line(line)
    {
        if (!sample)
            return;
        m_end = std::min(end, sample->si_Length);
        m_at = std::max(from, 0);
        if (m_at < m_end)
            m_pointer = CreateSamplePointer(sample, m_at, VP_READ, file, line, 0);
        m_ok = m_at >= m_end || m_pointer != nullptr;
    }
    ~SampleReader() { FreeVPointer(m_pointer, m_file, m_line); }
    SampleReader(const SampleReader&) = delete;
    SampleReader& operator=(const SampleReader&) = delete;

    bool Ok() const { return m_ok; }
    // The pointer (null when the stretch is empty), to carry the progress display.
    VPointer* Pointer() const { return m_pointer; }
    int32_t Position() const { return m_at; }

    float Next()
    {
        if (m_at < m_end)
            m_last = Take();
        return m_last;
    }
    float NextOrSilence() { return m_at < m_end ? Take() : 0.0f; }

private:
    float Take()
    {
        // The last value is read in place: a step from it would leave the record.
        const float v = m_at + 1 < m_end ? GetNextSample(m_pointer) : PeekSample(m_pointer);
        ++m_at;
        return v;
    }

    VPointer* m_pointer = nullptr;
    const char* m_file;
    long m_line;
    int32_t m_at = 0;
    int32_t m_end = 0;
    float m_last = 0.0f;
    bool m_ok = false;
};
