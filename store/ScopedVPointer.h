#pragma once
// A sample pointer owned by the scope that made it (store/VPointer.h): the pointer is freed when
// the scope ends, on every return and after an abort, so its last page is written back and its
// record let go in order. The caller's file and line of the creation name it in the free's
// error report, as VP_HERE does.
//
// GUI thread only, as the pointers themselves.
//
// The place is taken with the compilers' __builtin_FILE/__builtin_LINE rather than
// std::source_location: clang 14 (the fuzz build) cannot compile the standard library's
// source_location of GCC 12.

#include <utility>

#include "store/VPointer.h"

class ScopedVPointer {
public:
    ScopedVPointer() = default;
    explicit ScopedVPointer(VPointer* pointer, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : m_pointer(pointer), m_file(file), m_line(line)
    {
    }
    ScopedVPointer(ScopedVPointer&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr)), m_file(other.m_file), m_line(other.m_line)
    {
    }
    ScopedVPointer& operator=(ScopedVPointer&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_pointer = std::exchange(other.m_pointer, nullptr);
            m_file = other.m_file;
            m_line = other.m_line;
        }
        return *this;
    }
    ScopedVPointer(const ScopedVPointer&) = delete;
    ScopedVPointer& operator=(const ScopedVPointer&) = delete;
    ~ScopedVPointer() { Reset(); }

    VPointer* get() const { return m_pointer; }
    operator VPointer*() const { return m_pointer; }
    VPointer* operator->() const { return m_pointer; }

    // Frees the pointer held (if any) and holds the new one.
    void Reset(VPointer* pointer = nullptr, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        if (m_pointer)
            FreeVPointer(m_pointer, SourceFileName(m_file), static_cast<long>(m_line));
        m_pointer = pointer;
        m_file = file;
        m_line = line;
    }

private:
    VPointer* m_pointer = nullptr;
    const char* m_file = "";
    int m_line = 0;
};
