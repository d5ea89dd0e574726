// The launcher's wave and VIP steps with engines of its own: a length-changing engine that
// stretches the range by StretchFactor (the tail moves, the project grows or shrinks, undo
// gives back the original), the refusals of SetProjektLength, VIP objects in place and on a
// copy, and the preview of a VIP.
#include "effects/EffectLauncher.h"
#include "effects/PlugInOffline.h"
#include "engine/plugins/PlugInChain.h"
#include "platform/Lv2Host.h"

#include "edit/testing/VipFixture.h"
#include "effects/EffectPreview.h"
#include "effects/Normalize.h"
#include "effects/tests/EffectFixture.h"
#include "engine/master/StereoEnhancer.h"
#include "engine/play/PlayControl.h"
#include "store/Lookup.h"
#include "store/PlayList.h"
#include "store/WaveUndo.h"
#include "store/testing/RecordingViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Stretches [left, right) of src into dst at dest by StretchFactor, nearest frame, every
// channel record; the launcher has made exactly that much room.
int StretchEngine(const EffectRun& run)
{
    const int32_t n = run.er_Right - run.er_Left;
    // Truncates to whole frames: 300 frames at 1.5 give 450, at 0.25 give 75.
    const int32_t out = static_cast<int32_t>(n * *run.er_Factor);
    auto src = EffectFixture::Chans(run.er_Src), dst = EffectFixture::Chans(run.er_Dst);
    for (size_t r = 0; r < src.size(); ++r) {
        const int32_t c = src[r]->si_Channels == 2 ? 2 : 1;
        // Reading the source into a copy first keeps it intact even if source and destination are
        // the same record.
        const Channel in = EffectFixture::ReadChannel(src[r]);
        // The whole destination record is read, changed in part and written back, so the values
        // around the stretch keep what the launcher put there.
        Channel all = EffectFixture::ReadChannel(dst[r]);
        // The er_ positions are frames, hence the factor c. At 1.5 the last j, 449, reads source
        // frame 299 of 300, so reading stays inside the range.
        for (int32_t j = 0; j < out; ++j)
            for (int32_t ch = 0; ch < c; ++ch)
                all[(run.er_Dest + j) * c + ch] =
                    in[(run.er_Left + static_cast<int32_t>(j / *run.er_Factor)) * c + ch];
        EffectFixture::WriteChannel(dst[r], all);
    }
    return 1;
}

// Handed straight to RunEffectSteps and not looked up by code, so the launcher's steps are tested
// with an engine whose result can be computed exactly.
constexpr EffectTypeInfo kStretch{EFFECT_TIME_STRETCH, 0, 0, StretchEngine, "Timestr.", 533, 0, true, false, false, 0};

// Adds 1 to every value of the range in place.
int AddOneEngine(const EffectRun& run)
{
    // Works on er_Src alone and ignores er_Dst and er_Dest, so it depends on the launcher to point
    // er_Src and the range at whatever is to be changed.
    for (SampleInfo* s : EffectFixture::Chans(run.er_Src)) {
        Channel v = EffectFixture::ReadChannel(s);
        const int32_t c = s->si_Channels == 2 ? 2 : 1;
        for (int32_t i = run.er_Left * c; i < run.er_Right * c; ++i)
            v[i] += 1.0f;
        EffectFixture::WriteChannel(s, v);
    }
    return 1;
}

class LauncherTest : public EffectFixture, public ::testing::WithParamInterface<double> {
protected:
    void TearDown() override
    {
        // Both are globals. Resetting them here covers a test that stops early at a failed ASSERT.
        StretchFactor = 1.0;
        EffectCopyOptions = 0;
        EffectFixture::TearDown();
    }
};

TEST_P(LauncherTest, ALengthChangingEngineMovesTheTailAndUndoesToTheOriginal)
{
    const double x = GetParam();
    StretchFactor = x;
    ProjektInfo* p = Make("Stretch.RAP", Layout::Interleaved, 1000, 16);
    ASSERT_NE(p, nullptr);
    const Model before = Pattern(p);
    Write(p, before);
    SetRange(p, 200, 500);

    EXPECT_EQ(RunEffectSteps(p, kStretch, nullptr), 1);
    const int32_t out = static_cast<int32_t>(300 * x);
    // With 1.5 the 300 frames become 450 and the project 1150 frames long; with 0.25 they become
    // 75 and it shrinks to 775.
    ASSERT_EQ(p->pi_Length, 1000 + out - 300);
    const Model got = Read(p);
    ASSERT_EQ(got[0].size(), size_t(2 * p->pi_Length));
    // Three zones: frames before 200 are unchanged, the next out frames come from the stretched
    // range, and the rest is the moved tail. At 1.5, frame 650 is the first of the tail and comes
    // from 650 - 450 + 300 = 500.
    for (int32_t f = 0; f < p->pi_Length; ++f)
        for (int32_t ch = 0; ch < 2; ++ch) {
            int32_t from;
            if (f < 200)
                from = f;
            else if (f < 200 + out)
                from = 200 + static_cast<int32_t>((f - 200) / x);
            else
                from = f - out + 300;
            ASSERT_EQ(got[0][2 * f + ch], before[0][2 * from + ch]) << "frame " << f;
        }
    EXPECT_EQ(AbortWarnLength, 0);
    EXPECT_EQ(AbortCheckOn, 0);

    // A single undo has to bring back length and samples together.
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(p->pi_Length, 1000);
    EXPECT_EQ(Read(p), before);
}

// 300 times each factor is a whole number (450, 150, 600, 75), so the expected length does not
// depend on rounding.
INSTANTIATE_TEST_SUITE_P(LongerAndShorter, LauncherTest, ::testing::Values(1.5, 0.5, 2.0, 0.25));

// Has no TearDown of its own, so a test that changes StretchFactor sets it back to 1.0 itself.
class LauncherRefusalTest : public EffectFixture {};

TEST_F(LauncherRefusalTest, SetProjektLengthRefusesMoreThan2GBWithoutOverflowingAndCleansUp)
{
    ProjektInfo* p = Make("Big.RAP", Layout::TwoRecords, 100, 16);
    ASSERT_NE(p, nullptr);
    // Registers the message text so that the box can be recognised by its wording.
    RegisterString(IdsTooLarge2GB, "Die Größe eines Wave Files darf 2 Gigabyte nicht überschreiten.");
    // 2 records × 2 bytes × 600 million frames: 2.4 GB, which wraps to a small number in 32 bits.
    EXPECT_EQ(SetProjektLength(p, 600000000), 0);
    EXPECT_TRUE(ui.ShownContaining("2 Gigabyte"));
    EXPECT_EQ(p->pi_Length, 100);

    // 100 frames times ten million is a billion frames, which fits a 32-bit integer, but two
    // 16-bit records of that length need 4 billion bytes.
    StretchFactor = 10000000.0;
    const Model before = Pattern(p);
    Write(p, before);
    SetRange(p, 0, 100);
    // Starts at 0 so that the 1 expected below can only come from the refused run.
    ContinueFlag = 0;
    EXPECT_EQ(RunEffectSteps(p, kStretch, nullptr), 0);
    StretchFactor = 1.0;
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_EQ(AbortCheckOn, 0);
    EXPECT_EQ(AbortWarnLength, 0);
    EXPECT_EQ(Read(p), before);
}

// The master enhancer's real-time work buffers are freed at the end of every effect command,
// finished or refused, as the other real-time buffers are.
TEST_F(LauncherRefusalTest, EveryRunFreesTheEnhancersWorkBuffers)
{
    StretchFactor = 1.5;
    ProjektInfo* p = Make("Enh.RAP", Layout::Interleaved, 1000, 16);
    ASSERT_NE(p, nullptr);
    SetRange(p, 200, 500);
    ASSERT_EQ(AllocRtFxBuffers(), 1);
    EXPECT_EQ(RunEffectSteps(p, kStretch, nullptr), 1);
    EXPECT_EQ(gEnhancer.ew_Memory, nullptr) << "after a run";
    // The first run freed the buffers, so they are allocated again to give the refused run
    // something to free.
    ASSERT_EQ(AllocRtFxBuffers(), 1);
    RegisterString(IdsTooLarge2GB, "Die Größe eines Wave Files darf 2 Gigabyte nicht überschreiten.");
    StretchFactor = 10000000.0;  // a length no wave file can have
    EXPECT_EQ(RunEffectSteps(p, kStretch, nullptr), 0);
    EXPECT_EQ(gEnhancer.ew_Memory, nullptr) << "after a refusal";
    StretchFactor = 1.0;
}

TEST_F(LauncherRefusalTest, CodesWithoutAnEngineHaveNoEntry)
{
    // The lookup answers null for a code without an engine, so callers have to test the result
    // before using it.
    for (int32_t code : {5, 6, 14, 30, 36, 37, 39})
        EXPECT_EQ(FindEffectType(code), nullptr) << code;
    for (int32_t code : {1, 2, 3, 4, 8, 9, 10, 15, 16, 17, 38})
        EXPECT_NE(FindEffectType(code), nullptr) << code;
    EXPECT_EQ(FindEffectTypeByCommand(32873)->et_Code, EFFECT_NORMALIZE);
    EXPECT_EQ(FindEffectTypeByCommand(32918)->et_Code, EFFECT_RESAMPLE) << "its dialog picks 15, 16 or 17";
    EXPECT_EQ(FindEffectTypeByCommand(32998)->et_Code, EFFECT_PARA_EQ);
    EXPECT_EQ(FindEffectTypeByCommand(33053)->et_Code, EFFECT_DYNAMICS);
}

class LauncherVipTest : public VipFixture {
protected:
    void TearDown() override
    {
        EffectCopyOptions = 0;
        VipFixture::TearDown();
    }
};

TEST_F(LauncherVipTest, AnObjectOnACopyIsRepointedMarkedAndSnapshotted)
{
    // An engine that works in place: on a copy the launcher copies the stretch first.
    constexpr EffectTypeInfo kAddOne{EFFECT_NORMALIZE, 0, 0, AddOneEngine, "Normal.", 518, 0x1, false, true, false, 0};
    // Asks for the effect to go to a copy, leaving the original stretch alone.
    EffectCopyOptions = 0x1;
    // Track positions 100 to 600 playing the source from frame 1000, so the stretch is [1000,
    // 1500).
    PlayListEntry* o = Object(Track(0), 100, 600, 1000, OBJ_SELECTED);
    const Channel before = EffectFixture::ReadChannel(Source());
    // The copy is appended to the source, so the old length is the frame where it starts.
    const int32_t lo = wave->pi_Length;
    const int32_t snapshots = vip->pi_UndoCount;
    RecordingProjektViews views;
    ScopedProjektViews useViews(views);

    EXPECT_EQ(RunEffectSteps(vip, kAddOne, nullptr), 1);
    // The source's window shows the whole project, the copy included.
    EXPECT_EQ(views.ProjectsOf("ShowWholeProjekt"), std::vector<ProjektInfo*>{wave});
    EXPECT_EQ(wave->pi_Length, lo + 500);
    EXPECT_EQ(o->pl_SrcStart, lo);
    EXPECT_EQ(o->pl_SrcEnd, lo + 500);
    // The object keeps its place in the VIP; just its source positions move to the copy.
    EXPECT_EQ(o->pl_PosEnd, 600);
    const Channel after = EffectFixture::ReadChannel(Source());
    for (int32_t i = 0; i < lo; ++i)
        ASSERT_EQ(after[i], before[i]) << "the original stays: " << i;
    for (int32_t i = 0; i < 500; ++i)
        ASSERT_EQ(after[lo + i], before[1000 + i] + 1.0f) << i;
    ASSERT_EQ(wave->pi_MarkerCount, 1);
    const PlayListEntry* marker = ListFirst<PlayListEntry>(&wave->pi_Markers);
    EXPECT_EQ(marker->pl_Left, lo);
    // The whole command adds one snapshot to the VIP's undo.
    EXPECT_EQ(vip->pi_UndoCount, snapshots + 1);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// The offline plug-in chain on a selected object: made for the object's source (16-bit mono),
// it processes the object's stretch of the source in place and nothing else.
TEST_F(LauncherVipTest, PlugInChainProcessesTheObjectsStretchInItsSource)
{
    StartPlugInHost();
    int32_t amp = 0;
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInUri(n) == "http://plugin.org.uk/swh-plugins/amp")
            amp = n;
    if (amp == 0) {
        StopPlugInHost();
        GTEST_SKIP() << "the swh LV2 set is not installed";
    }
    PlayListEntry* o = Object(Track(0), 100, 600, 1000, OBJ_SELECTED);
    VPointer* vp = CreateSamplePointer(Source(), 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    // Values run from -1000 to 1000, far from the 16-bit limits, so clipping cannot hide a wrong
    // gain.
    for (int32_t i = 0; i < 4000; ++i)
        PutNextSample(vp, static_cast<float>((i * 37) % 2001 - 1000));
    FreeVPointer(vp, VP_HERE);
    const Channel before = EffectFixture::ReadChannel(Source());
    BeginOfflineEdit(vip);
    ASSERT_NE(DxOfflineChain, nullptr);
    EXPECT_EQ(DxOfflineChain->dc_SourceBits, 16);
    // The search above counts from 1 and keeps 0 for not found, while InsertPlugIn takes the
    // number less one.
    ASSERT_EQ(InsertPlugIn(DxOfflineChain, -1, amp - 1), 0);
    // The source is mono, so setting the first instance is enough. The control is in decibels: -6
    // gives a factor of about 0.501.
    Lv2ControlValues(ChainPlugIn(DxOfflineChain, 0)->cf_Instance[0])[0] = -6.0f;
    EXPECT_EQ(DxFormatMatchesProject(o), 1);
    EXPECT_EQ(RunEffectSteps(vip, *FindEffectType(EFFECT_PLUGINS), nullptr), 1);
    const Channel after = EffectFixture::ReadChannel(Source());
    const double g = std::pow(10.0, -6.0 / 20.0);
    // Checks the whole source, so a run that spills past [1000, 1500) fails as well.
    for (int32_t i = 0; i < int32_t(after.size()); ++i) {
        const double want = i >= 1000 && i < 1500 ? before[i] * g : before[i];
        ASSERT_NEAR(after[i], want, 1.5) << i;
    }
    // The chain holds instances of the host's plug-ins, so it goes before the host stops.
    DestroyEffectChain(&DxOfflineChain, 0);
    StopPlugInHost();
}

TEST_F(LauncherVipTest, InPlaceObjectsAreProcessedInTheirSource)
{
    // Differs from the entry in the copy test just in its second flag, and EffectCopyOptions stays
    // 0 here.
    constexpr EffectTypeInfo kAddOne{EFFECT_NORMALIZE, 0, 0, AddOneEngine, "Normal.", 518, 0x1, false, false, false, 0};
    PlayListEntry* o = Object(Track(0), 100, 600, 1000, OBJ_SELECTED);
    Object(Track(1), 0, 100, 3000);  // not selected
    const Channel before = EffectFixture::ReadChannel(Source());
    EXPECT_EQ(RunEffectSteps(vip, kAddOne, nullptr), 1);
    const Channel after = EffectFixture::ReadChannel(Source());
    for (int32_t i = 0; i < int32_t(after.size()); ++i)
        ASSERT_EQ(after[i], before[i] + (i >= 1000 && i < 1500 ? 1.0f : 0.0f)) << i;
    EXPECT_EQ(o->pl_SrcStart, 1000);
    // The launcher marks the object's stretch as the range of the source project and leaves it
    // marked after the run.
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, 1000);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, 1500);
}

} // namespace

namespace {

TEST_F(LauncherVipTest, NormalizingAnObjectOnACopyScalesTheCopyAndKeepsTheOriginal)
{
    EffectCopyOptions = 0x1;
    NormalizePercent = 100.0f;
    PlayListEntry* o = Object(Track(0), 0, 2000, 1000, OBJ_SELECTED);
    VPointer* vp = CreateSamplePointer(Source(), 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    // One peak of -8192 at frame 1500, inside the object's [1000, 3000), over values of 0 to 63.
    for (int32_t i = 0; i < 4000; ++i)
        PutNextSample(vp, i == 1500 ? -8192.0f : static_cast<float>(i % 64));
    FreeVPointer(vp, VP_HERE);
    const Channel before = EffectFixture::ReadChannel(Source());
    const int32_t lo = wave->pi_Length;

    // Measures the peak the engine scales by, so it has to run before the steps.
    ASSERT_EQ(PrepareNormalize(vip), 1);
    EXPECT_EQ(NormalizePeak, 8192);
    EXPECT_EQ(RunEffectSteps(vip, *FindEffectType(EFFECT_NORMALIZE), nullptr), 1);
    EXPECT_EQ(o->pl_SrcStart, lo);
    const Channel after = EffectFixture::ReadChannel(Source());
    // Frame 1500 is 500 into the stretch, so it lands at lo + 500. The gain 32767 / 8192 takes
    // -8192 to exactly -32767.
    EXPECT_EQ(after[lo + 500], -32767.0f);
    EXPECT_EQ(after[1500], -8192.0f) << "the original stays";
    for (int32_t i = 0; i < lo; ++i)
        ASSERT_EQ(after[i], before[i]) << i;
    const PlayListEntry* marker = ListFirst<PlayListEntry>(&wave->pi_Markers);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(std::string(marker->pl_Name).rfind("Normal. ", 0), 0u) << marker->pl_Name;
}

} // namespace

namespace {

TEST_F(LauncherVipTest, APreviewOfAVipRendersTheFirstObjectsSourceStretchAndChangesNothingElse)
{
    // One second at 44100 Hz is 44100 frames, less than the object's 60000, so the preview length
    // has to come from this setting.
    Settings.PreViewTime = 1;
    NormalizePercent = 100.0f;
    // Set by hand in place of PrepareNormalize. The gain is almost 4, which keeps the ramp of
    // -2048 to 2047 within about 8192, free of clipping.
    NormalizePeak = 8192;
    PlayListEntry* o = Object(Track(0), 0, 60000, 1000, OBJ_SELECTED);
    Object(Track(1), 0, 100, 90000, OBJ_SELECTED);  // a second selected object is not previewed
    VPointer* vp = CreateSamplePointer(Source(), 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    for (int32_t i = 0; i < 100000; ++i)
        PutNextSample(vp, static_cast<float>(i % 4096 - 2048));
    FreeVPointer(vp, VP_HERE);
    const Channel before = EffectFixture::ReadChannel(Source());
    const RangeInfo range = wave->pi_RangeInfo;

    PreviewFunction(vip, EFFECT_NORMALIZE, nullptr);
    // Playback may have been started by the preview, so it is stopped before the rendered samples
    // are read.
    if (EnginePlaying)
        StopPlay();
    ProjektInfo* preview = FindPreviewProjekt();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pi_Length, 44100);
    const Channel rendered = EffectFixture::ReadChannel(ListFirst<SampleInfo>(&preview->pi_Samples));
    // Rendered frame i comes from source frame 1000 + i. The odd step of 1009 hits different
    // points of the 4096-value ramp.
    for (int32_t i = 0; i < 44100; i += 1009)
        ASSERT_NEAR(rendered[i], before[1000 + i] * (32767.0f / 8192.0f), 1.0f) << i;
    // Unlike a real run, the preview leaves samples, range, undo history and the object's source
    // position as they were.
    EXPECT_EQ(EffectFixture::ReadChannel(Source()), before);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, range.ri_Left);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, range.ri_Right);
    EXPECT_EQ(wave->pi_UndoHistoryCount, 0);
    EXPECT_EQ(o->pl_SrcStart, 1000);
    EXPECT_EQ(ContinueFlag, 1);
}

} // namespace
