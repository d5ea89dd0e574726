#include "store/Alloc.h"

#include <cstdlib>

#include "store/Messages.h"

namespace {

int64_t g_memTypeBytes[MemTypeCount];
// The type the test seam makes fail; -1 when it is not armed.
int32_t g_failingType = -1;

bool IsValidType(int32_t type) { return type >= 0 && type < MemTypeCount; }

} // namespace

void AllocFailType(int32_t type)
{
    g_failingType = type;
}

void* MyAllocGlobalPtr(int32_t bytes, int32_t type)
{
    if (bytes <= 0) {
        INTERNAL_ERROR("Negative memory allocation!");
        return nullptr;
    }
    // The heap hands out blocks aligned for any scalar type (16 bytes on the targets we build
    // for), which the float kernels rely on. calloc gets fresh pages zeroed for free.
    const size_t size = static_cast<size_t>(bytes);
    void* block = (g_failingType >= 0 && type == g_failingType) ? nullptr
                                        : (MemTypeIsZeroed(type) ? std::calloc(1, size) : std::malloc(size));
    if (!block) {
        MsgBoxText("No global memory in MyAllocGlobalPtr");
        return nullptr;
    }
    if (!IsValidType(type))
        INTERNAL_ERROR("Bad MemType");
    else
        g_memTypeBytes[type] += bytes;
    return block;
}

void MyFreeGlobalPtr(void* pointer, int32_t bytes, int32_t type)
{
    if (bytes < 0) {
        INTERNAL_ERROR("Negative memory free!");
        return;
    }
    if (!pointer) {
        // Nothing was freed, so the counter must not pretend otherwise.
        INTERNAL_ERROR("Negative memory deallocation!");
        return;
    }
    std::free(pointer);
    if (!IsValidType(type))
        INTERNAL_ERROR("Bad MemType");
    else
        g_memTypeBytes[type] -= bytes;
}

int64_t GetMemTypeBytes(int32_t type) { return IsValidType(type) ? g_memTypeBytes[type] : 0; }

int64_t GetMemTotalBytes()
{
    int64_t sum = 0;
    for (int64_t bytes : g_memTypeBytes)
        sum += bytes;
    return sum;
}
