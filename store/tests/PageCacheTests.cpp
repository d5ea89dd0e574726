/*
 * Runs the page cache against real channel files and compares both the cache state and the bytes
 * that end up on disk. A test builds a record with its file, puts a bare pointer on a block, takes
 * the page with AllocPage, works on be_Data and lets go with FreePage. Page list, page count and
 * maximum are shared through SysBase, so tests that depend on eviction set sb_MaxPages first.
 * Changed samples may stay in memory until WriteAllPagesForSI, and FreeAllPagesForSI refuses while
 * a dirty page is left, so writing comes before dropping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TestUiBridge.h"
#include "store/testing/StoreFixture.h"
#include "store/Alloc.h"
#include "store/Conv.h"
#include "store/FilePrim.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

// Kept outside the fixture because RecordWrite is a free function and has no fixture object to
// reach.
std::vector<int32_t> g_written; // pe_PhysStart of every page written, in order

void RecordWrite(const PageEntry* page) { g_written.push_back(page->pe_PhysStart); }

class PageCacheTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        checkedMemTypes.clear(); // the tests drop their records themselves, page by page
        g_written.clear();
        PageWriteObserver = RecordWrite;
    }
    void TearDown() override
    {
        // The observer goes first, so nothing that happens while the records are dropped can land
        // in g_written.
        PageWriteObserver = nullptr;
        // DropRecord walks SysBase->sb_Pages and uses the global allocator, so it has to run
        // before the base class tears down.
        for (SampleInfo* s : records)
            DropRecord(s);
        StoreFixture::TearDown();
    }

    // A file-backed record of `length` samples over a channel file of matching size,
    // cut into one-page blocks as the store cuts them.
    SampleInfo* MakeRecord(const std::string& name, int32_t bits, int32_t length)
    {
        // Fields not set below must come zeroed from the allocator: si_Blocks, for one, is just
        // counted up in the loop.
        auto* s = static_cast<SampleInfo*>(MyAllocGlobalPtr(int32_t(sizeof(SampleInfo)), MT_SampleInfo));
        NewList(&s->si_BlockList);
        NewList(&s->si_VPointers);
        NewList(&s->si_Objects);
        NewList(&s->si_UsageMarks);
        NewList(&s->si_VolumeCurve);
        NewList(&s->si_PanCurve);
        s->si_Bits = bits;
        // Memory and file sizes are kept apart because they can differ: a 24-bit sample takes four
        // bytes as a float in memory and three in the file.
        s->si_BytesPerSample = BytesPerSample(bits);
        s->si_FileBytesPerSample = FileBytesPerSample(bits);
        s->si_Flags = MEM_HD;
        s->si_Channels = 1;
        s->si_Length = length;
        const int32_t perPage = kPageSize / s->si_BytesPerSample;
        // One block per page of memory. A length of 5.5 pages gives six blocks, the last one half
        // full; a length of 0 gives none.
        for (int32_t start = 0; start < length; start += perPage) {
            BlockEntry* b = CreateBlockEntry();
            b->be_Data = nullptr;
            b->be_Page = nullptr;
            b->be_Flags = 0;
            b->be_Start = start;
            // be_End is exclusive, and the last block stops at the length of the record instead of
            // at the page border.
            b->be_End = std::min(length, start + perPage);
            // Positions count memory bytes, not file bytes. Block 1 of a 24-bit record starts at
            // kPageSize here, but at three quarters of that in the packed file.
            b->be_PhysStart = start * s->si_BytesPerSample;
            b->be_Bytes = int32_t(b->be_End * s->si_BytesPerSample - b->be_PhysStart);
            AddTail(&s->si_BlockList, ToNode(b));
            ++s->si_Blocks;
        }
        auto* sf = static_cast<SampleFile*>(MyAllocGlobalPtr(int32_t(sizeof(SampleFile)), MT_SampleFile));
        std::snprintf(sf->sf_Path, sizeof sf->sf_Path, "%s/%s", dir.c_str(), name.c_str());
        sf->sf_File = OpenMMFile(sf->sf_Path, MM_CREATE | MM_READWRITE, 1);
        EXPECT_NE(sf->sf_File, nullptr);
        // The file has its full size from the start, so a page taken before anything was written
        // still finds bytes to read.
        EXPECT_EQ(SetFileSize(&sf->sf_File, int64_t(length) * s->si_FileBytesPerSample, sf->sf_Path),
                  int64_t(length) * s->si_FileBytesPerSample);
        s->si_Extension = sf;
        // TearDown works through this list, so a record is given back even when an ASSERT ends the
        // test early.
        records.push_back(s);
        return s;
    }
    // Takes a record down by force, whatever state the test left it in. Its pages are detached
    // first, because a page that kept pe_Sample would point into freed memory.
    void DropRecord(SampleInfo* s)
    {
        for (PageEntry* p : ListItems<PageEntry>(SysBase->sb_Pages))
            if (p->pe_Sample == s) {
                // Clearing flags and users by hand turns even a dirty or held page into a free
                // one. Its changes are thrown away, and the page itself stays in the list.
                p->pe_Sample = nullptr;
                p->pe_Flags = 0;
                p->pe_Users = 0;
            }
        if (s->si_Extension) {
            // The handle is null when opening failed, since MakeRecord only reports that and
            // carries on. It lives inside the SampleFile, so it is closed before that memory goes.
            if (s->si_Extension->sf_File)
                Close(s->si_Extension->sf_File);
            MyFreeGlobalPtr(s->si_Extension, int32_t(sizeof(SampleFile)), MT_SampleFile);
        }
        FreeBlockList(&s->si_BlockList);
        MyFreeGlobalPtr(s, int32_t(sizeof(SampleInfo)), MT_SampleInfo);
    }
    // Walks the list from its head, counting from 0. The index must be below si_Blocks, as the
    // walk does not look for the end of the list.
    static BlockEntry* Block(SampleInfo* s, int index)
    {
        BlockEntry* b = ListFirst<BlockEntry>(&s->si_BlockList);
        while (index-- > 0)
            b = ListNext(b);
        return b;
    }
    // A pointer that stands on a block; the cache only reads these fields.
    static VPointer On(SampleInfo* s, int block, uint32_t mode)
    {
        // The other fields start at zero and the pointer is linked into no list here, so it needs
        // a FreePage for its AllocPage but no FreeVPointer.
        VPointer vp{};
        vp.vp_Sample = s;
        vp.vp_Block = Block(s, block);
        vp.vp_Mode = mode;
        return vp;
    }
    // Opens the file by its path and so goes around the cache: changes that sit in a dirty page do
    // not show up here.
    std::vector<unsigned char> FileBytes(SampleInfo* s) const
    {
        std::ifstream in(s->si_Extension->sf_Path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    // Wraps around in 16 bits: sample 0 gives 7, sample 1 gives 38, and sample 1057 gives 32774,
    // stored as -32762. As 31 is odd, the values repeat only after 65536 samples.
    static int16_t Pattern(int32_t i) { return int16_t(i * 31 + 7); }

    // Must be declared before `use`, which holds on to it: members are built in this order and
    // destroyed in reverse.
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    std::vector<SampleInfo*> records;
};

// Blocks visited out of order through a cache of two pages: every block passes through
// eviction and write-back, and the file ends byte for byte as written.
TEST_F(PageCacheTest, FileWrittenThroughTheCacheReadsBackIdentical)
{
    const int32_t perPage = kPageSize / 2;
    const int32_t length = 5 * perPage + perPage / 2;
    SampleInfo* s = MakeRecord("Song.S0", 16, length);
    SysBase->sb_MaxPages = 2;
    // No block comes twice and no two visits in a row are neighbours, so with two pages the
    // earlier blocks have to be evicted to make room.
    for (int block : {3, 0, 5, 1, 4, 2}) {
        VPointer vp = On(s, block, VP_WRITE);
        ASSERT_EQ(AllocPage(&vp), 1);
        BlockEntry* b = vp.vp_Block;
        auto* data = reinterpret_cast<int16_t*>(b->be_Data);
        // be_Data starts at the block's own first sample, so the index is taken relative to
        // be_Start.
        for (int32_t i = b->be_Start; i < b->be_End; ++i)
            data[i - b->be_Start] = Pattern(i);
        FreePage(&vp);
    }
    EXPECT_EQ(SysBase->sb_PageCount, 2);
    // The blocks still held in the two pages reach the file here at the latest; the byte
    // comparison below would fail without it.
    ASSERT_EQ(WriteAllPagesForSI(s), 1);

    std::vector<unsigned char> bytes = FileBytes(s);
    ASSERT_EQ(bytes.size(), size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        // Samples lie in the file with the low byte first.
        int16_t v = int16_t(bytes[size_t(2 * i)] | bytes[size_t(2 * i + 1)] << 8);
        ASSERT_EQ(v, Pattern(i)) << "sample " << i;
    }

    // Back through the cache from cold pages, in reverse.
    ASSERT_EQ(FreeAllPagesForSI(s), 1);
    for (int block = 5; block >= 0; --block) {
        VPointer vp = On(s, block, VP_READ);
        ASSERT_EQ(AllocPage(&vp), 1);
        BlockEntry* b = vp.vp_Block;
        auto* data = reinterpret_cast<const int16_t*>(b->be_Data);
        for (int32_t i = b->be_Start; i < b->be_End; ++i)
            ASSERT_EQ(data[i - b->be_Start], Pattern(i)) << "sample " << i;
        FreePage(&vp);
    }
    EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
}

// The same through the virtual sample pointers that editing and effects use.
TEST_F(PageCacheTest, PointerWalkThroughTheCacheRoundTrips)
{
    // Three full pages and a rest, so the walk has to change pages on its own at least three times
    // and does not end on a page border.
    const int32_t length = 3 * (kPageSize / 2) + 1001;
    SampleInfo* s = MakeRecord("Walk.S0", 16, length);
    SysBase->sb_MaxPages = 2;
    VPointer* w = CreateShortPointer(s, 0, VP_WRITE, VP_HERE, 0);
    ASSERT_NE(w, nullptr);
    for (int32_t i = 0; i < length; ++i)
        PutNextSample(w, Pattern(i));
    // Lets go of the page the walk ended on before the pages are written and dropped.
    FreeVPointer(w, VP_HERE);
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    ASSERT_EQ(FreeAllPagesForSI(s), 1);

    std::vector<unsigned char> bytes = FileBytes(s);
    ASSERT_EQ(bytes.size(), size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i)
        ASSERT_EQ(int16_t(bytes[size_t(2 * i)] | bytes[size_t(2 * i + 1)] << 8), Pattern(i)) << i;

    // All pages were dropped above, so this walk loads from the file. Samples come back as
    // unscaled floats, 7 as 7.0, and a float holds each 16-bit value exactly, which allows an
    // exact comparison.
    VPointer* r = CreateShortPointer(s, 0, VP_READ, VP_HERE, 0);
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < length; ++i)
        ASSERT_EQ(GetNextSample(r), float(Pattern(i))) << i;
    FreeVPointer(r, VP_HERE);
}

// Evicting one dirty page also writes the dirty pages next to it, in ascending file position. Only
// the least recently used page gives up its block; the neighbours stay cached.
TEST_F(PageCacheTest, DirtyNeighboursAreWrittenInFileOrder)
{
    SampleInfo* s = MakeRecord("Order.S0", 16, 4 * (kPageSize / 2));
    SysBase->sb_MaxPages = 3;
    VPointer p[3] = {On(s, 0, VP_WRITE), On(s, 1, VP_WRITE), On(s, 2, VP_WRITE)};
    // All three pages are held at the same time, so each block needs a page of its own and the
    // cache is full afterwards.
    for (auto& vp : p)
        ASSERT_EQ(AllocPage(&vp), 1);
    EXPECT_EQ(SysBase->sb_PageCount, 3);
    // The middle page is left first, so it is the least recently used one.
    FreePage(&p[1]);
    FreePage(&p[0]);
    FreePage(&p[2]);
    // The fourth block finds no free page and triggers the eviction.
    VPointer next = On(s, 3, VP_READ);
    ASSERT_EQ(AllocPage(&next), 1);
    // Had the evicted page been written alone, the log would hold kPageSize and nothing else; in
    // order of use, it would start with kPageSize.
    EXPECT_EQ(g_written, (std::vector<int32_t>{0, kPageSize, 2 * kPageSize}));
    EXPECT_EQ(FindPageOfBlock(s, Block(s, 1)), nullptr) << "the middle page was reused";
    EXPECT_EQ(SysBase->sb_PageCount, 3);
    FreePage(&next);
}

TEST_F(PageCacheTest, LeastRecentlyUsedPageIsReused)
{
    SampleInfo* s = MakeRecord("Lru.S0", 16, 3 * (kPageSize / 2));
    SysBase->sb_MaxPages = 2;
    // The second visit to block 0 makes block 1 the oldest. Reuse by order of loading would throw
    // out block 0 instead, so the sequence tells the two rules apart.
    for (int block : {0, 1, 0}) {
        VPointer vp = On(s, block, VP_READ);
        ASSERT_EQ(AllocPage(&vp), 1);
        FreePage(&vp);
    }
    VPointer c = On(s, 2, VP_READ);
    ASSERT_EQ(AllocPage(&c), 1);
    EXPECT_NE(FindPageOfBlock(s, Block(s, 0)), nullptr);
    EXPECT_EQ(FindPageOfBlock(s, Block(s, 1)), nullptr);
    EXPECT_TRUE(g_written.empty()) << "clean pages are reused without a write";
    FreePage(&c);
}

// sb_MaxPages is a soft limit: when each page has a user, a further request gets an additional
// page rather than a failure, here a third one with a maximum of two.
TEST_F(PageCacheTest, PagesBeyondTheMaximumWhenAllAreInUse)
{
    SampleInfo* s = MakeRecord("Force.S0", 16, 3 * (kPageSize / 2));
    SysBase->sb_MaxPages = 2;
    VPointer p[3] = {On(s, 0, VP_READ), On(s, 1, VP_READ), On(s, 2, VP_READ)};
    for (auto& vp : p)
        ASSERT_EQ(AllocPage(&vp), 1);
    EXPECT_EQ(SysBase->sb_PageCount, 3);
    for (auto& vp : p)
        FreePage(&vp);
    FreeAllPagesForSI(s);
}

// No sample is stored in this test. The dirty flag comes from VP_WRITE alone at the moment
// AllocPage hands out the page, so code that writes through be_Data need not set it.
TEST_F(PageCacheTest, WritingPointerMakesThePageDirtyWhenItTakesIt)
{
    SampleInfo* s = MakeRecord("Dirty.S0", 16, 2 * (kPageSize / 2));
    VPointer r = On(s, 0, VP_READ);
    VPointer w = On(s, 1, VP_WRITE);
    ASSERT_EQ(AllocPage(&r), 1);
    ASSERT_EQ(AllocPage(&w), 1);
    EXPECT_EQ(FindthisPage(&r)->pe_Flags & PE_DIRTY, 0u);
    EXPECT_EQ(FindthisPage(&w)->pe_Flags & PE_DIRTY, PE_DIRTY);
    EXPECT_EQ(FindthisPage(&w)->pe_Users, 1);
    FreePage(&r);
    FreePage(&w);
    // Releasing the pointer does not clean the page. The call returns 0 and shows a message until
    // the page of block 1 has been written, then succeeds.
    EXPECT_EQ(FreeAllPagesForSI(s), 0) << "a dirty page cannot just be dropped";
    EXPECT_TRUE(ui.ShownContaining("Page not written in FreeAllPagesForSI"));
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    EXPECT_EQ(FreeAllPagesForSI(s), 1);
}

// Channel files hold 8-bit data unsigned; memory holds it signed.
TEST_F(PageCacheTest, EightBitDataFlipsSignAndWritesBackUnchanged)
{
    const int32_t length = kPageSize + 300;
    SampleInfo* s = MakeRecord("Byte.S0", 8, length);
    std::vector<unsigned char> original(size_t(length) + 0);
    // As 7 is odd, the low byte of i * 7 + 1 runs through all 256 values, so both ends of the
    // unsigned range are covered.
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = uint8_t(i * 7 + 1);
    // The file is filled before any page is taken; a page loaded earlier would still show the old
    // content.
    SeekFile(s->si_Extension->sf_File, 0, SeekFromStart);
    ASSERT_EQ(WriteFileChecked(s->si_Extension->sf_File, original.data(), length, "", 1), length);

    for (int block : {0, 1}) {
        // Nothing is changed below, but taking the page for writing marks it dirty, which forces
        // the conversion back to unsigned.
        VPointer vp = On(s, block, VP_WRITE);
        ASSERT_EQ(AllocPage(&vp), 1);
        BlockEntry* b = vp.vp_Block;
        // File byte 1 has to appear as -127, byte 128 as 0 and byte 255 as 127.
        for (int32_t i = b->be_Start; i < b->be_End; ++i)
            ASSERT_EQ(int8_t(b->be_Data[i - b->be_Start]), int(original[size_t(i)]) - 128) << i;
        FreePage(&vp);
    }
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    // Two logged writes show that the pages really went out; otherwise an untouched file would
    // pass the next comparison too.
    EXPECT_EQ(g_written.size(), 2u);
    EXPECT_EQ(FileBytes(s), original);
}

TEST_F(PageCacheTest, TwentyFourBitPagesArePackedInTheFile)
{
    // A page holds kPageSize / 4 floats, so block 1 has just ten samples.
    const int32_t length = kPageSize / 4 + 10;
    SampleInfo* s = MakeRecord("Deep.S0", 24, length);
    // Runs from -1.0 at i = 0 through 0.0 at i = 1000 to 1.0 at i = 2000, then starts over.
    auto value = [](int32_t i) { return float((i % 2001) - 1000) / 1000.0f; };
    for (int block : {0, 1}) {
        VPointer vp = On(s, block, VP_WRITE);
        ASSERT_EQ(AllocPage(&vp), 1);
        BlockEntry* b = vp.vp_Block;
        auto* f = reinterpret_cast<float*>(b->be_Data);
        for (int32_t i = b->be_Start; i < b->be_End; ++i)
            f[i - b->be_Start] = value(i);
        FreePage(&vp);
    }
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    std::vector<unsigned char> bytes = FileBytes(s);
    ASSERT_EQ(bytes.size(), size_t(length) * 3);
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char* p = &bytes[size_t(3 * i)];
        // The three bytes go into the top of a 32-bit word, and the shift back down by 8 carries
        // the sign along: FF FF FF becomes -1, and 00 00 80 becomes -8388608.
        int32_t packed = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        // Rounded to the nearest step, as every direct writer of 24-bit data does.
        ASSERT_EQ(packed, FloatToInt24(value(i))) << i;
        // Full scale needs the limit: 1.0 * 8388608 is one more than 24 bits can hold and is
        // stored as 8388607, while -1.0 fits exactly.
        ASSERT_EQ(packed, std::min(8388607, int32_t(std::nearbyint(double(value(i)) * 8388608.0)))) << i;
    }
    ASSERT_EQ(FreeAllPagesForSI(s), 1);
    VPointer vp = On(s, 1, VP_READ);
    ASSERT_EQ(AllocPage(&vp), 1);
    const auto* f = reinterpret_cast<const float*>(vp.vp_Block->be_Data);
    // The tolerance of 0.00000025 is about two 24-bit steps, enough for the rounding and for a 1.0
    // that came back one step lower.
    for (int32_t i = vp.vp_Block->be_Start; i < length; ++i)
        ASSERT_NEAR(f[i - vp.vp_Block->be_Start], value(i), 1.0 / 4000000) << i;
    // Written back unchanged, the packed file stays as it was.
    FindthisPage(&vp)->pe_Flags |= PE_DIRTY;
    FreePage(&vp);
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    EXPECT_EQ(FileBytes(s), bytes);
}

// A block whose read fails must not show, nor write back, the bytes of the block the
// page held before.
TEST_F(PageCacheTest, FailedReadLeavesNoForeignBytesAndIsNeverWritten)
{
    const int32_t perPage = kPageSize / 2;
    SampleInfo* s = MakeRecord("Cut.S0", 16, 3 * perPage);
    VPointer first = On(s, 0, VP_WRITE);
    ASSERT_EQ(AllocPage(&first), 1);
    // Kept to show later that the failing read got this very page, the one with the old bytes in
    // it.
    PageEntry* page = FindthisPage(&first);
    std::memset(first.vp_Block->be_Data, 0x5A, size_t(kPageSize));
    FreePage(&first);
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    ASSERT_EQ(FreeAllPagesForSI(s), 1); // the page is free again but still holds 0x5A

    // Somebody cut the channel file in the middle of block 1.
    const int64_t cut = int64_t(perPage) * 2 + 100;
    // With two bytes a sample, this leaves block 0 and the first 100 bytes of block 1. Block 2
    // would start at 2 * kPageSize, past the new end, so its read gets nothing.
    ASSERT_EQ(SetFileSize(&s->si_Extension->sf_File, cut, s->si_Extension->sf_Path), cut);
    std::vector<unsigned char> before = FileBytes(s);

    // Removes the proper write of block 0 from the log, so that it must stay empty from here on.
    g_written.clear();
    ui.ClearEvents();
    // VP_WRITE would normally lead to a write-back; PE_INVALID has to win over it.
    VPointer vp = On(s, 2, VP_WRITE);
    ASSERT_EQ(AllocPage(&vp), 1) << "the cache goes on";
    EXPECT_TRUE(ui.ShownContaining("DOS-Fehler: Lese-Fehler in Datei"));
    EXPECT_EQ(FindthisPage(&vp), page) << "the same page memory was reused";
    EXPECT_TRUE(page->pe_Flags & PE_INVALID);
    for (int32_t i = 0; i < kPageSize; ++i)
        ASSERT_EQ(vp.vp_Block->be_Data[i], 0) << "byte " << i;
    vp.vp_Block->be_Data[0] = 1; // the user edits what is shown
    FreePage(&vp);
    EXPECT_EQ(FindPageOfBlock(s, Block(s, 2)), nullptr) << "gives up the block; the next visit reads again";
    // Having nothing to write counts as success, so the invalid page is passed over without an
    // error.
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    EXPECT_TRUE(g_written.empty());
    EXPECT_EQ(FileBytes(s), before);
    EXPECT_EQ(FreeAllPagesForSI(s), 1);
}

TEST_F(PageCacheTest, FailedWriteKeepsThePageDirtyAndForcesANewPage)
{
    SampleInfo* s = MakeRecord("Locked.S0", 16, 3 * (kPageSize / 2));
    // A handle that cannot write: every write-back fails.
    SampleFile* sf = s->si_Extension;
    Close(sf->sf_File);
    sf->sf_File = OpenMMFile(sf->sf_Path, MM_READ, 1);
    ASSERT_NE(sf->sf_File, nullptr);
    SysBase->sb_MaxPages = 2;
    // Both pages end up dirty and without a user. Neither can be written, so neither may be reused
    // without losing its data.
    for (int block : {0, 1}) {
        VPointer vp = On(s, block, VP_WRITE);
        ASSERT_EQ(AllocPage(&vp), 1);
        FreePage(&vp);
    }
    ui.ClearEvents();
    VPointer third = On(s, 2, VP_READ);
    ASSERT_EQ(AllocPage(&third), 1);
    // The cache goes one over the maximum of two instead of giving up a page it could not save.
    EXPECT_EQ(SysBase->sb_PageCount, 3);
    EXPECT_TRUE(ui.ShownContaining("Schreib-Fehler")); // the write says it, once
    PageEntry* p0 = FindPageOfBlock(s, Block(s, 0));
    ASSERT_NE(p0, nullptr);
    EXPECT_TRUE(p0->pe_Flags & PE_DIRTY);
    FreePage(&third);
    EXPECT_EQ(WriteAllPagesForSI(s), 0);

    // With a writable handle again, everything goes out.
    Close(sf->sf_File);
    // Opened without MM_CREATE, since the existing file is to be used again.
    sf->sf_File = OpenMMFile(sf->sf_Path, MM_READWRITE, 1);
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    EXPECT_EQ(FreeAllPagesForSI(s), 1);
}

TEST_F(PageCacheTest, BlocksMarkedForOverwriteSkipTheRead)
{
    const int32_t perPage = kPageSize / 2;
    SampleInfo* s = MakeRecord("Mark.S0", 16, 3 * perPage);
    // Ones in the file make a read visible: a page that was loaded would start with 1, one that
    // was not starts with 0.
    std::vector<char> ones(size_t(3 * kPageSize), 1);
    SeekFile(s->si_Extension->sf_File, 0, SeekFromStart);
    WriteFileChecked(s->si_Extension->sf_File, ones.data(), int32_t(ones.size()), "", 1);

    // The range begins ten samples into block 0 and ends inside block 2, so block 1 is the one
    // block it covers whole. The others still need their old samples from the file.
    MarkBlocksDirty(s, 10, 2 * perPage + 5);
    EXPECT_EQ(Block(s, 0)->be_Flags & BE_OVERWRITE, 0u) << "only partly inside";
    EXPECT_EQ(Block(s, 1)->be_Flags & BE_OVERWRITE, BE_OVERWRITE);
    EXPECT_EQ(Block(s, 2)->be_Flags & BE_OVERWRITE, 0u);

    VPointer vp = On(s, 1, VP_WRITE);
    ASSERT_EQ(AllocPage(&vp), 1);
    EXPECT_EQ(vp.vp_Block->be_Data[0], 0) << "not read from the file";
    FreePage(&vp);
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    // The mark is used up once the block has been taken and written; if it stayed, a later visit
    // would skip the read and lose the samples.
    EXPECT_EQ(Block(s, 1)->be_Flags & BE_OVERWRITE, 0u);
    FreeAllPagesForSI(s);

    // A project marks per frame: positions times the channel's si_Channels.
    auto* project = static_cast<ProjektInfo*>(MyAllocGlobalPtr(int32_t(sizeof(ProjektInfo)), MT_ProjektInfo));
    NewList(&project->pi_Samples);
    // With two channels, frame perPage is sample 2 * perPage, the start of block 2, and frame 3 *
    // perPage / 2 is sample 3 * perPage, its end. Without the factor the range would miss block 2.
    s->si_Channels = 2;
    AddTail(&project->pi_Samples, ToNode(s));
    MarkProjektBlocksDirty(project, perPage, 3 * perPage / 2);
    EXPECT_EQ(Block(s, 2)->be_Flags & BE_OVERWRITE, BE_OVERWRITE);
    // The record leaves the list before the project is freed, because the list head lies in the
    // project and TearDown still needs the record.
    RemoveNode(ToNode(s));
    MyFreeGlobalPtr(project, int32_t(sizeof(ProjektInfo)), MT_ProjektInfo);
}

TEST_F(PageCacheTest, ProjektWriteBackSkipsReadOnlyProjekts)
{
    SampleInfo* s = MakeRecord("Proj.S0", 16, kPageSize / 2);
    auto* project = static_cast<ProjektInfo*>(MyAllocGlobalPtr(int32_t(sizeof(ProjektInfo)), MT_ProjektInfo));
    NewList(&project->pi_Samples);
    AddTail(&project->pi_Samples, ToNode(s));
    project->pi_SampleRate = 48000;
    VPointer vp = On(s, 0, VP_WRITE);
    ASSERT_EQ(AllocPage(&vp), 1);
    FreePage(&vp);

    // A skipped project reports success although nothing is written, and its page stays dirty.
    // That is why the same call writes one page as soon as the flags are cleared.
    project->pi_ProjektFlags = PF_READONLY | PF_READONLY2;
    EXPECT_EQ(WriteAllPagesForProjekt(project), 1);
    EXPECT_TRUE(g_written.empty());
    project->pi_ProjektFlags = 0;
    EXPECT_EQ(WriteAllPagesForProjekt(project), 1);
    EXPECT_EQ(g_written.size(), 1u);
    // The write-back also passes the project's sample rate on to its record.
    EXPECT_EQ(s->si_SampleRate, 48000);
    RemoveNode(ToNode(s));
    MyFreeGlobalPtr(project, int32_t(sizeof(ProjektInfo)), MT_ProjektInfo);
}

TEST_F(PageCacheTest, UnusedPagesAreFreedDownToTwo)
{
    // The argument 1 forces a new page. Four of them bring the count to six, so the cache had two
    // pages before.
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(AllocPageEntry(1), nullptr);
    EXPECT_EQ(SysBase->sb_PageCount, 6);
    SysBase->sb_MaxPages = 6;
    EXPECT_EQ(AllocPageEntry(0), nullptr) << "only forced pages beyond the maximum";
    FreeUnusedPages();
    EXPECT_EQ(SysBase->sb_PageCount, 2);
    EXPECT_EQ(GetMemTypeBytes(MT_PageMemory) % kPageSize, 0);
}

// Idle pages go back down to two: a clean page nobody stands on is freed and its block reads
// again from the file; a dirty page and a page with a pointer on it stay.
TEST_F(PageCacheTest, IdlePagesAreReleasedButDirtyAndUsedOnesStay)
{
    const int32_t perPage = kPageSize / 2;
    SampleInfo* s = MakeRecord("Idle.S0", 16, 4 * perPage);
    // Leaves room for all four blocks, so none is evicted before ReleaseIdlePages is called.
    SysBase->sb_MaxPages = 6;
    VPointer* writer = CreateShortPointer(s, 0, VP_WRITE, VP_HERE, 0);
    ASSERT_NE(writer, nullptr);
    for (int32_t i = 0; i < perPage; ++i)
        PutNextSample(writer, Pattern(i));
    FreeVPointer(writer, VP_HERE);
    ASSERT_EQ(WriteAllPagesForSI(s), 1);  // block 0 is in the file, its page clean
    VPointer dirty = On(s, 1, VP_WRITE), held = On(s, 2, VP_READ), clean = On(s, 3, VP_READ);
    // All three are taken, but `held` is not released below, so at the call there is one dirty,
    // one used and one clean page besides that of block 0.
    for (VPointer* vp : {&dirty, &held, &clean})
        ASSERT_EQ(AllocPage(vp), 1);
    FreePage(&dirty);
    FreePage(&clean);
    ASSERT_GE(SysBase->sb_PageCount, 4);
    const size_t writes = g_written.size();

    ReleaseIdlePages();
    EXPECT_EQ(SysBase->sb_PageCount, 2);
    EXPECT_EQ(FindPageOfBlock(s, Block(s, 0)), nullptr);
    EXPECT_EQ(FindPageOfBlock(s, Block(s, 3)), nullptr);
    EXPECT_EQ(Block(s, 0)->be_Data, nullptr) << "a freed page leaves no pointer into its memory";
    EXPECT_NE(FindPageOfBlock(s, Block(s, 1)), nullptr) << "a dirty page waits for its write";
    EXPECT_NE(FindPageOfBlock(s, Block(s, 2)), nullptr) << "a page in use stays";
    EXPECT_EQ(g_written.size(), writes) << "releasing writes nothing";
    EXPECT_EQ(GetMemTypeBytes(MT_PageMemory), 2 * kPageSize);

    // Block 0 no longer has a page, so these samples must come from the file, which proves that
    // the release lost nothing.
    VPointer* r = CreateShortPointer(s, 0, VP_READ, VP_HERE, 0);
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < perPage; ++i)
        ASSERT_EQ(GetNextSample(r), float(Pattern(i))) << i;
    FreeVPointer(r, VP_HERE);
    FreePage(&held);
}

} // namespace
