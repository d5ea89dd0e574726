/*
 * Brings blocks of file-backed sample records into page memory for virtual pointers and gets
 * changed pages back into their files. AllocPage looks for the resident page or has GetFreePage
 * supply one, fills it from the file or with zeros, and links block and page both ways; FreePage
 * ends that use and stamps the page, which ranks it for reuse. Dirty pages reach the file through
 * WritePage, and WriteDirtyPages extends this to the adjoining run. Before a record gives up its
 * pages they must be written or marked clean, since FreeAllPagesForSI refuses unsaved ones.
 */
#include "store/PageCache.h"

#include <climits>
#include <cstring>
#include <vector>

#include "platform/DebugCheck.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/ChannelFiles.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/WavTransaction.h"

void (*PageWriteObserver)(const PageEntry* page) = nullptr;

namespace {

// Channel files hold 8-bit data unsigned, memory holds it signed.
void FlipSigns(uint8_t* data, int32_t bytes)
{
    // Turning the top bit over maps 0x80 in the file to 0 in memory and 0xFF to 127; a second pass
    // restores the byte, so one loop serves both directions.
    for (int32_t i = 0; i < bytes; ++i)
        data[i] ^= 0x80;
}

bool IsEightBit(const SampleInfo* sample) { return sample->si_BytesPerSample == 1; }

bool IsDirty(const PageEntry* page) { return (page->pe_Flags & PE_DIRTY) != 0; }

// The page gives up its block: the block no longer points into memory that is about to
// hold another block's bytes.
void Disown(PageEntry* page)
{
    BlockEntry* block = page->pe_Block;
    // Only a link to this very page is cut. A block with BE_OWNMEMORY keeps its be_Data, which is
    // not the page's memory.
    if (block && block->be_Page == page) {
        block->be_Page = nullptr;
        if (!(block->be_Flags & BE_OWNMEMORY))
            block->be_Data = nullptr;
    }
    // A null pe_Sample is what marks the page free for GetFreePage, and clearing the flags keeps a
    // dirty or invalid mark from passing to the next block.
    page->pe_Sample = nullptr;
    page->pe_Block = nullptr;
    page->pe_Flags = 0;
}

// The dirty, unused page of the same record that ends where `page` starts / starts
// where it ends.
PageEntry* DirtyNeighbour(const PageEntry* page, bool before)
{
    for (PageEntry* p : ListItems<PageEntry>(SysBase->sb_Pages)) {
        if (p == page || p->pe_Sample != page->pe_Sample || p->pe_Users != 0 || !IsDirty(p))
            continue;
        // Adjoining means equal byte positions: for a page holding bytes 4096 to 8192, the one
        // before ends at 4096 and the one after starts at 8192.
        if (before ? p->pe_PhysEnd == page->pe_PhysStart : p->pe_PhysStart == page->pe_PhysEnd)
            return p;
    }
    return nullptr;
}

// Writes the dirty run that ends where `page` starts, earliest page first.
int WriteRunBefore(PageEntry* page, int depth)
{
    // The recursion reaches the start of the run before it writes anything: with three dirty pages
    // in a row and page being the third, the first is written, then the second, and the third is
    // left to the caller. The depth limit bounds the recursion by the number of pages.
    PageEntry* prev = DirtyNeighbour(page, true);
    if (!prev || depth > SysBase->sb_PageCount)
        return 1;
    if (!WriteRunBefore(prev, depth + 1))
        return 0;
    return WritePage(prev);
}

// A page for a block: a free one, a new one below the maximum, the least recently used
// one without users (written back first when dirty), or a forced new one.
PageEntry* GetFreePage()
{
    SystemBase* sb = SysBase;
    for (PageEntry* p : ListItems<PageEntry>(sb->sb_Pages))
        if (p->pe_Users == 0 && !p->pe_Sample)
            return p;
    if (sb->sb_PageCount < sb->sb_MaxPages)
        if (PageEntry* p = AllocPageEntry(0))
            return p;
    PageEntry* oldest = nullptr;
    // The stamps set by FreePage rank the idle pages: of pages stamped 7, 12 and 9 the one stamped
    // 7 goes. Pages with users are passed over, as pointers still stand on their memory.
    for (PageEntry* p : ListItems<PageEntry>(sb->sb_Pages))
        if (p->pe_Users == 0 && p->pe_LastUse < sb->sb_PageClock &&
            (!oldest || p->pe_LastUse < oldest->pe_LastUse))
            oldest = p;
    // If the write-back fails, the old page keeps its block and its unsaved samples, and the
    // request falls through to a forced page.
    if (oldest && (!IsDirty(oldest) || WriteDirtyPages(oldest)))
        return oldest;
    return AllocPageEntry(1);
}

#if defined(ZUB_CHECKS)
// Whether a pointer that takes its page may write it: the samples of a channel file the user
// had on the disk change only inside a WavTransaction of their project, which journals them
// and commits or takes back the step whole. Overview levels, files the program made (imports,
// takes, undo copies, clips) and read-only projects are not the rule's.
bool PageWriteKeepsTheStepRule(const VPointer* pointer)
{
    const SampleInfo* sample = pointer->vp_Sample;
    const SampleFile* file = sample->si_Extension;
    if (!(pointer->vp_Mode & VP_WRITE) || sample->si_SubLevel != 0 || !file || !file->sf_Found)
        return true;
    for (ProjektInfo* project : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples))
            if (channel == sample)
                return (project->pi_ProjektFlags & PF_READONLY) || WavTransaction::IsOpen(project);
    return true;
}
#endif

} // namespace

PageEntry* AllocPageEntry(int force)
{
    SystemBase* sb = SysBase;
    if (!sb)
        return nullptr;
    if (!force && sb->sb_PageCount >= sb->sb_MaxPages)
        return nullptr;
    auto* page = static_cast<PageEntry*>(MyAllocGlobalPtr(int32_t(sizeof(PageEntry)), MT_PageEntry));
    if (!page) {
        INTERNAL_ERROR("No memory for PE");
        return nullptr;
    }
    page->pe_Memory = static_cast<uint8_t*>(MyAllocGlobalPtr(kPageSize, MT_PageMemory));
    // Without force this failure stays quiet, because GetFreePage can still reuse a page; a forced
    // page is its last resort, so there it is reported. The entry is given back either way and
    // never enters the list half built.
    if (!page->pe_Memory) {
        if (force)
            INTERNAL_ERROR("No memory for PageMemory!");
        MyFreeGlobalPtr(page, int32_t(sizeof(PageEntry)), MT_PageEntry);
        return nullptr;
    }
    AddTail(&sb->sb_Pages, ToNode(page));
    ++sb->sb_PageCount;
    page->pe_Size = kPageSize;
    page->pe_Sample = nullptr;
    return page;
}

void FreePageEntry(PageEntry* page)
{
    if (!page) {
        INTERNAL_ERROR("No Page");
        return;
    }
    if (SysBase)
        --SysBase->sb_PageCount;
    if (page->pe_Memory)
        MyFreeGlobalPtr(page->pe_Memory, kPageSize, MT_PageMemory);
    else
        INTERNAL_ERROR("Page has no memory");
    MyFreeGlobalPtr(page, int32_t(sizeof(PageEntry)), MT_PageEntry);
}

PageEntry* FindPageOfBlock(const SampleInfo* sample, const BlockEntry* block)
{
    if (!SysBase || !sample || !block)
        return nullptr;
    int32_t left = SysBase->sb_PageCount;
    for (PageEntry* p : ListItems<PageEntry>(SysBase->sb_Pages)) {
        if (left-- <= 0)
            break;
        // The match goes by record and sample range, not by be_Page, so a page is found even when
        // the block entry carries no link to it; AllocPage then sets the links again.
        if (p->pe_Sample == sample && p->pe_Start == block->be_Start && p->pe_End == block->be_End)
            return p;
    }
    return nullptr;
}

PageEntry* FindthisPage(VPointer* pointer)
{
    if (!pointer) {
        INTERNAL_ERROR("No BP in FindthisPage");
        return nullptr;
    }
    return FindPageOfBlock(pointer->vp_Sample, pointer->vp_Block);
}

int AllocPage(VPointer* pointer)
{
    if (!pointer) {
        INTERNAL_ERROR("No BP in AllocPage");
        return 0;
    }
    NewDitherStart(pointer);
    SampleInfo* sample = pointer->vp_Sample;
    BlockEntry* block = pointer->vp_Block;
    if (!sample || !block)
        return 0;
    if (sample->si_Flags & MEM_RAM)
        return 1;
    ZUB_CHECK(PageWriteKeepsTheStepRule(pointer), "a page of a file the user opened is written outside a WavTransaction");
    PageEntry* page = FindPageOfBlock(sample, block);
    if (!page) {
        page = GetFreePage();
        if (!page) {
            INTERNAL_ERROR("No GetPage in AllocPage");
            return 0;
        }
        Disown(page);
        if (block->be_Flags & BE_OVERWRITE) {
            // The caller overwrites the block; what it leaves unwritten (an aborted
            // effect) must not be another block's bytes.
            std::memset(page->pe_Memory, 0, size_t(kPageSize));
        } else if (ReadPosition(sample, page->pe_Memory, block->be_Bytes, block->be_PhysStart)) {
            if (IsEightBit(sample))
                FlipSigns(page->pe_Memory, block->be_Bytes);
        } else {
            // The read has been reported. The page reads as silence and is never
            // written back, so the block's place in the file keeps what it had.
            std::memset(page->pe_Memory, 0, size_t(kPageSize));
            page->pe_Flags = PE_INVALID;
        }
        page->pe_Sample = sample;
        page->pe_Start = block->be_Start;
        page->pe_End = block->be_End;
        page->pe_PhysStart = block->be_PhysStart;
        page->pe_PhysEnd = BlockPhysEnd(block);
        page->pe_Block = block;
        page->pe_Users = 0;
    }
    block->be_Data = page->pe_Memory;
    block->be_Page = page;
    ++page->pe_Users;
    // The mode bits double as page flags, so a pointer that may write marks the page dirty on
    // entry, before it has changed a sample. The flags add up over the pointers that share the
    // page.
    page->pe_Flags |= pointer->vp_Mode & (PE_READ | PE_DIRTY | PE_REBUILD);
    return 1;
}

void FreePage(VPointer* pointer)
{
    if (!pointer) {
        INTERNAL_ERROR("No BP in FreePage");
        return;
    }
    SampleInfo* sample = pointer->vp_Sample;
    BlockEntry* block = pointer->vp_Block;
    if (!sample || !block || (sample->si_Flags & MEM_RAM))
        return;
    // be_Page is a shortcut that holds only while the page still names this block; otherwise the
    // list is searched. The test of pe_Users keeps an extra call from taking the count below 0.
    PageEntry* page = block->be_Page;
    if (!page || page->pe_Block != block)
        page = FindPageOfBlock(sample, block);
    if (!page || page->pe_Users <= 0)
        return;
    if (--page->pe_Users == 0) {
        page->pe_LastUse = SysBase->sb_PageClock++;
        if (page->pe_Flags & PE_INVALID)
            Disown(page);
    }
}

int WritePage(PageEntry* page)
{
    if (!page) {
        INTERNAL_ERROR("No PageEntry in WritePage");
        return 0;
    }
    SampleInfo* sample = page->pe_Sample;
    if (!sample)
        return 1;
    // An invalid page skips the file but still loses its dirty mark below, so the callers see
    // success and can go on.
    if (!(page->pe_Flags & PE_INVALID)) {
        if (PageWriteObserver)
            PageWriteObserver(page);
        const int32_t bytes = int32_t(page->pe_PhysEnd - page->pe_PhysStart);
        const bool flip = IsEightBit(sample);
        // The samples are flipped in the page itself, so they are flipped back before the result
        // is looked at: after a failed write the memory must be signed again too, with the page
        // still dirty for another try.
        if (flip)
            FlipSigns(page->pe_Memory, bytes);
        int ok = WritePosition(sample, page->pe_Memory, bytes, page->pe_PhysStart, 1);
        if (flip)
            FlipSigns(page->pe_Memory, bytes);
        if (!ok)
            return 0; // shown by the write

    }
    page->pe_Flags &= ~PE_DIRTY;
    // From now on the block has to be read when it is paged in again; with BE_OVERWRITE left on,
    // it would come up as zeros.
    if (page->pe_Block && page->pe_Block->be_Page == page)
        page->pe_Block->be_Flags &= ~BE_OVERWRITE;
    return 1;
}

int WriteDirtyPages(PageEntry* page)
{
    if (!page)
        return 0;
    if (!WriteRunBefore(page, 0))
        return 0;
    if (!WritePage(page))
        return 0;
    PageEntry* last = page;
    for (int32_t guard = SysBase->sb_PageCount; guard > 0; --guard) {
        PageEntry* next = DirtyNeighbour(last, false);
        if (!next)
            break;
        if (!WritePage(next))
            return 0;
        last = next;
    }
    return 1;
}

int WriteAllPagesForSI(SampleInfo* sample)
{
    if (!sample) {
        INTERNAL_ERROR("No SI in WriteAllPagesForSI");
        return 0;
    }
    if (sample->si_Flags & MEM_RAM)
        return 1;
    for (PageEntry* p : ListItems<PageEntry>(SysBase->sb_Pages)) {
        if (p->pe_Sample != sample)
            continue;
        // A used page is reported and written all the same. DirtyNeighbour passes over used pages,
        // so this loop is what reaches them.
        if (p->pe_Users > 0)
            INTERNAL_ERROR("Page used in WriteAllPagesForSI");
        if (IsDirty(p) && !WriteDirtyPages(p))
            return 0;
    }
    FinishWaveHeader(sample);
    return 1;
}

int FreeAllPagesForSI(SampleInfo* sample)
{
    if (!sample) {
        INTERNAL_ERROR("No SI in FreeAllPagesForSI");
        return 0;
    }
    for (PageEntry* p : ListItems<PageEntry>(SysBase->sb_Pages)) {
        if (p->pe_Sample != sample)
            continue;
        if (p->pe_Users > 0)
            INTERNAL_ERROR("Page used in FreeAllPagesForSI");
        // Unsaved samples are not thrown away: WriteAllPagesForSI or DropDirtyPagesForSI has to
        // come first. Pages met earlier in the list have already been released when this returns
        // 0.
        if (IsDirty(p) && !(p->pe_Flags & PE_INVALID)) {
            INTERNAL_ERROR("Page not written in FreeAllPagesForSI");
            return 0;
        }
        Disown(p);
        p->pe_Users = 0;
    }
    return 1;
}

void DropDirtyPagesForSI(SampleInfo* sample)
{
    if (!sample || !SysBase)
        return;
    for (PageEntry* p : ListItems<PageEntry>(SysBase->sb_Pages))
        if (p->pe_Sample == sample)
            p->pe_Flags &= ~PE_DIRTY;
}

int WriteAllPagesForProjekt(ProjektInfo* project)
{
    if (!project || (project->pi_ProjektFlags & PF_READONLY))
        return 1;
    // A failure is remembered but does not end the loop, so the remaining channels and overviews
    // still get written.
    int ok = 1;
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples)) {
        channel->si_SampleRate = project->pi_SampleRate;
        if (!WriteAllPagesForSI(channel))
            ok = 0;
        if (channel->si_SubSample && !WriteAllPagesForSI(channel->si_SubSample))
            ok = 0;
    }
    return ok;
}

void MarkBlocksDirty(SampleInfo* sample, int32_t from, int32_t to)
{
    if (!sample)
        return;
    // A block only partly inside must be read, because its other samples are kept. With blocks 0
    // to 100 and 100 to 200, the range 50 to 200 marks the second alone.
    for (BlockEntry* block : ListItems<BlockEntry>(sample->si_BlockList))
        if (block->be_Start >= from && block->be_End <= to)
            block->be_Flags |= BE_OVERWRITE;
}

void MarkProjektBlocksDirty(ProjektInfo* project, int32_t from, int32_t to)
{
    if (!project)
        return;
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples)) {
        // Frames become values in 64 bits: 1,500,000,000 stereo frames are 3,000,000,000 values,
        // which is then cut to INT32_MAX.
        const int64_t c = RecordChannels(channel);
        const int64_t f = int64_t(from) * c, t = int64_t(to) * c;
        MarkBlocksDirty(channel, int32_t(f > INT32_MAX ? INT32_MAX : f), int32_t(t > INT32_MAX ? INT32_MAX : t));
    }
}

void FreeUnusedPages()
{
    SystemBase* sb = SysBase;
    if (!sb || !IsListEmpty(&sb->sb_Projekts) || !IsListEmpty(&sb->sb_PLProjekts))
        return;
    while (sb->sb_PageCount > 2) {
        Node* node = RemHead(&sb->sb_Pages);
        if (!node)
            break;
        FreePageEntry(FromNode<PageEntry>(node));
    }
}

void ReleaseIdlePages()
{
    SystemBase* sb = SysBase;
    if (!sb)
        return;
    // The pages are collected first, because removing and freeing nodes during the walk would
    // break the iteration over the list.
    std::vector<PageEntry*> idle;
    for (PageEntry* p : ListItems<PageEntry>(sb->sb_Pages))
        if (p->pe_Users == 0 && !IsDirty(p))
            idle.push_back(p);
    for (PageEntry* p : idle) {
        if (sb->sb_PageCount <= 2)
            break;
        // Disown comes before the memory is freed, or the block's be_Data and be_Page would go on
        // pointing at it.
        Disown(p);
        RemoveNode(ToNode(p));
        FreePageEntry(p);
    }
}
