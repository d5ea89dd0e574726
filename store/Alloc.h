// The program's allocator.
//
// Every block of the store, the engine and the effects comes from MyAllocGlobalPtr with a
// memory type and goes back through MyFreeGlobalPtr with the same byte count and type. A
// counter per type holds the bytes currently allocated under it, so the memory overview shows
// what each kind of record uses and a leak shows up as a counter that does not return to zero.
// A free with the wrong size or type moves the counters apart and is meant to be visible there.
// The counters are 64-bit: a RAM project on a 64-bit system may hold more than 2 GB of samples.
//
// GUI thread only; nothing here takes a lock.
#pragma once

#include <cstdint>

// The nineteen memory types (0..18). Types 15 to 18 are not used.
constexpr int32_t MemTypeCount = 19;

constexpr int32_t MT_SystemBase = 0;    // the store's root record; the program palette (zeroed)
constexpr int32_t MT_PLPool = 1;        // PlayListEntry pool memory, 50 entries per pool
constexpr int32_t MT_PLPoolInfo = 2;    // PlayListEntry pool header PLPoolInfo
constexpr int32_t MT_BEPool = 3;        // BlockEntry pool memory, 50 entries per pool
constexpr int32_t MT_BEPoolInfo = 4;    // BlockEntry pool header
constexpr int32_t MT_PageEntry = 5;     // PageEntry records (zeroed)
constexpr int32_t MT_PageMemory = 6;    // one page of the page cache each
constexpr int32_t MT_ProjektInfo = 7;   // ProjektInfo records and VIP undo snapshots (zeroed)
constexpr int32_t MT_SampleInfo = 8;    // SampleInfo records (zeroed)
constexpr int32_t MT_SampleFile = 9;    // SampleFile records (zeroed)
constexpr int32_t MT_VPointer = 10;     // VPointer records (zeroed)
constexpr int32_t MT_SampleMemory = 11; // sample memory of RAM blocks
constexpr int32_t MT_WorkBuffer = 12;   // temporary work buffers of any part (zeroed)
constexpr int32_t MT_AudioBuffer = 13;  // audio buffers of playback and record units (zeroed)
constexpr int32_t MT_WaveHeader = 14;   // wave headers and WaveInstance records of those buffers

// Whether blocks of the type come back filled with zeros.
constexpr bool MemTypeIsZeroed(int32_t type)
{
    switch (type) {
    case 0: case 5: case 7: case 8: case 9: case 10: case 12: case 13:
        return true;
    default:
        return false;
    }
}

// bytes bytes under the type, or null. bytes of 0 or less: InternalError "Negative memory
// allocation!", null. No memory: message box "No global memory in MyAllocGlobalPtr", null. A
// type outside 0..18: InternalError "Bad MemType", the block is still returned and no counter
// changes. The block is aligned for any sample type (16 bytes).
void* MyAllocGlobalPtr(int32_t bytes, int32_t type);

// Frees a block of MyAllocGlobalPtr; the counter of the type goes down by bytes. Negative
// bytes: InternalError "Negative memory free!", nothing is freed. A null pointer:
// InternalError "Negative memory deallocation!" and no counter changes.
void MyFreeGlobalPtr(void* pointer, int32_t bytes, int32_t type);

// Test seam for running out of memory: while a type is set, every allocation of that type
// fails as when memory is short. -1 (the default) ends it.
void AllocFailType(int32_t type);
// Bytes currently allocated under the type (0 for a type outside 0..18).
int64_t GetMemTypeBytes(int32_t type);
// The sum of all counters, as the memory overview shows it.
int64_t GetMemTotalBytes();
