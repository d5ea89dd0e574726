// Bit resolution and channel-layout conversion of wave projects: the width table, in-place
// conversions with their value bands, conversions into a new project, and saving in another
// channel layout.

#include <gtest/gtest.h>

#include <filesystem>
#include <strings.h>
#include <string>
#include <vector>

#include "edit/Convert.h"
#include "edit/SaveAs.h"
#include "platform/Files.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "store/OpenFiles.h"
#include "store/ProjektClose.h"
#include "store/SampleRuns.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleBlocks.h"
#include "store/Internal.h"
#include "store/Paths.h"
#include "store/testing/ProjektFileSet.h"

namespace fs = std::filesystem;

namespace {

// Converts wave projects between bit widths and channel layouts and compares values, value ranges,
// names and files with what the rules give. A record is filled with Put and read with Get, both in
// the record's own scale: whole numbers up to 16 bits, floats around -1 to 1 from 24 bits on. A
// conversion that keeps the storage width returns the same project; one that changes it asks for a
// name and returns a new project, and null stands for refused, cancelled or nothing to do. The
// last tests make writes fail or stop the work midway and compare the folder byte for byte.
class ConvertTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        RegisterString(IdsConvertCannotOpen, "Es kann kein neues Projekt geöffnet werden!");
        // Undo is off unless a test turns it on itself, as the one for undoing a bit change does.
        Settings.UndoFlags = 0;
    }

    ProjektInfo* Make(const char* name, uint32_t flags, int32_t length, int32_t channels, int32_t bits = 16)
    {
        // For a stereo record, `length` still counts frames and `channels` counts records: one
        // record with MEM_STEREO then holds two values per frame.
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = channels;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_Tempo = 120.0;
        r.np_PPQ = 384;
        return CreateProjekt(&r);
    }
    static void Put(SampleInfo* s, const std::vector<float>& values)
    {
        // Writing starts at the first value of the record and stops after those given; the rest of
        // the record is not written here.
        VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (float v : values)
            PutNextSample(vp, v);
        FreeVPointer(vp, VP_HERE);
    }
    static std::vector<float> Get(SampleInfo* s, int32_t n)
    {
        std::vector<float> out;
        // For an interleaved stereo record n counts values, so a caller needs twice the number of
        // frames.
        VPointer* vp = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
        for (int32_t i = 0; i < n; ++i)
            out.push_back(GetNextSample(vp));
        FreeVPointer(vp, VP_HERE);
        return out;
    }
    static size_t CountProjekte()
    {
        size_t n = 0;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            n += p != nullptr;
        return n;
    }
    static ProjektInfo* Named(const char* name)
    {
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (strcasecmp(p->pi_Name, name) == 0)
                return p;
        return nullptr;
    }
};

// The per-value rules of the width table, each case a conversion of one record into another.
TEST_F(ConvertTest, WidthTableConvertsValuesByTheRules)
{
    struct Case {
        int32_t fromBits, toBits;
        float in;
        float out;
    };
    // Between whole-number widths the value is shifted: 0x1234 becomes 0x12 in 8 bits, and 0x12
    // becomes 0x1200 in 16. Toward 24 bits it is divided by the full scale of the source, 16384 /
    // 32768 or 64 / 128, both 0.5. On the way back it is multiplied and limited, so 1.0 and 1.5
    // both end at 32767 while -1.0 reaches -32768. The fraction is cut off: -0.99999 * 32768 is
    // about -32767.7 and gives -32767.
    const Case cases[] = {
        {16, 8, float(0x1234), float(0x12)},
        {8, 16, float(0x12), float(0x1200)},
        {16, 12, float(0x7FF0), float(0x07FF)},
        {16, 12, -32768.0f, -2048.0f},
        {12, 16, -2048.0f, -32768.0f},
        {8, 4, -128.0f, -8.0f},
        {16, 24, 16384.0f, 0.5f},
        {16, 24, -32768.0f, -1.0f},
        {8, 24, 64.0f, 0.5f},
        {24, 16, 1.0f, 32767.0f},
        {24, 16, -1.0f, -32768.0f},
        {24, 16, 0.5f, 16384.0f},
        {24, 16, 1.5f, 32767.0f},
        {24, 16, -0.99999f, -32767.0f},  // toward zero
        {24, 8, 1.0f, 127.0f},
        {24, 8, -1.0f, -128.0f},
        {24, 32, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        // Projects are created with at most 24 bits here; a width of 32 reaches the conversion
        // through the spec.
        ProjektInfo* a = Make("A", MEM_RAM, 100, 1, c.fromBits > 24 ? 24 : c.fromBits);
        ProjektInfo* b = Make("B", MEM_RAM, 100, 1, c.toBits > 24 ? 24 : c.toBits);
        ASSERT_TRUE(a && b);
        SampleInfo* s = GetProjektSample(a, 0);
        SampleInfo* t = GetProjektSample(b, 0);
        SetSampleFormat(s, c.fromBits, MemoryWidthOfBits(c.fromBits));
        Put(s, {c.in, c.in});
        // The target comes first in both pairs: bits to, bits from, then bytes to, bytes from.
        // Swapped, a narrowing case would be run as a widening one.
        const SampleFormatSpec spec{c.toBits, c.fromBits, MemoryWidthOfBits(c.toBits), MemoryWidthOfBits(c.fromBits)};
        const SampleRunResult r = ConvertPages(s, t, 0, 0, 2, spec, 0, 1);
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.done, 2);
        // The same value was written twice and the second is compared, so the step from one value
        // to the next has to be right in source and target as well.
        EXPECT_FLOAT_EQ(Get(t, 2)[1], c.out) << c.fromBits << " -> " << c.toBits << " of " << c.in;
        DeleteProjekt(a);
        DeleteProjekt(b);
    }
}

TEST_F(ConvertTest, EightBitsAndBackLosesTheLowByte)
{
    ProjektInfo* p = Make("song.rap", MEM_RAM, 1000, 1);
    Put(GetProjektSample(p, 0), {float(0x1234), -1.0f});
    // Both steps change the width: each writes a new project named by the user.
    ui.QueueFileAnswer(folder + "song_8b.HDP");
    ProjektInfo* narrow = ChangeBitResolutionTo(p, 8);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(narrow, p);
    EXPECT_EQ(GetProjektSample(narrow, 0)->si_Bits, 8);
    // The shift rounds downward, so -1 stays -1 in 8 bits instead of becoming 0. On the way back
    // it turns into -256, just as 0x12 turns into 0x1200: the low byte is gone.
    EXPECT_EQ(Get(GetProjektSample(narrow, 0), 2), (std::vector<float>{float(0x12), -1.0f}));
    ui.QueueFileAnswer(folder + "song_8b_16b.HDP");
    ProjektInfo* back = ChangeBitResolutionTo(narrow, 16);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Get(GetProjektSample(back, 0), 2), (std::vector<float>{float(0x1200), -256.0f}));
    // The source was a RAM project: so are its copies.
    EXPECT_STREQ(back->pi_Name, "song_8b_16b.RAP");
    EXPECT_EQ(back->pi_Length, 1000);
    // The first conversion wrote a new project, so the source still has its 16 bits.
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 16);
}

TEST_F(ConvertTest, TwelveBitsInPlaceSetsTheValueRangeAndScalesTheBands)
{
    ProjektInfo* p = Make("song.hdp", MEM_HD, 5000, 2);
    // Twelve bits are stored in two bytes like sixteen, so the project is changed in place and
    // returned itself. Values lose their low four bits: 0x7FF0 becomes 0x07FF and -32768 becomes
    // -2048.
    Put(GetProjektSample(p, 0), {float(0x7FF0), -32768.0f});
    p->pi_RangeInfo.ri_Top = 32767;
    p->pi_RangeInfo.ri_Bottom = -32768;
    const RangeEntryDesc desc{0, 100, -32768, 32767, "A"};
    ASSERT_NE(NewRangeEntry(p, &desc), nullptr);
    const int32_t changes = p->pi_Changes;
    ASSERT_EQ(ChangeBitResolutionTo(p, 12), p);
    for (int i = 0; i < 2; ++i) {
        SampleInfo* s = GetProjektSample(p, i);
        EXPECT_EQ(s->si_Bits, 12);
        EXPECT_EQ(s->si_BytesPerSample, 2);
        EXPECT_EQ(s->si_MinValue, -2048);
        EXPECT_EQ(s->si_MaxValue, 2047);
    }
    EXPECT_EQ(Get(GetProjektSample(p, 0), 2), (std::vector<float>{float(0x07FF), -2048.0f}));
    // The value bands are scaled with the data, 32767 to 2047 and -32768 to -2048, both in the
    // project's own range and in the stored range entry below. Left as they were, they would lie
    // outside what 12 bits can hold.
    EXPECT_EQ(p->pi_RangeInfo.ri_Top, 2047);
    EXPECT_EQ(p->pi_RangeInfo.ri_Bottom, -2048);
    PlayListEntry* r = ListFirst<PlayListEntry>(&p->pi_Ranges);
    EXPECT_EQ(r->pl_Low, -2048);
    EXPECT_EQ(r->pl_High, 2047);
    EXPECT_EQ(p->pi_Changes, changes + 1);
    // The same count again does nothing.
    EXPECT_EQ(ChangeBitResolutionTo(p, 12), nullptr);
}

TEST_F(ConvertTest, TheBitChangeInPlaceCanBeUndone)
{
    // SetUp switched undo off; the wave flag and a number of levels are needed for the change to
    // be recorded.
    Settings.UndoFlags = kUndoFlagWave;
    Settings.PhysicalUndoLevels = 5;
    ProjektInfo* p = Make("u.rap", MEM_RAM, 3000, 1);
    Put(GetProjektSample(p, 0), {float(0x1234)});
    ASSERT_EQ(ChangeBitResolutionTo(p, 12), p);
    EXPECT_EQ(Get(GetProjektSample(p, 0), 1)[0], float(0x123));
    EXPECT_EQ(p->pi_UndoHistoryCount, 1);
    ASSERT_TRUE(UndoLastEdit(p));
    // Scaling the 12-bit value back would give 0x1230. The full 0x1234 shows that undo brings back
    // the old data and does not convert in reverse.
    EXPECT_EQ(Get(GetProjektSample(p, 0), 1)[0], float(0x1234));
}

TEST_F(ConvertTest, TwentyFourAndFloatBandsFromSixteenBits)
{
    ProjektInfo* p = Make("song.rap", MEM_RAM, 1000, 1);
    p->pi_RangeInfo.ri_Top = 32767;
    p->pi_RangeInfo.ri_Bottom = -32768;
    Put(GetProjektSample(p, 0), {16384.0f});
    ui.QueueFileAnswer(folder + "song_24b.HDP");
    ProjektInfo* q = ChangeBitResolutionTo(p, 24);
    ASSERT_NE(q, nullptr);
    SampleInfo* s = GetProjektSample(q, 0);
    EXPECT_EQ(s->si_Bits, 24);
    // The range is counted in whole 24-bit steps although the values themselves are read as
    // floats, here 16384 / 32768 = 0.5.
    EXPECT_EQ(s->si_MinValue, -8388608);
    EXPECT_EQ(s->si_MaxValue, 8388607);
    EXPECT_EQ(Get(s, 1)[0], 0.5f);
    int32_t lo = 0, hi = 0;
    // The float format shares the 24-bit range, so switching between the two needs no scaling of
    // the bands.
    ValueRangeOfBits(32, &lo, &hi);
    EXPECT_EQ(lo, -8388608);
    EXPECT_EQ(hi, 8388607);
    // The source counts as saved now: its changes live on in the copy.
    EXPECT_EQ(p->pi_Changes, 0);
    EXPECT_GT(q->pi_Changes, 0);
    // "24 Bit" again does nothing.
    EXPECT_EQ(ChangeBitResolutionTo(q, 24), nullptr);

    // "auf 24 Bit" on the 24-bit copy (a RAM project): the float format in place, no value
    // changes; a second time nothing happens.
    ASSERT_EQ(ConvertProjektBitsQuick(q, 1), q);
    EXPECT_EQ(GetProjektSample(q, 0)->si_Bits, 32);
    EXPECT_EQ(GetProjektSample(q, 0)->si_MinValue, -8388608);
    EXPECT_EQ(Get(GetProjektSample(q, 0), 1)[0], 0.5f);
    EXPECT_EQ(ConvertProjektBitsQuick(q, 1), nullptr);
    // On a hard-disk project the channel file changes its layout with it (edit/tests/BitLayoutTests.cpp).
    ProjektInfo* hd = Make("hd24.hdp", MEM_HD, 10, 1, 24);
    // Boxes from the steps before are dropped, so the empty list expected below speaks for this
    // conversion alone.
    ui.ClearEvents();
    EXPECT_EQ(ConvertProjektBitsQuick(hd, 1), hd);
    EXPECT_EQ(GetProjektSample(hd, 0)->si_Bits, 32);
    // In the channel file a value now takes four bytes, in step with the new format of the record.
    EXPECT_EQ(GetProjektSample(hd, 0)->si_FileBytesPerSample, 4);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
}

TEST_F(ConvertTest, QuickFloatOnSixteenBitsEndsWithTheTwoMessagesAndLeavesTheProject)
{
    RegisterString(321, "Diese Version kann keine 32-Bit-Float-Daten laden.");
    ProjektInfo* p = Make("song.rap", MEM_RAM, 1000, 1);
    Put(GetProjektSample(p, 0), {100.0f});
    ui.QueueFileAnswer(folder + "song_flt.HDP");
    EXPECT_EQ(ConvertProjektBitsQuick(p, 1), nullptr);
    const std::vector<std::string> boxes = ui.BoxTexts();
    // Must stop the test here if it fails, since the next line reads the last box but one.
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2], "Diese Version kann keine 32-Bit-Float-Daten laden.");
    EXPECT_EQ(boxes.back(), "Es kann kein neues Projekt geöffnet werden!");
    // The failed attempt leaves the source with its width and its value, and no file under the
    // chosen name.
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 16);
    EXPECT_EQ(Get(GetProjektSample(p, 0), 1)[0], 100.0f);
    EXPECT_FALSE(fs::exists(dir / "song_flt.HDP"));
}

TEST_F(ConvertTest, ProposedNames)
{
    struct Case {
        int32_t from, to;
        const char* name;
    };
    // The name follows the target width alone: 24 to 16 and 8 to 16 both propose "song_16b.HDP".
    // Float is the exception to the number, with "_flt", and the extension comes out in capitals
    // although the project is called "song.hdp".
    const Case cases[] = {{16, 24, "song_24b.HDP"}, {24, 16, "song_16b.HDP"}, {16, 8, "song_8b.HDP"},
                          {16, 32, "song_flt.HDP"}, {8, 16, "song_16b.HDP"}};
    for (const Case& c : cases) {
        ProjektInfo* p = Make("song.hdp", MEM_RAM, 10, 1, c.from);
        char out[kMaxPathChars];
        ProposeConvertName(p, c.to, out);
        EXPECT_STREQ(out, c.name) << c.from << " -> " << c.to;
        DeleteProjekt(p);
    }
}

TEST_F(ConvertTest, CancelledNameDialogChangesNothing)
{
    ProjektInfo* p = Make("song.rap", MEM_RAM, 10, 1);
    // No answer means the dialog was cancelled; the conversion then gives null and the source
    // keeps its width.
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(ChangeBitResolutionTo(p, 24), nullptr);
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 16);
}

// Every pair of layouts, on 16-bit, 8-bit and float records: lengths, record counts and values.
TEST_F(ConvertTest, SaveInFormatTransfersEveryLayoutPair)
{
    const int32_t frames = 70000;  // more than a page of every width
    for (int32_t bits : {16, 8, 24}) {
        for (int32_t from : {LAYOUT_MONO, LAYOUT_TWO_MONO, LAYOUT_STEREO}) {
            for (int32_t to : {LAYOUT_MONO, LAYOUT_TWO_MONO, LAYOUT_STEREO}) {
                SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(from) + " -> " + std::to_string(to));
                // A stereo project is one record with both channels interleaved, so it is made
                // with one record and MEM_STEREO. Two mono records are made with a count of 2 and
                // without the flag.
                const uint32_t flags = MEM_HD | (from == LAYOUT_STEREO ? MEM_STEREO : 0u);
                ProjektInfo* p = Make("src.hdp", flags, frames, from == LAYOUT_TWO_MONO ? 2 : 1, bits);
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(CurrentChannelLayout(p), from);
                // In 24 bits the values have to stay small. 1/256 is exact in binary, so the
                // results can be compared for equality and need no tolerance.
                const float scale = bits == 24 ? 1.0f / 256.0f : 1.0f;
                // Left k % 50, right -(k % 50) - 2, so averages are whole.
                auto left = [&](int32_t k) { return float(k % 50) * scale; };
                auto right = [&](int32_t k) { return float(-(k % 50) - 2) * scale; };
                if (from == LAYOUT_STEREO) {
                    std::vector<float> v;
                    for (int32_t k = 0; k < frames; ++k) {
                        v.push_back(left(k));
                        v.push_back(right(k));
                    }
                    Put(GetProjektSample(p, 0), v);
                } else {
                    std::vector<float> l, r;
                    for (int32_t k = 0; k < frames; ++k) {
                        l.push_back(left(k));
                        r.push_back(right(k));
                    }
                    Put(GetProjektSample(p, 0), l);
                    if (from == LAYOUT_TWO_MONO)
                        Put(GetProjektSample(p, 1), r);
                }
                const std::string path = folder + "out.hdp";
                ProjektInfo* q = SaveInFormatTo(p, {to, 1, 0}, path.c_str());
                ASSERT_NE(q, nullptr);
                EXPECT_EQ(q->pi_Length, frames);
                EXPECT_EQ(CurrentChannelLayout(q), to);
                EXPECT_STRCASEEQ(q->pi_Name, "out.hdp");
                // What each target frame holds: mono sources give L twice.
                const bool mono = from == LAYOUT_MONO;
                // Only a real pair of channels is averaged. For frame 7 that is 7 and -9, sum -2,
                // average -1; whole numbers are halved by a shift, floats by 0.5. A mono source
                // going to mono is copied as it is.
                auto wantL = [&](int32_t k) {
                    if (to == LAYOUT_MONO && !mono)
                        return bits == 24 ? (left(k) + right(k)) * 0.5f : float(int32_t(left(k) + right(k)) >> 1);
                    return left(k);
                };
                auto wantR = [&](int32_t k) { return mono ? left(k) : right(k); };
                // The ends of the project and both sides of 16384 and 32768. The left channel's
                // neighbours differ by one step there, 16383 giving 33 and 16384 giving 34, so a
                // value lost or repeated on the way shows up.
                const int32_t check[] = {0, 1, 16383, 16384, 32767, 32768, frames - 1};
                if (to == LAYOUT_STEREO) {
                    // Frame k lies at 2k for the left and 2k + 1 for the right, so the record is
                    // twice as long as the project.
                    const std::vector<float> v = Get(GetProjektSample(q, 0), 2 * frames);
                    EXPECT_EQ(GetProjektSample(q, 0)->si_Length, 2 * frames);
                    for (int32_t k : check) {
                        EXPECT_EQ(v[2 * k], wantL(k)) << k;
                        EXPECT_EQ(v[2 * k + 1], wantR(k)) << k;
                    }
                } else {
                    const std::vector<float> l = Get(GetProjektSample(q, 0), frames);
                    for (int32_t k : check)
                        EXPECT_EQ(l[k], wantL(k)) << k;
                    if (to == LAYOUT_TWO_MONO) {
                        const std::vector<float> r = Get(GetProjektSample(q, 1), frames);
                        for (int32_t k : check)
                            EXPECT_EQ(r[k], wantR(k)) << k;
                    }
                }
                // The target is closed before the source goes, and before the next round saves
                // under the same out.hdp.
                CloseAndDeleteProjekt(q);
                DeleteProjekt(p);
            }
        }
    }
}

TEST_F(ConvertTest, SaveInFormatIntoAFullOrReadOnlyFolderLeavesTheTargetFile)
{
    ProjektInfo* p = Make("src.rap", MEM_RAM, 100000, 2);
    Put(GetProjektSample(p, 0), {1.0f, 2.0f});
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    wavtest::WriteFile(locked / "out.hdp", old);
    const std::string path = (locked / "out.hdp").string();
    // The user lets the old file go ("Überschreiben"): what fails is the writing.
    ui.SetDefaultAnswer(1);
    // A folder on a read-only mount.
    FileSimulateReadOnlyMount(locked.c_str());
    // The old file must come through with its bytes unchanged, and the user must be shown
    // something. The simulated mount is lifted right after the call, so that the checks and the
    // rounds below work on a normal folder again.
    EXPECT_EQ(SaveInFormatTo(p, {LAYOUT_STEREO, 1, 1}, path.c_str()), nullptr);
    FileSimulateReadOnlyMount(nullptr);
    EXPECT_EQ(wavtest::ReadFile(locked / "out.hdp"), old);
    EXPECT_FALSE(ui.BoxTexts().empty());
    // A disk that fills up on the way, at each of the first writes in turn.
    for (int64_t n = 1; n <= 40; n += 3) {
        FileFailNthWrite(n);
        ProjektInfo* q = SaveInFormatTo(p, {LAYOUT_STEREO, 1, 1}, path.c_str());
        // The count is read before the failure is switched off. If fewer than n writes took place,
        // the failure never struck and the save may have succeeded; the old file is then not
        // compared, and the new project is only closed.
        const bool failed = FileWriteCallCount() >= n;
        FileFailNthWrite(0);
        if (failed) {
            EXPECT_EQ(q, nullptr) << n;
            EXPECT_EQ(wavtest::ReadFile(locked / "out.hdp"), old) << n;
        } else if (q) {
            CloseAndDeleteProjekt(q);
        }
    }
    // Looks for partly written files under other names, which a save that broke off could leave in
    // the folder.
    for (const auto& e : fs::directory_iterator(locked))
        EXPECT_EQ(e.path().filename(), "out.hdp") << "left behind";
    EXPECT_EQ(p->pi_Mode, 2);
    EXPECT_EQ(Get(GetProjektSample(p, 0), 2), (std::vector<float>{1.0f, 2.0f}));
}

TEST_F(ConvertTest, SaveInFormatAsAsksTheNameAndCancelDoesNothing)
{
    ProjektInfo* p = Make("song.rap", MEM_RAM, 100, 2);
    // Taken before the dialog, so that a project created and then abandoned on cancel would show
    // in the count.
    const size_t before = CountProjekte();
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(SaveInFormatAs(p, {LAYOUT_STEREO, 0, 0}), nullptr);
    EXPECT_EQ(CountProjekte(), before);
    ui.QueueFileAnswer(folder + "stereo");
    ProjektInfo* q = SaveInFormatAs(p, {LAYOUT_STEREO, 0, 0});
    ASSERT_NE(q, nullptr);
    // The name was given without an extension; since the source is a RAM project, it gets ".RAP".
    EXPECT_STREQ(q->pi_Name, "stereo.RAP");
    // Two channels as one stereo record: the same length, twice the values in the record.
    EXPECT_EQ(q->pi_Length, 100);
    EXPECT_EQ(q->pi_Mode, 1);
    EXPECT_EQ(GetProjektSample(q, 0)->si_Length, 200);
}

// A change of width named after the project itself is refused before anything is written: the
// project's files are open, and the new project never takes their place, whatever the user says.
TEST_F(ConvertTest, AConversionOntoTheProjectsOwnNameIsRefusedAndItsFilesStay)
{
    RegisterString(IdsProjektStillOpen, "Das Projekt ist noch geöffnet und kann nicht gelöscht werden !");
    ProjektInfo* p = Make("Take.HDP", MEM_HD, 3000, 1);
    ASSERT_NE(p, nullptr);
    Put(GetProjektSample(p, 0), {float(0x1234), -256.0f});
    // The project is saved first, so that there is a complete set of files on disk to compare with
    // afterwards.
    ASSERT_EQ(SaveWaveProjekt(p), 1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    const projektset::Files before = projektset::Read(dir, names);
    ui.SetDefaultAnswer(1); // "Überschreiben", were it asked
    // The answer differs from "Take.HDP" in case only. It has to be recognised as the project's
    // own name all the same, even where the file system would take the two for different files.
    ui.QueueFileAnswer(folder + "take.hdp");
    EXPECT_EQ(ChangeBitResolutionTo(p, 8), nullptr);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Das Projekt ist noch geöffnet und kann nicht gelöscht werden !"});
    EXPECT_EQ(projektset::Read(dir, names), before);
    // No file may have appeared beside those listed before the attempt.
    EXPECT_EQ(projektset::Others(dir, names), std::vector<std::string>{});
    EXPECT_EQ(Get(GetProjektSample(p, 0), 2), (std::vector<float>{float(0x1234), -256.0f}));
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 16);
}

// A change of width into a new project named like an existing one of other content: the user is
// asked before anything is written, and the old project's files are replaced only by the whole
// new one. Killed at any change of a file and started again, the files of that name are all the
// old project's or all the new one's, nothing is left beside them, and the project opens without
// a word; on a full disk, whichever write fails, the old project stays and one box names it.
TEST_F(ConvertTest, AConversionOntoAProjectKilledOrOnAFullDiskLeavesTheOldOrTheNewProject)
{
    // Writes a project of two channels and closes it, so that only its files remain. The channels
    // run in opposite directions from `start` in steps of 128, which tells them apart. An ASSERT
    // inside leaves just this lambda and not the test, which is why HasFailure is asked further
    // down.
    auto make = [&](const char* name, int32_t length, float start) {
        ProjektInfo* p = Make(name, MEM_HD, length, 2);
        ASSERT_NE(p, nullptr) << ui.LastText();
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<float> v(size_t(length), 0.0f);
            for (int32_t i = 0; i < length; ++i)
                v[size_t(i)] = start + float((ch ? -1 : 1) * 128 * (i % 100));
            Put(GetProjektSample(p, ch), v);
        }
        ASSERT_EQ(SaveWaveProjekt(p), 1);
        DeleteProjekt(p);
    };
    // Length and content differ between the two: 20000 frames from -12800 against 30000 from 512.
    // A target opened later can thus be told for certain as the old or the new one.
    make("Song.HDP", 20000, -12800);
    make("Old.HDP", 30000, 512);
    projektset::Replacement r;
    r.dir = dir;
    // Files beginning with "Old." are the set to be replaced; the others belong to the source and
    // have to stay.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        (name.rfind("Old.", 0) == 0 ? r.names : r.keep).push_back(name);
    }
    ASSERT_GE(r.names.size(), 5u) << ::testing::PrintToString(r.names);
    r.old = projektset::Read(dir, r.names);
    // Copied before the next lines add the old project's names to r.keep. `song` has one entry per
    // name in this copy, and r.prepare walks the two side by side.
    const std::vector<std::string> songNames = r.keep;
    const projektset::Files song = projektset::Read(dir, songNames);
    // From here on r.keep lists each file that may be in the folder, so anything beyond it counts
    // as left behind.
    r.keep.insert(r.keep.end(), r.names.begin(), r.names.end());
    // Empties the folder and writes both projects back from memory, so each attempt starts from
    // the same bytes whatever the one before left there.
    r.prepare = [&] {
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        for (size_t i = 0; i < r.names.size(); ++i)
            wavtest::WriteFile(dir / r.names[i], r.old[i]);
        for (size_t i = 0; i < songNames.size(); ++i)
            wavtest::WriteFile(dir / songNames[i], song[i]);
    };
    int64_t writes = 0;
    r.step = [&](int64_t failAt) {
        // The source is opened before the failing write is set, so the count covers the conversion
        // alone. A failAt of 0 sets no failure.
        ProjektInfo* p = OpenWaveProjekt((dir / "Song.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        if (!p)
            return false;
        ui.ClearEvents();
        FileFailNthWrite(failAt);
        ui.QueueFileAnswer(folder + "Old.HDP");
        ui.QueueAnswer(1); // "Überschreiben"
        ProjektInfo* q = ChangeBitResolutionTo(p, 8);
        // Read before the failure is switched off; the value of the undisturbed run further down
        // sets how many writes are made to fail.
        writes = FileWriteCallCount();
        FileFailNthWrite(0);
        // The source itself as the result would mean a change in place, which does not count as a
        // replacement.
        return q != nullptr && q != p;
    };
    r.restart = [] { CleanUpAfterCrash(nullptr); };
    r.close = [] {
        // The head of the list is fetched again after each deletion, until no project is open.
        while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(q);
    };
    // `which` is 1 for the new project and 0 for the old one. The new one has the source's 20000
    // frames in 8 bits, the old one its 30000 in 16. Opening must not raise a box, so remains of a
    // broken attempt that the user would be told about count as an error.
    r.opens = [&](int which) {
        ui.ClearEvents();
        ProjektInfo* q = OpenWaveProjekt((dir / "Old.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(q->pi_Length, which == 1 ? 20000 : 30000);
        EXPECT_EQ(GetProjektSample(q, 0)->si_Bits, which == 1 ? 8 : 16);
        // The second channel's third value: (-12800 - 256) / 256 in 8 bits, or 512 - 256.
        EXPECT_EQ(Get(GetProjektSample(q, 1), 3)[2], which == 1 ? -51.0f : 256.0f);
        DeleteProjekt(q);
    };

    // "Abbruch" to the question leaves the old project; nothing is written.
    r.prepare();
    ProjektInfo* p = OpenWaveProjekt((dir / "Song.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    ui.ClearEvents();
    ui.QueueFileAnswer(folder + "Old.HDP");
    // The answer 0 declines the overwriting, so exactly one text may have been shown: the question
    // itself.
    ui.QueueAnswer(0);
    EXPECT_EQ(ChangeBitResolutionTo(p, 8), nullptr);
    EXPECT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining("existiert bereits")) << ui.LastText();
    // The new set does not exist yet, so the old one stands in both places; 0 means that the files
    // match it.
    EXPECT_EQ(projektset::Which(r.names, projektset::Read(dir, r.names), r.old, r.old), 0);
    EXPECT_EQ(projektset::Others(dir, r.keep), std::vector<std::string>{});
    r.close();

    // The files a replacement leaves when it runs through undisturbed. The kill and full-disk
    // attempts below are compared with them and with the old set.
    const projektset::Files fresh = projektset::NewSet(r);
    // A failed ASSERT in one of the lambdas does not end the test by itself, and the long runs
    // below would only repeat it.
    ASSERT_FALSE(HasFailure());
    RecordProperty("kill_points", projektset::KillAtEveryChange(r, fresh));
    r.prepare();
    // An undisturbed run from a fresh folder, needed for the number of writes it leaves in
    // `writes`. Both the recorded figure and the loop over failing writes rest on it, so it must
    // come before them.
    ASSERT_TRUE(r.step(0)) << ui.LastText();
    r.close();
    RecordProperty("failed_writes", int(writes));
    // The result has to be above zero, so that the check cannot pass without having tried a single
    // failing write.
    EXPECT_GT(projektset::FailEveryWrite(r, fresh, writes, ui, "Old.HDP"), 0);
}

} // namespace
