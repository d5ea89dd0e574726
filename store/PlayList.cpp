// Pools of play-list entries and block entries.
//
// Both records are created and freed all the time (every block of every record,
// every object, marker, curve point and timed event), so they come from pools of
// kPoolEntries records that are threaded onto a free list once and never given
// back: taking and returning an entry is one list operation at the head, with no
// search and no call into the allocator.

#include "store/PlayList.h"

#include <cstring>
#include <new>

#include "store/Alloc.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"

namespace {

// The header of one pool: its node in sb_BEPools / sb_PLPools and the memory it
// hands out.
struct PoolInfo {
    Node pp_Node;
    void* pp_Start;
    void* pp_End;
};

// Allocates a pool of `count` records of `recordSize` bytes, threads them onto
// the free list and counts them. 1, or 0 when memory is short (nothing is left
// behind then).
int CreatePool(int32_t recordSize, int32_t memType, int32_t infoType, ListHeader* pools,
               int32_t* poolCount, ListHeader* freeList, int32_t* freeCount)
{
    auto* info = static_cast<PoolInfo*>(MyAllocGlobalPtr(sizeof(PoolInfo), infoType));
    if (!info)
        return 0;
    const int32_t bytes = recordSize * kPoolEntries;
    auto* memory = static_cast<uint8_t*>(MyAllocGlobalPtr(bytes, memType));
    if (!memory) {
        MyFreeGlobalPtr(info, sizeof(PoolInfo), infoType);
        return 0;
    }
    info->pp_Start = memory;
    info->pp_End = memory + bytes;
    AddTail(pools, ToNode(info));
    ++*poolCount;
    for (int32_t i = 0; i < kPoolEntries; ++i)
        AddTail(freeList, reinterpret_cast<Node*>(memory + i * recordSize));
    *freeCount += kPoolEntries;
    return 1;
}

// Gives every pool of one kind back to the system; their records are gone with them.
void FreePools(int32_t recordSize, int32_t memType, int32_t infoType, ListHeader* pools,
               int32_t* poolCount, ListHeader* freeList, int32_t* freeCount)
{
    while (Node* node = RemHead(pools)) {
        auto* info = FromNode<PoolInfo>(node);
        MyFreeGlobalPtr(info->pp_Start, recordSize * kPoolEntries, memType);
        MyFreeGlobalPtr(info, sizeof(PoolInfo), infoType);
    }
    *poolCount = 0;
    NewList(freeList);
    *freeCount = 0;
}

} // namespace

void FreeAllPools()
{
    SystemBase* sb = SysBase;
    if (!sb)
        return;
    FreePools(sizeof(BlockEntry), MT_BEPool, MT_BEPoolInfo, &sb->sb_BEPools, &sb->sb_BEPoolCount,
              &sb->sb_FreeBlockEntries, &sb->sb_FreeBlockEntryCount);
    FreePools(sizeof(PlayListEntry), MT_PLPool, MT_PLPoolInfo, &sb->sb_PLPools, &sb->sb_PLPoolCount,
              &sb->sb_FreePlayListEntries, &sb->sb_FreePlayListEntryCount);
}

MixEqBands DefaultObjectEq()
{
    MixEqBands eq{};
    eq.eq_Band[0] = {0.0f, 100.0f, 1.0f};
    eq.eq_Band[1] = {0.0f, 1000.0f, 1.0f};
    eq.eq_Band[2] = {0.0f, 10000.0f, 1.0f};
    return eq;
}

DynamicsSection DefaultObjectDynamics()
{
    DynamicsSection d{};
    d.ds_Attack = 50.0f;
    d.ds_Release = 150.0f;
    d.ds_Thres = -10.0f;
    d.ds_Ratio = 1.0f;
    d.ds_Gate = -100.0f;
    d.ds_Distortion = 0;
    d.ds_DistDB = -20;
    d.ds_Typ = DYN_COMP_MAX;
    return d;
}

// Block entries ------------------------------------------------------------------

BlockEntry* CreateBlockEntry()
{
    SystemBase* sb = SysBase;
    if (!sb) {
        INTERNAL_ERROR("No SystemBase in CreateBlockEntry");
        return nullptr;
    }
    if (IsListEmpty(&sb->sb_FreeBlockEntries) &&
        !CreatePool(sizeof(BlockEntry), MT_BEPool, MT_BEPoolInfo, &sb->sb_BEPools,
                    &sb->sb_BEPoolCount, &sb->sb_FreeBlockEntries, &sb->sb_FreeBlockEntryCount))
        return nullptr;
    Node* node = RemHead(&sb->sb_FreeBlockEntries);
    if (!node)
        return nullptr;
    --sb->sb_FreeBlockEntryCount;
    auto* entry = FromNode<BlockEntry>(node);
    // Pool memory is not cleared; a reused entry must not carry its old page or data.
    return new (entry) BlockEntry{};
}

void FreeBlockEntry(BlockEntry* entry)
{
    if (!entry) {
        INTERNAL_ERROR("No BlockEntry in FreeBlockEntry");
        return;
    }
    AddHead(&SysBase->sb_FreeBlockEntries, ToNode(entry));
    ++SysBase->sb_FreeBlockEntryCount;
}

void FreeBlockList(ListHeader* list)
{
    while (Node* node = RemHead(list))
        FreeBlockEntry(FromNode<BlockEntry>(node));
}

// Play-list entries ---------------------------------------------------------------

PlayListEntry* CreatePlayListEntry(const char* sourceFile, long line)
{
    SystemBase* sb = SysBase;
    if (!sb) {
        InternalError("No SystemBase in CreatePlayListEntry", sourceFile, line);
        return nullptr;
    }
    if (IsListEmpty(&sb->sb_FreePlayListEntries) &&
        !CreatePool(sizeof(PlayListEntry), MT_PLPool, MT_PLPoolInfo, &sb->sb_PLPools,
                    &sb->sb_PLPoolCount, &sb->sb_FreePlayListEntries,
                    &sb->sb_FreePlayListEntryCount)) {
        InternalError("Error in CreatePLPool", sourceFile, line);
        return nullptr;
    }
    Node* node = RemHead(&sb->sb_FreePlayListEntries);
    if (!node) {
        InternalError("List error in CreatePlayListEntry", sourceFile, line);
        return nullptr;
    }
    --sb->sb_FreePlayListEntryCount;

    // Every field the defaults below do not name starts at zero.
    auto* e = new (FromNode<PlayListEntry>(node)) PlayListEntry{};
    e->pl_Sample = nullptr;
    e->pl_Projekt = nullptr;
    e->pl_Pos = 0;
    e->pl_Low = -30000;
    e->pl_High = 30000;
    e->pl_Colour = 0xFFFFFF;
    e->pl_ObjFlags = 0;
    e->pl_Volume = 65535;
    e->pl_OrigTrack = -1;
    e->pl_EQ = DefaultObjectEq();
    e->pl_Dynamics = DefaultObjectDynamics();
    return e;
}

void FreePlayListEntry(PlayListEntry* entry)
{
    if (!entry) {
        INTERNAL_ERROR("No PlayListEntry in FreePlayListEntry");
        return;
    }
    AddHead(&SysBase->sb_FreePlayListEntries, ToNode(entry));
    ++SysBase->sb_FreePlayListEntryCount;
}

void FreePlayList(ListHeader* list)
{
    while (Node* node = RemHead(list)) {
        auto* entry = FromNode<PlayListEntry>(node);
        // Ranges, markers and curve points have no source; only objects hold a lock.
        if (entry->pl_Sample)
            UnLockSample(entry->pl_Sample);
        FreePlayListEntry(entry);
    }
}

void FreePlayListCounted(ListHeader* list, int32_t* count)
{
    FreePlayList(list);
    if (count)
        *count = 0;
}

// CD markers -----------------------------------------------------------------------------------

int IsCDTrackMarker(const PlayListEntry* marker)
{
    return marker && (marker->pl_Flags & CURSOR_CDTRACK) ? 1 : 0;
}

int IsCDSubIndexMarker(const PlayListEntry* marker)
{
    return marker && (marker->pl_Flags & CURSOR_CDSUBINDEX) ? 1 : 0;
}

int IsCDPauseMarker(const PlayListEntry* marker)
{
    return marker && (marker->pl_Flags & CURSOR_CDPAUSE) ? 1 : 0;
}

int32_t CountCDMarkers(const ProjektInfo* project)
{
    if (!project)
        return 0;
    int32_t count = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Flags & (CURSOR_CDTRACK | CURSOR_CDSUBINDEX | CURSOR_CDPAUSE))
            ++count;
    return count;
}
