#pragma once
// The data buffers of the playback and record units: zeroed audio memory the memory display
// counts as such. A freed buffer's pointer is cleared, so a unit closed twice frees once.
//
// GUI thread (units are opened and closed there).

#include <cstdint>

#include "store/Alloc.h"

inline uint8_t* AllocAudioBuffer(int32_t bytes)
{
    return static_cast<uint8_t*>(MyAllocGlobalPtr(bytes, MT_AudioBuffer));
}

inline void FreeAudioBuffer(uint8_t*& buffer, int32_t bytes)
{
    if (buffer)
        MyFreeGlobalPtr(buffer, bytes, MT_AudioBuffer);
    buffer = nullptr;
}
