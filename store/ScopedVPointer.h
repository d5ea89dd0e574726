#pragma once
// A sample pointer owned by the scope that made it (store/VPointer.h): the pointer is freed when
// the scope ends, on every return and after an abort, so its last page is written back and its
// record let go in order. The caller's file and line of the creation name it in the free's
// error report, as VP_HERE does.
//
// GUI thread only, as the pointers themselves.

#include <source_location>
#include <utility>

#include "store/VPointer.h"

class ScopedVPointer {
public:
    ScopedVPointer() = default;
    explicit ScopedVPointer(VPointer* pointer, std::source_location where = std::source_location::current())
        : m_pointer(pointer), m_where(where)
    {
    }
    ScopedVPointer(ScopedVPointer&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr)), m_where(other.m_where)
    {
    }
    ScopedVPointer& operator=(ScopedVPointer&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_pointer = std::exchange(other.m_pointer, nullptr);
            m_where = other.m_where;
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
    void Reset(VPointer* pointer = nullptr, std::source_location where = std::source_location::current())
    {
        if (m_pointer)
            FreeVPointer(m_pointer, SourceFileName(m_where.file_name()), static_cast<long>(m_where.line()));
        m_pointer = pointer;
        m_where = where;
    }

private:
    VPointer* m_pointer = nullptr;
    std::source_location m_where = std::source_location::current();
};
