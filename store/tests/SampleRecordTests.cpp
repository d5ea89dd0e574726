// Sample records: sizes, pools, file names, and the data of RAM and file-backed
// records as they grow and shrink across page boundaries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "store/testing/StoreFixture.h"
#include "store/Dither.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

// Make turns the kind into flags: Ram asks for MEM_RAM, Raw for MEM_HD, and Wav for MEM_HD
// together with MEM_WAVEHEADER.
enum class Storage { Ram, Raw, Wav };
const char* Name(Storage s) { return s == Storage::Ram ? "RAM" : s == Storage::Raw ? "raw" : "WAV"; }

// Binary mode keeps the bytes exactly as they lie on disk. A file that cannot be opened gives an
// empty vector rather than an error, so a comparison of two reads says little unless the file is
// known to exist.
std::vector<uint8_t> ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Shared base of the tests below. Make creates a record and enters it in samples, Fill and
// FirstMismatch write and check a computable pattern through sample pointers, and TearDown deletes
// whatever is still entered. A test that deletes a record itself, or hands it to another record,
// has to call Forget first.
class SampleRecordTest : public StoreFixture {
protected:
    // Records that TearDown still has to delete, in order of creation.
    std::vector<SampleInfo*> samples;
    // Numbers the file names, so two records of one test never share a generated path.
    int fileCounter = 0;

    void SetUp() override
    {
        StoreFixture::SetUp();
        // Every record, file record and block of sample memory goes back.
        checkedMemTypes = {MT_SampleInfo, MT_SampleFile, MT_SampleMemory, MT_VPointer, MT_WorkBuffer};
        SysBase->sb_MaxPages = 2; // few pages: every walk evicts and writes back
        // The tests compare stored samples with exact values, so the dither table is all zeros
        // here.
        std::fill(std::begin(DitherTable), std::end(DitherTable), 0.0f);
        // ExistingWavChannelFilesAreChecked repeats these four texts literally, so a change here
        // needs the same change there.
        RegisterString(61232, "Das ist keine gültige WAV-Datei!");
        RegisterString(61315, "Die Datei ist keine PCM-Datei!");
        RegisterString(61391, "WAV-Datei hat keinen Data-Chunk !");
        RegisterString(61316, "Die Datei enthält keine Sample Daten!");
    }
    void TearDown() override
    {
        // The newest record goes first, and all go before the base class tears down. A record
        // deleted earlier but still listed here would be deleted twice.
        for (auto it = samples.rbegin(); it != samples.rend(); ++it)
            DeleteOneSample(nullptr, *it);
        samples.clear();
        StoreFixture::TearDown();
    }

    // The counter moves on with each call, whatever the kind: a raw record followed by a WAV
    // record gets ch0.S0 and ch1.WAV.
    std::string NextPath(Storage storage)
    {
        return (dir / ("ch" + std::to_string(fileCounter++) + (storage == Storage::Wav ? ".WAV" : ".S0")))
            .string();
    }

    // Creates a one-channel-file record and enters it for TearDown. The layout is simply or-ed
    // into the request flags, so callers also pass MEM_LEFT or MEM_EXISTING through it. The length
    // counts frames: with MEM_STEREO, 1000 frames give an si_Length of 2000. On failure it returns
    // null and enters nothing, so callers must check the result.
    SampleInfo* Make(Storage storage, int32_t bits, int32_t frames, uint32_t layout = 0,
                     const std::string& path = {})
    {
        NewProjektInfo request{};
        request.np_Length = frames;
        request.np_Bits = bits;
        request.np_Flags = (storage == Storage::Ram ? MEM_RAM : MEM_HD) | layout |
                           (storage == Storage::Wav ? MEM_WAVEHEADER : 0u);
        request.np_Count = 1;
        const std::string name = path.empty() ? NextPath(storage) : path;
        SampleInfo* s = CreateSample(&request, name.c_str(), 1);
        if (s) {
            s->si_SampleRate = 44100;
            samples.push_back(s);
        }
        return s;
    }

    // Takes a record out of TearDown's care. It must be in the list: erasing the end iterator is
    // undefined behaviour.
    void Forget(SampleInfo* s) { samples.erase(std::find(samples.begin(), samples.end(), s)); }

    // A value every width stores exactly: integers for 8 and 16 bits, 24-bit steps
    // for float data.
    static float Pattern(const SampleInfo* s, int32_t i)
    {
        // Gives -100 to 99, for example -87, 32 and -49 for i = 0, 1 and 2. The values repeat
        // after 200 samples, and no page length (32768, 16384 or 8192 samples) is a multiple of
        // 200, so data that lands one page off shows up. The product fits 32 bits up to i =
        // 271181, well above the longest record here.
        const int32_t v = (i * 7919 + 13) % 200 - 100;
        // The four-byte widths hold floats. A multiple of 1/8388608 with a numerator below 2^23 is
        // exact both in a float and in three packed bytes; i = 0 gives -356613/8388608, about
        // -0.0425.
        if (s->si_BytesPerSample == 4)
            return float(v * 4099) / 8388608.0f;
        return float(v);
    }

    // Writes the pattern to [from, to), which must lie inside the record. An empty range is a
    // no-op. A failed assertion in here leaves only this helper, and the calling test runs on.
    void Fill(SampleInfo* s, int32_t from, int32_t to)
    {
        if (from >= to)
            return;
        VPointer* p = CreateSamplePointer(s, from, VP_WRITE, VP_HERE, 0);
        ASSERT_NE(p, nullptr);
        for (int32_t i = from; i < to; ++i) {
            PokeSample(p, Pattern(s, i));
            // The step after the last sample is left out, because to may be the end of the record
            // and the pointer would then move past it.
            if (i + 1 < to)
                GetNextSample(p);
        }
        FreeVPointer(p, VP_HERE);
    }

    // Compares [from, to) with the pattern; returns the first position that differs.
    int32_t FirstMismatch(SampleInfo* s, int32_t from, int32_t to)
    {
        // An empty range has nothing that could differ, so it counts as a match, even on an empty
        // record.
        if (from >= to)
            return -1;
        // A pointer that cannot be created is reported as a mismatch at from, so the failure is
        // not taken for matching data.
        VPointer* p = CreateSamplePointer(s, from, VP_READ, VP_HERE, 0);
        if (!p)
            return from;
        int32_t bad = -1;
        for (int32_t i = from; i < to && bad < 0; ++i) {
            const float got = PeekSample(p);
            // The tolerance lies below one 24-bit step (about 1.19e-7), so a value that is off by
            // a single step still fails.
            if (std::fabs(got - Pattern(s, i)) > 1e-7f)
                bad = i;
            if (i + 1 < to)
                GetNextSample(p);
        }
        FreeVPointer(p, VP_HERE);
        return bad;
    }

    // The record's blocks keep their invariants: contiguous from 0, every block but
    // the last exactly one page, the count and length in step.
    static void ExpectBlocksWhole(SampleInfo* s)
    {
        int32_t next = 0, count = 0;
        BlockEntry* last = FindLastBlockEntry(s);
        for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList)) {
            ++count;
            EXPECT_EQ(b->be_Start, next);
            EXPECT_EQ(b->be_Bytes, (b->be_End - b->be_Start) * s->si_BytesPerSample);
            // Counted in the width in memory, not in the file. For 24-bit data the block at sample
            // 8192 has 32768 here, while its packed data begins 24576 bytes into the file's sample
            // data.
            EXPECT_EQ(b->be_PhysStart, b->be_Start * s->si_BytesPerSample);
            if (b != last) {
                EXPECT_EQ(b->be_Bytes, kPageSize);
            }
            next = b->be_End;
        }
        // With no blocks both counters stay 0, so an empty list passes only for a record with
        // length 0 and block count 0.
        EXPECT_EQ(next, s->si_Length);
        EXPECT_EQ(count, s->si_Blocks);
    }
};

// Widths round up to the next storage size, and 0 bits still take one byte. The two sizes differ
// only from 17 to 24 bits: four bytes in memory, where the samples are floats, and three packed
// bytes in the file.
TEST_F(SampleRecordTest, BytesPerSampleInMemoryAndInTheFile)
{
    struct Case { int32_t bits, memory, file; };
    for (Case c : {Case{0, 1, 1}, {8, 1, 1}, {9, 2, 2}, {16, 2, 2}, {17, 4, 3}, {24, 4, 3},
                   {25, 4, 4}, {32, 4, 4}}) {
        EXPECT_EQ(BytesPerSample(c.bits), c.memory) << c.bits;
        EXPECT_EQ(FileBytesPerSample(c.bits), c.file) << c.bits;
    }
    // Valid widths must stay silent. This also makes sure that the message found below comes from
    // the call with 33 bits.
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(BytesPerSample(33), 0);
    EXPECT_TRUE(ui.ShownContaining("Bad bit resolution"));
    // Without clearing, the message of the first bad width would satisfy the check for the second.
    ui.ClearEvents();
    EXPECT_EQ(FileBytesPerSample(-1), 0);
    EXPECT_TRUE(ui.ShownContaining("Bad bit resolution"));
}

TEST_F(SampleRecordTest, RecordsAreCutIntoPageSizedBlocks)
{
    // 40000 samples of two bytes are 80000 bytes: two full pages of 32768 and a rest of 14464. The
    // bounds below list start, end and bytes of each block, with the end exclusive.
    SampleInfo* s = Make(Storage::Ram, 16, 40000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->si_Blocks, 3);
    const int32_t bounds[3][3] = {{0, 16384, 32768}, {16384, 32768, 32768}, {32768, 40000, 14464}};
    int i = 0;
    for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList)) {
        EXPECT_EQ(b->be_Start, bounds[i][0]);
        EXPECT_EQ(b->be_End, bounds[i][1]);
        EXPECT_EQ(b->be_Bytes, bounds[i][2]);
        EXPECT_EQ(b->be_Flags, BE_OWNMEMORY);
        ++i;
    }
    EXPECT_EQ(s->si_Volume, 32767);
    EXPECT_EQ(s->si_TrackFlags, TF_DEFAULT);
    EXPECT_EQ(s->si_RecordInput, 4);
    EXPECT_EQ(s->si_MinValue, -32768);
    EXPECT_EQ(s->si_MaxValue, 32767);
    // New RAM samples are silence.
    EXPECT_EQ(FirstMismatch(s, 0, 0), -1);
    // The last sample is checked because it lies in the short third block.
    VPointer* p = CreateSamplePointer(s, 39999, VP_READ, VP_HERE, 0);
    EXPECT_EQ(PeekSample(p), 0.0f);
    FreeVPointer(p, VP_HERE);

    // Stereo data is interleaved in one record, so 1000 frames become 2000 samples. The value
    // range follows the 24 bits of the format although each sample is a float in memory.
    SampleInfo* stereo = Make(Storage::Ram, 24, 1000, MEM_STEREO);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->si_Length, 2000);
    EXPECT_EQ(stereo->si_Channels, 2);
    EXPECT_EQ(stereo->si_BytesPerSample, 4);
    EXPECT_EQ(stereo->si_FileBytesPerSample, 3);
    EXPECT_EQ(stereo->si_MinValue, -8388608);
    EXPECT_EQ(stereo->si_MaxValue, 8388607);

    // Block ends are exclusive: 16383 is still in the first block and 16384 starts the second. The
    // length itself, 40000, and negative positions belong to no block.
    EXPECT_EQ(FindBlockEntry(s, 16383)->be_Start, 0);
    EXPECT_EQ(FindBlockEntry(s, 16384)->be_Start, 16384);
    EXPECT_EQ(FindBlockEntry(s, 39999)->be_Start, 32768);
    EXPECT_EQ(FindBlockEntry(s, 40000), nullptr);
    EXPECT_EQ(FindBlockEntry(s, -1), nullptr);
}

TEST_F(SampleRecordTest, ChannelAndOverviewFileNames)
{
    char out[kMaxPathChars];
    struct Case { const char* folder; int32_t index; uint32_t flags; int32_t count; const char* ext;
                  const char* want; };
    // The channel index becomes one character, digits first and then letters, so 10 gives 'a'. A
    // single WAV file ends in .WAV, while several keep "WA" plus that character. A given extension
    // replaces the default, but MEM_WAVEHEADER takes precedence over it. A slash at the end of the
    // folder is not doubled.
    const Case cases[] = {
        {"/audio", 0, MEM_HD, 2, "", "/audio/Song.S0"},
        {"/audio/", 1, MEM_HD, 2, "", "/audio/Song.S1"},
        {"/audio", 10, MEM_HD, 12, "", "/audio/Song.Sa"},
        {"/audio", 0, MEM_HD | MEM_WAVEHEADER, 1, "", "/audio/Song.WAV"},
        {"/audio", 10, MEM_HD | MEM_WAVEHEADER, 12, "", "/audio/Song.WAa"},
        {"/audio", 0, MEM_HD | MEM_EXTTEXT, 1, "AIF", "/audio/Song.AIF"},
        {"/audio", 0, MEM_HD | MEM_EXTTEXT | MEM_WAVEHEADER, 1, "AIF", "/audio/Song.WAV"},
    };
    for (const Case& c : cases) {
        MakeSampleFileName(c.folder, "Song.hdp", c.index, out, c.flags, c.count, c.ext);
        EXPECT_STREQ(out, c.want);
    }
    MakeSubSampleFileName("/audio", "Song.hdp", 0, out);
    EXPECT_STREQ(out, "/audio/Song.H0");
    MakeSubSampleFileName("/audio/", "Song.hdp", 11, out);
    EXPECT_STREQ(out, "/audio/Song.Hb");
    // Only the extension of the last path part is replaced; the dot in the folder name y.z stays.
    // The next call shows that a name without an extension simply gets one.
    MakeSampleFileNameFromPath("/x/y.z/Song.hdp", 1, out, MEM_HD, 2);
    EXPECT_STREQ(out, "/x/y.z/Song.S1");
    MakeSampleFileNameFromPath("/x/Song", 0, out, MEM_HD | MEM_WAVEHEADER, 1);
    EXPECT_STREQ(out, "/x/Song.WAV");
    MakeSubSampleFileNameFromPath("/x/Song.HDP", 1, out);
    EXPECT_STREQ(out, "/x/Song.H1");
}

TEST_F(SampleRecordTest, ChannelLabels)
{
    // The label shows the index plus one, and MEM_STEREO wins over MEM_LEFT. Without any layout
    // flag the fallback text appears with a 0, while si_LabelIndex still keeps the plain index.
    struct Case { uint32_t flags; int32_t index; const char* want; };
    for (Case c : {Case{MEM_LEFT, 0, "L:  1"}, {MEM_RIGHT, 1, "R:  2"}, {MEM_MONO, 0, "M:  1"},
                   {MEM_STEREO | MEM_LEFT, 2, "S:  3"}, {0, 0, "Igitt:  0"}}) {
        SampleInfo* s = Make(Storage::Ram, 16, 10, c.flags);
        ASSERT_NE(s, nullptr);
        SetChannelLabel(s, c.index);
        EXPECT_STREQ(s->si_ChannelLabel, c.want);
        EXPECT_EQ(s->si_LabelIndex, c.index);
    }
}

TEST_F(SampleRecordTest, PlayListPoolsGrowByFiftyAndKeepEveryEntry)
{
    const int32_t pools = SysBase->sb_PLPoolCount;
    const int32_t free = SysBase->sb_FreePlayListEntryCount;
    // The counts below hold only if all entries are free at the start, so the test stops here
    // otherwise.
    ASSERT_EQ(free, pools * kPoolEntries) << "nothing else holds entries yet";
    std::vector<PlayListEntry*> entries;
    // One entry more than is free forces exactly one new pool. That pool gives out one entry at
    // once, which leaves kPoolEntries - 1.
    for (int i = 0; i < free + 1; ++i)
        entries.push_back(CreatePlayListEntry(VP_HERE));
    EXPECT_EQ(SysBase->sb_PLPoolCount, pools + 1);
    EXPECT_EQ(SysBase->sb_FreePlayListEntryCount, kPoolEntries - 1);

    // The last entry comes from the new pool, so this also checks the defaults of an entry that
    // has never been used.
    PlayListEntry* e = entries.back();
    EXPECT_EQ(e->pl_Sample, nullptr);
    EXPECT_EQ(e->pl_Low, -30000);
    EXPECT_EQ(e->pl_Bottom, -30000);
    EXPECT_EQ(e->pl_High, 30000);
    EXPECT_EQ(e->pl_Colour, 0xFFFFFFu);
    EXPECT_EQ(e->pl_Volume, 65535);
    EXPECT_EQ(e->pl_OrigTrack, -1);
    EXPECT_EQ(e->pl_Eq.eq_Band[1].eb_Freq, 1000.0f);
    EXPECT_EQ(e->pl_Dynamics.ds_Attack, 50.0f);
    EXPECT_EQ(e->pl_Dynamics.ds_DistDB, -20);
    EXPECT_EQ(e->pl_Dynamics.ds_Typ, 1);
    EXPECT_EQ(e->pl_FadeIn, 0);
    EXPECT_EQ(e->pl_Name[0], '\0');

    // A reused entry starts from its defaults again, not from its last use.
    std::strcpy(e->pl_Name, "old");
    // Name and flags are changed so that leftovers of the last use would be visible after the
    // entry is handed out again.
    e->pl_Flags = 0x1234;
    FreePlayListEntry(e);
    entries.pop_back();
    PlayListEntry* again = CreatePlayListEntry(VP_HERE);
    // The entry freed last is the next one handed out. Without this the two checks below could
    // pass on an entry that was never changed.
    EXPECT_EQ(again, e);
    EXPECT_EQ(again->pl_Name[0], '\0');
    EXPECT_EQ(again->pl_Flags, 0u);
    entries.push_back(again);

    for (PlayListEntry* x : entries)
        FreePlayListEntry(x);
    // Freed entries return to the free count, but the additional pool stays allocated.
    EXPECT_EQ(SysBase->sb_FreePlayListEntryCount, (pools + 1) * kPoolEntries);

    ui.ClearEvents();
    // Freeing null is reported as a message and changes nothing the test relies on.
    FreePlayListEntry(nullptr);
    EXPECT_TRUE(ui.ShownContaining("No PlayListEntry in FreePlayListEntry"));
}

TEST_F(SampleRecordTest, LocksCountUsersAndReportGoingNegative)
{
    SampleInfo* s = Make(Storage::Ram, 16, 10);
    EXPECT_EQ(LockSample(s), s);
    EXPECT_EQ(LockSample(nullptr), nullptr);
    // Still one user: locking null passes the null through and counts nobody.
    EXPECT_EQ(s->si_Users, 1);
    UnLockSample(s);
    EXPECT_TRUE(ui.Events().empty());
    // One unlock too many is reported, yet the count is not held at 0 and really becomes -1.
    UnLockSample(s);
    EXPECT_EQ(s->si_Users, -1);
    EXPECT_TRUE(ui.ShownContaining("Negative SI->si_Users in UnLockSample"));
}

TEST_F(SampleRecordTest, ShrinkingToABlockStartDropsTheBlocksFromThere)
{
    SampleInfo* s = Make(Storage::Ram, 16, 40000);
    // 16384 samples of 16 bits are exactly one page, so the cut falls on a block start. The second
    // and third block both go, and no empty block may stay behind.
    ASSERT_EQ(SetSampleSize(s, 16384), 1);
    EXPECT_EQ(s->si_Blocks, 1);
    EXPECT_EQ(s->si_Length, 16384);
    ExpectBlocksWhole(s);

    // A last block of 100 bytes is filled to a page before a new block comes.
    ASSERT_EQ(SetSampleSize(s, 16384 + 50), 1);
    ASSERT_EQ(s->si_Blocks, 2);
    EXPECT_EQ(FindLastBlockEntry(s)->be_Bytes, 100);
    // 32778 samples: the 100-byte block first grows to a full page, then a third block takes the
    // remaining 10 samples. Starting a new block at once would leave a short block in the middle.
    ASSERT_EQ(SetSampleSize(s, 16384 * 2 + 10), 1);
    EXPECT_EQ(s->si_Blocks, 3);
    ExpectBlocksWhole(s);

    // A negative length is refused with 0 and a message.
    EXPECT_EQ(SetSampleSize(s, -1), 0);
    EXPECT_TRUE(ui.ShownContaining("NewSize<0 in SetSampleSize"));
}

TEST_F(SampleRecordTest, OverviewLevelsFollowTheChannelLength)
{
    SampleInfo* s = Make(Storage::Ram, 16, 1000);
    SampleInfo* level1 = Make(Storage::Ram, 16, 0);
    SampleInfo* level2 = Make(Storage::Ram, 16, 0);
    // Once linked below s, the two levels are deleted along with it, so TearDown must not find
    // them in its list as well.
    Forget(level1);
    Forget(level2);
    s->si_SubSample = level1;
    level1->si_SubSample = level2;
    ASSERT_EQ(SetSampleSize(s, 128000), 1);
    // Each level holds one entry per 128 of the level above it, rounded down: 128000 / 128 = 1000,
    // and 1000 / 128 = 7.
    EXPECT_EQ(level1->si_Length, 1000);
    EXPECT_EQ(level2->si_Length, 7);
    // One sample short of a full group of 128 leaves both levels empty.
    ASSERT_EQ(SetSampleSize(s, 127), 1);
    EXPECT_EQ(level1->si_Length, 0);
    EXPECT_EQ(level2->si_Length, 0);
}

// The property the page cache and the resizing must keep together: data written
// into a record survives growing and shrinking across page boundaries, for every
// storage kind, width and layout, with a cache small enough that every walk evicts.
TEST_F(SampleRecordTest, DataSurvivesGrowingAndShrinkingAcrossPages)
{
    for (Storage storage : {Storage::Ram, Storage::Raw, Storage::Wav})
        for (int32_t bits : {8, 16, 24, 32})
            for (uint32_t layout : {0u, unsigned(MEM_STEREO)}) {
                SCOPED_TRACE(std::string(Name(storage)) + " " + std::to_string(bits) + " bit" +
                             (layout ? " stereo" : " mono"));
                SampleInfo* s = Make(storage, bits, 1000, layout);
                ASSERT_NE(s, nullptr) << ui.LastText();
                // Counts samples, not frames, so a stereo page holds half as many frames. It is
                // 32768 for 8 bits, 16384 for 16 and 8192 for the four-byte widths.
                const int32_t perPage = kPageSize / s->si_BytesPerSample;
                Fill(s, 0, s->si_Length);

                // Grow by two and a half pages, fill the new part, shrink into the
                // middle of the second page, grow again past it.
                const int32_t steps[] = {s->si_Length + perPage * 5 / 2, perPage + 77,
                                         perPage * 3 + 5, perPage, 3 * perPage - 1};
                // Up to here the record holds the pattern. With 16 bits in mono the lengths run
                // 1000, 41960, 16461, 49157, 16384, 49151. Shrinking lowers this mark too, so
                // samples that come back by growing are filled again before they are compared.
                int32_t filled = s->si_Length;
                for (int32_t length : steps) {
                    ASSERT_EQ(SetSampleSize(s, length), 1) << length << ": " << ui.LastText();
                    ExpectBlocksWhole(s);
                    if (length > filled)
                        Fill(s, filled, length);
                    filled = length;
                    // The whole record is compared after each step, not just the new part, because
                    // a resize could also damage older pages.
                    ASSERT_EQ(FirstMismatch(s, 0, length), -1) << "after sizing to " << length;
                }
                // RAM records have no file. For the others the pages are written first and then
                // dropped, so the comparison below has to fetch the samples from disk.
                if (s->si_Extension) {
                    ASSERT_EQ(WriteAllPagesForSI(s), 1);
                    ASSERT_EQ(FreeAllPagesForSI(s), 1);
                    const int64_t size = int64_t(fs::file_size(s->si_Extension->sf_Path));
                    // File bytes, not memory bytes. For 24-bit mono the last step leaves 24575
                    // samples, or 73725 bytes; that is odd, so the WAV file is one byte longer and
                    // the raw file is not.
                    const int64_t data = int64_t(s->si_Length) * s->si_FileBytesPerSample;
                    // A WAV file pads an odd data chunk to an even size.
                    EXPECT_EQ(size - s->si_Extension->sf_DataOffset - (data & 1 && storage == Storage::Wav),
                              data);
                    EXPECT_EQ(FirstMismatch(s, 0, s->si_Length), -1) << "read back from the file";
                }
                EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
            }
}

// What a record gains by growing is silence in every storage and width; 8-bit channel
// files hold unsigned bytes, so their silence is 0x80, not the zeros a file grows with.
TEST_F(SampleRecordTest, GrownSamplesAreSilence)
{
    for (Storage storage : {Storage::Ram, Storage::Raw, Storage::Wav})
        for (int32_t bits : {8, 16, 24, 32})
            for (uint32_t layout : {0u, unsigned(MEM_STEREO)}) {
                SCOPED_TRACE(std::string(Name(storage)) + " " + std::to_string(bits) + " bit" +
                             (layout ? " stereo" : " mono"));
                SampleInfo* s = Make(storage, bits, 1001, layout);
                ASSERT_NE(s, nullptr) << ui.LastText();
                const int32_t old = s->si_Length;
                Fill(s, 0, old);
                // One page and three samples more, so the growth first fills the partial page and
                // then goes on into a new one. For 8 bits in mono this is 1001 to 33772.
                const int32_t grown = old + kPageSize / s->si_BytesPerSample + 3;
                ASSERT_EQ(SetSampleSize(s, grown), 1) << ui.LastText();
                // Dropping the pages makes the check read what growing left in the file, not what
                // is still in the cache.
                if (s->si_Extension) {
                    ASSERT_EQ(WriteAllPagesForSI(s), 1);
                    ASSERT_EQ(FreeAllPagesForSI(s), 1);
                }
                VPointer* p = CreateSamplePointer(s, old, VP_READ, VP_HERE, 0);
                ASSERT_NE(p, nullptr);
                int32_t loud = -1;
                for (int32_t i = old; i < grown && loud < 0; ++i) {
                    if (PeekSample(p) != 0.0f)
                        loud = i;
                    if (i + 1 < grown)
                        GetNextSample(p);
                }
                FreeVPointer(p, VP_HERE);
                EXPECT_EQ(loud, -1);
                EXPECT_EQ(FirstMismatch(s, 0, old), -1) << "the old samples stay";
            }
}

// Random sizing, writing and flushing against a plain array: whatever the order of
// operations, a record holds exactly what was written into it, in RAM and in its file.
TEST_F(SampleRecordTest, RandomEditsMatchAPlainModel)
{
    // A fixed start value makes a failing run repeatable. The state runs on through all
    // combinations, so adding or removing one changes the edits of those after it.
    uint32_t state = 12345;
    // Gives 0 to n - 1, and n must not be 0. The unsigned arithmetic may wrap around, and the
    // shift drops the low bits, which repeat quickly in a generator of this kind.
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (Storage storage : {Storage::Ram, Storage::Raw, Storage::Wav})
        for (int32_t bits : {8, 16, 24, 32})
            for (uint32_t layout : {0u, unsigned(MEM_STEREO)}) {
                SCOPED_TRACE(std::string(Name(storage)) + " " + std::to_string(bits) + " bit" +
                             (layout ? " stereo" : " mono"));
                SampleInfo* s = Make(storage, bits, 500, layout);
                ASSERT_NE(s, nullptr) << ui.LastText();
                const int32_t perPage = kPageSize / s->si_BytesPerSample;
                // Exactly storable values of every width.
                auto value = [&](uint32_t r) {
                    const int32_t v = int32_t(r % 201) - 100;
                    return s->si_BytesPerSample == 4 ? float(v * 4099) / 8388608.0f : float(v);
                };
                // The plain copy of the record. Each edit is made to both, and they are compared
                // at the end.
                std::vector<float> model(size_t(s->si_Length), 0.0f);
                {
                    // Writes zeros explicitly, so the start does not depend on what a new record
                    // contains.
                    VPointer* p = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
                    ASSERT_NE(p, nullptr);
                    for (int32_t i = 0; i < s->si_Length; ++i) {
                        PokeSample(p, 0.0f);
                        if (i + 1 < s->si_Length)
                            GetNextSample(p);
                    }
                    FreeVPointer(p, VP_HERE);
                }
                for (int step = 0; step < 150; ++step) {
                    // Of ten values, 0 to 2 resize, 3 to 7 write, and 8 and 9 flush a file-backed
                    // record; 9 also drops its pages. On RAM records 8 and 9 do nothing.
                    const uint32_t op = next(10);
                    if (op < 3) {
                        // Grow or shrink, often across a page boundary; even for stereo.
                        int32_t length = int32_t(next(uint32_t(perPage * 4))) + 2;
                        // Clears the lowest bit, so a stereo record never ends in half a frame.
                        // The lengths run from 2 to four pages and are never 0, which keeps the
                        // model non-empty.
                        length &= ~1;
                        ASSERT_EQ(SetSampleSize(s, length), 1) << ui.LastText();
                        // New model entries are 0.0 because a record has to grow with silence.
                        model.resize(size_t(length), 0.0f);
                    } else if (op < 8 && !model.empty()) {
                        const int32_t from = int32_t(next(uint32_t(model.size())));
                        // Up to 50 samples more than a page, so a write can cross a page boundary;
                        // it is cut at the end of the record.
                        const int32_t count = std::min<int32_t>(int32_t(next(uint32_t(perPage + 50))) + 1,
                                                                int32_t(model.size()) - from);
                        VPointer* p = CreateSamplePointer(s, from, VP_WRITE, VP_HERE, 0);
                        ASSERT_NE(p, nullptr);
                        for (int32_t i = 0; i < count; ++i) {
                            const float v = value(next(1000));
                            PokeSample(p, v);
                            model[size_t(from + i)] = v;
                            if (i + 1 < count)
                                GetNextSample(p);
                        }
                        FreeVPointer(p, VP_HERE);
                    } else if (s->si_Extension) {
                        ASSERT_EQ(WriteAllPagesForSI(s), 1);
                        // Both cases write the pages back, but only 9 drops them. So later edits
                        // start sometimes from cached pages and sometimes from the file.
                        if (op == 9) {
                            ASSERT_EQ(FreeAllPagesForSI(s), 1);
                        }
                    }
                    ExpectBlocksWhole(s);
                }
                if (s->si_Extension) {
                    ASSERT_EQ(WriteAllPagesForSI(s), 1);
                    ASSERT_EQ(FreeAllPagesForSI(s), 1);
                }
                // Must hold before the comparison, which indexes the model by the record's length.
                ASSERT_EQ(s->si_Length, int32_t(model.size()));
                VPointer* p = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
                ASSERT_NE(p, nullptr);
                int32_t bad = -1;
                for (int32_t i = 0; i < s->si_Length && bad < 0; ++i) {
                    if (std::fabs(PeekSample(p) - model[size_t(i)]) > 1e-7f)
                        bad = i;
                    if (i + 1 < s->si_Length)
                        GetNextSample(p);
                }
                FreeVPointer(p, VP_HERE);
                EXPECT_EQ(bad, -1) << "of " << s->si_Length;
                EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
            }
}

// Several file-backed records share the two pages of the cache: writes to one must never
// land in another, whatever evicts what.
TEST_F(SampleRecordTest, RecordsSharingTheCacheKeepTheirOwnData)
{
    uint32_t state = 777;
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    // A record and the plain array that holds what it should contain.
    struct Rec {
        SampleInfo* s;
        std::vector<float> model;
    };
    std::vector<Rec> recs;
    // The records differ in width and file kind, so a page reused for another record usually also
    // changes its conversion. The 24576 samples take three quarters of a page at 8 bits, one and a
    // half at 16, and three at the other two widths.
    for (auto [storage, bits] : {std::pair{Storage::Raw, 16}, std::pair{Storage::Wav, 24},
                                 std::pair{Storage::Wav, 8}, std::pair{Storage::Raw, 32}}) {
        SampleInfo* s = Make(storage, bits, 3 * kPageSize / 4);
        ASSERT_NE(s, nullptr) << ui.LastText();
        recs.push_back({s, std::vector<float>()});
    }
    for (Rec& r : recs) {
        // Start from a known content: zero everywhere.
        r.model.assign(size_t(r.s->si_Length), 0.0f);
        VPointer* p = CreateSamplePointer(r.s, 0, VP_WRITE, VP_HERE, 0);
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < r.s->si_Length; ++i) {
            PokeSample(p, 0.0f);
            if (i + 1 < r.s->si_Length)
                GetNextSample(p);
        }
        FreeVPointer(p, VP_HERE);
    }
    for (int step = 0; step < 400; ++step) {
        // Changing the record at each step makes the records compete for the same two pages.
        Rec& r = recs[next(uint32_t(recs.size()))];
        const int32_t perPage = kPageSize / r.s->si_BytesPerSample;
        // About one step in eight resizes. Odd lengths are fine because these records are mono,
        // and the minimum of 1 keeps the model non-empty for the random position below.
        if (next(8) == 0) {
            const int32_t length = int32_t(next(uint32_t(perPage * 3))) + 1;
            ASSERT_EQ(SetSampleSize(r.s, length), 1) << ui.LastText();
            r.model.resize(size_t(length), 0.0f);
            continue;
        }
        const int32_t from = int32_t(next(uint32_t(r.model.size())));
        const int32_t count = std::min<int32_t>(int32_t(next(uint32_t(perPage))) + 1, int32_t(r.model.size()) - from);
        VPointer* p = CreateSamplePointer(r.s, from, VP_WRITE, VP_HERE, 0);
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t v = int32_t(next(201)) - 100;
            const float f = r.s->si_BytesPerSample == 4 ? float(v * 4099) / 8388608.0f : float(v);
            PokeSample(p, f);
            r.model[size_t(from + i)] = f;
            if (i + 1 < count)
                GetNextSample(p);
        }
        FreeVPointer(p, VP_HERE);
    }
    // All records are written and dropped before the first is read. A page that went to the wrong
    // record then shows up in the comparison, whichever record it hit.
    for (Rec& r : recs) {
        ASSERT_EQ(WriteAllPagesForSI(r.s), 1);
        ASSERT_EQ(FreeAllPagesForSI(r.s), 1);
    }
    for (Rec& r : recs) {
        VPointer* p = CreateSamplePointer(r.s, 0, VP_READ, VP_HERE, 0);
        ASSERT_NE(p, nullptr);
        int32_t bad = -1;
        for (int32_t i = 0; i < r.s->si_Length && bad < 0; ++i) {
            if (std::fabs(PeekSample(p) - r.model[size_t(i)]) > 1e-7f)
                bad = i;
            if (i + 1 < r.s->si_Length)
                GetNextSample(p);
        }
        FreeVPointer(p, VP_HERE);
        EXPECT_EQ(bad, -1) << r.s->si_Bits << " bit record of " << r.s->si_Length;
    }
    EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
}

// Reading a 24-bit page and writing it back unchanged must leave the channel file
// as it was: the unpacking and the packing agree on the scale.
TEST_F(SampleRecordTest, TwentyFourBitPagesWrittenBackUnchangedLeaveTheFileAsItWas)
{
    // Three full pages of 8192 samples and a short one of 100, so the cache of two pages cannot
    // hold the whole record.
    SampleInfo* s = Make(Storage::Raw, 24, 3 * 8192 + 100);
    ASSERT_NE(s, nullptr);
    const std::string path = s->si_Extension->sf_Path;
    // Every extreme and a spread of values in the packed file itself.
    {
        std::vector<uint8_t> bytes(size_t(s->si_Length) * 3);
        for (int32_t i = 0; i < s->si_Length; ++i) {
            // The first four samples are the extremes and the values around zero; the rest are
            // spread over the full range, for example -3450300 for i = 4. The product is formed in
            // 64 bits because it passes 30 billion at the end of the record.
            int32_t v = i == 0 ? -8388608 : i == 1 ? 8388607 : i == 2 ? -1 : i == 3 ? 1
                                                                       : int32_t(int64_t(i) * 1234577 % 16777216) - 8388608;
            // Low byte first, as the channel file stores it: -1 becomes FF FF FF.
            bytes[3 * i] = uint8_t(v);
            bytes[3 * i + 1] = uint8_t(v >> 8);
            bytes[3 * i + 2] = uint8_t(v >> 16);
        }
        // The data is already packed, so size and position count file bytes. It is written before
        // any sample pointer exists on the record, so the walk below loads these bytes.
        ASSERT_EQ(MovePosition(s, bytes.data(), int32_t(bytes.size()), 0, MoveWrite), 1);
    }
    const std::vector<uint8_t> original = ReadFileBytes(path);

    // A writing walk that puts back what it reads makes every page dirty.
    VPointer* p = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    ASSERT_NE(p, nullptr);
    for (int32_t i = 0; i < s->si_Length; ++i) {
        // Each sample goes from three bytes to a float and back. A different scale in the two
        // directions would change the extremes first.
        PokeSample(p, PeekSample(p));
        if (i + 1 < s->si_Length)
            GetNextSample(p);
    }
    FreeVPointer(p, VP_HERE);
    // Without this step changed pages could still be in the cache only, and the file comparison
    // would prove nothing.
    ASSERT_EQ(WriteAllPagesForSI(s), 1);
    // Compared as a bool, so a failure prints the message and not two lists of 74028 bytes.
    EXPECT_TRUE(ReadFileBytes(path) == original) << "24-bit data drifted on a read/write cycle";
}

// An independent reader sees the WAV channel file as a proper WAV file: right
// format, channels, rate and samples.
TEST_F(SampleRecordTest, WavChannelFilesReadBackWithAnIndependentReader)
{
    // Pairs each width with the codec a reader should recognise: 8 bits are unsigned, 16 and 24
    // signed integers, and 32 are floats.
    struct Case { int32_t bits; uint32_t layout; AVCodecID codec; int channels; };
    const Case cases[] = {{8, MEM_WAVEMONO, AV_CODEC_ID_PCM_U8, 1},
                          {16, MEM_STEREO, AV_CODEC_ID_PCM_S16LE, 2},
                          {24, MEM_WAVEMONO, AV_CODEC_ID_PCM_S24LE, 1},
                          {32, MEM_STEREO, AV_CODEC_ID_PCM_F32LE, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bit");
        // The path is chosen here because it is still needed after the record is deleted.
        const std::string path = NextPath(Storage::Wav);
        SampleInfo* s = Make(Storage::Wav, c.bits, 20001, c.layout, path);
        ASSERT_NE(s, nullptr) << ui.LastText();
        // Changed after the file was created, so the rate the reader finds must come from a header
        // written later.
        s->si_SampleRate = 48000;
        Fill(s, 0, s->si_Length);
        ASSERT_EQ(WriteAllPagesForSI(s), 1);
        ASSERT_EQ(FreeAllPagesForSI(s), 1);
        // Closing the record finishes the header once more and closes the file.
        std::vector<float> expected;
        // The expected values and the sample width are taken now, since the record that supplies
        // them is deleted before the file is read.
        for (int32_t i = 0; i < s->si_Length; ++i)
            expected.push_back(Pattern(s, i));
        const int32_t bytesPerSample = s->si_BytesPerSample;
        Forget(s);
        DeleteOneSample(nullptr, s);

        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
        ASSERT_EQ(avformat_find_stream_info(format, nullptr), 0);
        ASSERT_EQ(format->nb_streams, 1u);
        const AVCodecParameters* par = format->streams[0]->codecpar;
        EXPECT_EQ(par->codec_id, c.codec);
        EXPECT_EQ(par->sample_rate, 48000);
        EXPECT_EQ(par->ch_layout.nb_channels, c.channels);
        std::vector<uint8_t> data;
        AVPacket* packet = av_packet_alloc();
        // The reader splits the data into packets of its own choosing, so they are joined before
        // samples are picked out by position.
        while (av_read_frame(format, packet) >= 0) {
            data.insert(data.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);

        const size_t fileBytes = size_t(bytesPerSample == 4 && c.bits == 24 ? 3 : bytesPerSample);
        // The 8-bit and 24-bit mono cases have an odd number of data bytes (20001 and 60003), so
        // this also shows that the padding byte is not counted as data.
        ASSERT_EQ(data.size(), expected.size() * fileBytes);
        int bad = -1;
        for (size_t i = 0; i < expected.size() && bad < 0; ++i) {
            const uint8_t* d = &data[i * fileBytes];
            float got = 0;
            switch (c.bits) {
            // Unsigned bytes have their zero at 128, so 0x80 reads as silence.
            case 8: got = float(int(d[0]) - 128); break;
            case 16: got = float(int16_t(d[0] | d[1] << 8)); break;
            // The three bytes go into the upper part of the word, and the signed shift then brings
            // them down with the sign extended: FF FF FF becomes -1, not 16777215.
            case 24: got = float(int32_t(uint32_t(d[0]) << 8 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 24) >> 8) / 8388608.0f; break;
            default: std::memcpy(&got, d, 4); break;
            }
            if (std::fabs(got - expected[i]) > 1e-6f)
                bad = int(i);
        }
        EXPECT_EQ(bad, -1) << "first sample that differs";
    }
}

TEST_F(SampleRecordTest, FinishWaveHeaderThatCannotSeekLeavesTheHeaderAlone)
{
    const std::string path = NextPath(Storage::Wav);
    SampleInfo* s = Make(Storage::Wav, 16, 100, MEM_WAVEMONO, path);
    ASSERT_NE(s, nullptr);
    // The normal case must succeed first, so the bytes read next are a finished header to compare
    // with.
    ASSERT_EQ(FinishWaveHeader(s), 1);
    const std::vector<uint8_t> header = ReadFileBytes(path);
    // A data offset that puts the end of the data before the start of the file.
    const int32_t offset = s->si_Extension->sf_DataOffset;
    // The record has 200 data bytes, so their end would lie at -99800, a position no seek can
    // reach.
    s->si_Extension->sf_DataOffset = -100000;
    EXPECT_EQ(FinishWaveHeader(s), 0);
    EXPECT_TRUE(ui.Shown("Seek error"));
    // The real offset comes back before the record is used or deleted again.
    s->si_Extension->sf_DataOffset = offset;
    EXPECT_TRUE(ReadFileBytes(path) == header);

    // A read-only track never touches its file.
    s->si_TrackFlags |= TF_READONLY;
    // The same bad offset as above: returning 1 without a message shows that the read-only flag
    // ends the call before any seek.
    s->si_Extension->sf_DataOffset = -100000;
    ui.ClearEvents();
    EXPECT_EQ(FinishWaveHeader(s), 1);
    EXPECT_TRUE(ui.Events().empty());
    s->si_Extension->sf_DataOffset = offset;
}

// Opening existing WAV channel files: the checks of the header and their messages.
TEST_F(SampleRecordTest, ExistingWavChannelFilesAreChecked)
{
    auto le32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    auto le16 = [](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    };
    // Appends id, size and body. The size field leaves out the padding byte that follows an odd
    // body.
    auto chunk = [&](std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
        v.insert(v.end(), id, id + 4);
        le32(v, uint32_t(body.size()));
        v.insert(v.end(), body.begin(), body.end());
        if (body.size() & 1)
            v.push_back(0);
    };
    // tag 0xFFFE: an extensible header whose sub-format GUID carries subTag, from the
    // standard family or (foreignGuid) from another one.
    auto wav = [&](bool withFmt, uint16_t tag, bool withData, uint32_t dataBytes, uint16_t subTag = 1,
                   bool foreignGuid = false) {
        std::vector<uint8_t> fmt;
        // One channel at 44100 Hz with two bytes per sample, hence 88200 bytes per second, block
        // size 2 and 16 bits. These 16 bytes are the whole plain format chunk.
        le16(fmt, tag); le16(fmt, 1); le32(fmt, 44100); le32(fmt, 88200); le16(fmt, 2); le16(fmt, 16);
        if (tag == 0xFFFE) {
            // The extension adds 24 bytes, so the chunk becomes 40 long; the sf_DataOffset check
            // below depends on that. The sub-format tag makes up the first two bytes of the GUID.
            le16(fmt, 22); le16(fmt, 16); le32(fmt, 0x4); le16(fmt, subTag);
            const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            fmt.insert(fmt.end(), tail, tail + 14);
            // Changes the last GUID byte only. The tag in front stays valid, so a check that looks
            // at the tag alone would wrongly accept this file.
            if (foreignGuid)
                fmt.back() ^= 0xFF;
        }
        std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
        if (withFmt)
            chunk(body, "fmt ", fmt);
        if (withData)
            chunk(body, "data", std::vector<uint8_t>(dataBytes, 0));
        std::vector<uint8_t> file;
        // The outer RIFF chunk is built the same way, so its size covers "WAVE" and the chunks
        // inside.
        chunk(file, "RIFF", body);
        return file;
    };
    struct Case { std::vector<uint8_t> bytes; int32_t frames; const char* message; bool ok; };
    // 200 data bytes are 100 frames of 16 bits. Tags 1 and 3 are accepted, both directly and as
    // sub-format; tag 2 is not. An empty data chunk brings a message but still gives a record,
    // whereas a missing one gives none.
    const Case cases[] = {
        {wav(true, 1, true, 200), 100, nullptr, true},
        {wav(true, 3, true, 200), 100, nullptr, true},
        {wav(false, 1, true, 200), 100, "Das ist keine gültige WAV-Datei!", false},
        {wav(true, 2, true, 200), 100, "Die Datei ist keine PCM-Datei!", false},
        {wav(true, 1, false, 0), 0, "WAV-Datei hat keinen Data-Chunk !", false},
        {wav(true, 1, true, 0), 0, "Die Datei enthält keine Sample Daten!", true},
        {wav(true, 0xFFFE, true, 200, 1), 100, nullptr, true},
        {wav(true, 0xFFFE, true, 200, 3), 100, nullptr, true},
        {wav(true, 0xFFFE, true, 200, 2), 100, "Die Datei ist keine PCM-Datei!", false},
        {wav(true, 0xFFFE, true, 200, 1, true), 100, "Die Datei ist keine PCM-Datei!", false},
    };
    for (const Case& c : cases) {
        const std::string path = NextPath(Storage::Wav);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Make opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    std::streamsize(c.bytes.size()));
        // Each case is judged by its own messages only.
        ui.ClearEvents();
        SampleInfo* s = Make(Storage::Wav, 16, c.frames, MEM_EXISTING, path);
        EXPECT_EQ(s != nullptr, c.ok) << (c.message ? c.message : "valid");
        if (c.message)
            EXPECT_TRUE(ui.Shown(c.message)) << ui.LastText();
        else
            EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
        if (s) {
            // Byte 16 is the low byte of the format chunk's size, after 12 bytes of RIFF header
            // and the 4-byte id. The data starts at 12 + 8 + 40 + 8 = 68 for the long form and at
            // 12 + 8 + 16 + 8 = 44 for the plain one.
            EXPECT_EQ(s->si_Extension->sf_DataOffset, c.bytes[16] == 40 ? 68 : 44);
            // MEM_EXISTING matters only while the record is being created and must not stay in its
            // flags.
            EXPECT_EQ(s->si_Flags & MEM_EXISTING, 0u);
        }
    }
}

TEST_F(SampleRecordTest, ARecordThatCannotGetItsFileIsNotCreated)
{
    // A folder that does not exist.
    NewProjektInfo request{};
    request.np_Length = 10;
    request.np_Bits = 16;
    request.np_Flags = MEM_HD;
    // CreateSample is called directly because no record is expected; Make would add nothing here.
    EXPECT_EQ(CreateSample(&request, (dir / "missing" / "x.S0").c_str(), 1), nullptr);
    EXPECT_FALSE(ui.Events().empty());
    // An unknown storage kind.
    request.np_Flags = MEM_RAM | MEM_HD;
    // RAM and file storage exclude each other, so a request with both flags gets no record.
    EXPECT_EQ(CreateSample(&request, "", 1), nullptr);
}

} // namespace
