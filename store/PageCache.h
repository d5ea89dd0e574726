#pragma once
// The page cache.
//
// File-backed sample records keep their samples in channel files; the cache brings
// their blocks into memory one page (kPageSize bytes, exactly one block) at a time.
// A virtual sample pointer takes the page of the block it enters (AllocPage) and
// leaves it when it moves on (FreePage). A block goes into a free page, a new page
// while fewer than sb_MaxPages exist, or the least recently used page without users;
// a page that was written (dirty) is written back before it is reused, together with
// the dirty pages that adjoin it in the file, in ascending file order, so a long edit
// writes its file sequentially. When every page is in use, pages beyond the maximum
// are forced into being.
//
// The cache is the list SysBase->sb_Pages with its count; it is a short list (15 pages
// by default) searched linearly. A page belongs to a block when its record, start and
// end match the block's; the block is then resident, its be_Data points at the page
// memory and its be_Page at the page.
//
// A page whose read failed is marked PE_INVALID: it holds zeros (never another block's
// bytes), is never written back, and gives up its block when its last user leaves, so
// the next visit reads again.
//
// Playback never goes through the cache: it reads channel files itself, so every dirty
// page of a project is written back (WriteAllPagesForProjekt) before it plays.
//
// GUI thread only, no locks.

#include <cstdint>

#include "store/Lists.h"

struct SampleInfo;
struct BlockEntry;
struct ProjektInfo;
struct VPointer;

// pe_Flags: the OR of the modes (VP_READ, VP_WRITE, VP_REBUILD) of the pointers that
// took the page, plus the cache's own bit.
enum : uint32_t {
    PE_READ = 0x1,
    PE_DIRTY = 0x2,    // written: must be written back before the page is reused
    PE_REBUILD = 0x4,  // a pointer rebuilt the overview from it
    PE_INVALID = 0x100, // the read failed: contents are zeros, never written back
};

struct PageEntry {
    Node pe_Node;             // in SysBase->sb_Pages
    uint8_t* pe_Memory;       // kPageSize bytes (type 6)
    int32_t pe_Size;          // kPageSize
    SampleInfo* pe_Sample;    // the record whose block the page holds; null: free
    uint32_t pe_Flags;
    int32_t pe_Users;         // pointers currently on the page
    int32_t pe_Start;         // the held block's first sample
    int32_t pe_End;           // and end sample
    int64_t pe_PhysStart;     // the held block's first byte (memory bytes)
    int64_t pe_PhysEnd;       // and end byte
    int32_t pe_LastUse;       // sb_PageClock when the last user left
    BlockEntry* pe_Block;     // the held block
};

// A new page appended to the cache; without force only while fewer than sb_MaxPages
// pages exist. Null on failure.
PageEntry* AllocPageEntry(int force);
// Frees a page that its caller has already taken out of sb_Pages.
void FreePageEntry(PageEntry* page);

// The resident page of the pointer's block, or null.
PageEntry* FindthisPage(VPointer* pointer);
// The resident page of a block of a record, or null.
PageEntry* FindPageOfBlock(const SampleInfo* sample, const BlockEntry* block);

// The pointer takes / leaves the page of its current block. 1 or 0.
int AllocPage(VPointer* pointer);
void FreePage(VPointer* pointer);

// Writes one page; the whole run of dirty pages around it. 1 or 0.
int WritePage(PageEntry* page);
int WriteDirtyPages(PageEntry* page);

// Writes back / releases the pages of a record; writes back per project. 1 or 0.
int WriteAllPagesForSI(SampleInfo* sample);
int FreeAllPagesForSI(SampleInfo* sample);
// Marks every page of the record clean without writing it: for records whose file may
// not or could not be written, before their pages go back.
void DropDirtyPagesForSI(SampleInfo* sample);
int WriteAllPagesForProjekt(ProjektInfo* project);

// Marks the blocks lying wholly inside from..to as about to be overwritten, so paging
// them in skips the read. For a project the positions are per channel frame.
void MarkBlocksDirty(SampleInfo* sample, int32_t from, int32_t to);
void MarkProjektBlocksDirty(ProjektInfo* project, int32_t from, int32_t to);

// With no project open, frees pages until two remain.
void FreeUnusedPages();
// While the program is idle: frees the pages no pointer stands on and nothing waits to be
// written from, until two remain; their blocks are read again when next visited.
void ReleaseIdlePages();

// Called with every page just before WritePage writes it (tests watch the write order
// through it). Null: nothing.
extern void (*PageWriteObserver)(const PageEntry* page);
