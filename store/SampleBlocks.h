#pragma once
// The blocks and the memory of a sample record (store/SampleInfo.h): sample widths, the pool of
// block entries, finding the block of a position, and growing or shrinking a record's data in
// RAM or in its channel file.
//
// GUI thread only.

#include <cstdint>

struct BlockEntry;
struct ListHeader;
struct SampleInfo;

// Sizes -----------------------------------------------------------------------
int32_t BytesPerSample(int32_t bits);
int32_t FileBytesPerSample(int32_t bits);

// Pools and entries -----------------------------------------------------------
BlockEntry* CreateBlockEntry();
void FreeBlockEntry(BlockEntry* entry);
void FreeBlockList(ListHeader* list);

// Blocks of a record ----------------------------------------------------------
BlockEntry* FindBlockEntry(SampleInfo* sample, int32_t position);
BlockEntry* FindLastBlockEntry(SampleInfo* sample);
int SetSampleSize(SampleInfo* sample, int32_t newLength);
int SetSampleSizeAdd(SampleInfo* sample, int32_t newLength);
int SetSampleSizeSub(SampleInfo* sample, int32_t newLength);

// Memory of a record ----------------------------------------------------------
int AllocSampleMem(SampleInfo* sample, int32_t length, int32_t bits, uint32_t flags);
int FreeSampleMem(SampleInfo* sample);
void SetSampleFormat(SampleInfo* sample, int32_t bits, int32_t bytesPerSample);
