#pragma once
// The master effects keep all their real-time buffers in one zeroed allocation of work memory,
// carved into consecutive blocks in the order their state record lists them, so that one free
// gives everything back and the memory display counts one figure.
//
// Audio thread after the allocation (which the GUI thread makes before playback starts).

#include <cstdint>
#include <cstring>

#include "store/Alloc.h"

struct WorkBlocks {
    float* wb_Memory = nullptr; // null when the allocation failed or would pass 2 GB
    int32_t wb_Bytes = 0;
    float* wb_Next = nullptr;

    // The next `count` floats of the allocation.
    float* Take(int64_t count)
    {
        float* block = wb_Next;
        wb_Next += count;
        return block;
    }
};

inline WorkBlocks AllocWorkBlocks(int64_t floats)
{
    WorkBlocks w;
    if (floats <= 0 || floats * 4 > INT32_MAX)
        return w;
    const int32_t bytes = static_cast<int32_t>(floats * 4);
    auto* memory = static_cast<float*>(MyAllocGlobalPtr(bytes, MT_WorkBuffer));
    if (!memory)
        return w;
    std::memset(memory, 0, static_cast<size_t>(bytes));
    w.wb_Memory = w.wb_Next = memory;
    w.wb_Bytes = bytes;
    return w;
}
