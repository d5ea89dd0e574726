// Files dropped on a project view: per file type, onto a VIP track, and the refusals.
#include "shell/ViewDrop.h"

#include "shell/ProjektLayout.h"
#include "shell/ProjektTitle.h"
#include "shell/ViewHitTest.h"
#include "store/PlayList.h"
#include "store/TrackView.h"
#include "store/testing/WavTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace {

using namespace wavtest;

class ViewDropTest : public StoreFixture {
protected:
    ProjektInfo* NewVip(int tracks)
    {
        NewProjektInfo r{};
        r.np_Length = 441000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = tracks;
        r.np_Name = "Drop.vip";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        ProjektInfo* vip = CreateProjekt(&r);
        if (!vip)
            return nullptr;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            t->si_Flags &= ~MEM_STEREO;
        MarkActiveDisplaySection(vip);
        ResetViewRanges(vip);
        ViewRect panes[3];
        LayoutProjektView(vip, 800, 600, 50, panes);
        return vip;
    }
    // A point over track `track` at sample `position` of the VIP's first section.
    static void PointAt(ProjektInfo* vip, int track, int32_t position, int32_t* x, int32_t* y)
    {
        const TrackSectionView& v = GetProjektSample(vip, track)->si_DisplayViews[0];
        *x = SampleToPixel(&v, position);
        *y = v.tsv_Top + v.tsv_Height / 2;
    }
};

// The objects the insertion service placed, as (track, position) pairs; each gets an object of
// the clip's length so that the next file follows it.
struct Placed {
    int32_t track, position;
};
std::vector<Placed> g_placed;

int FakeInsert(ProjektInfo* vip, int32_t position, int32_t track, uint32_t, uint32_t)
{
    g_placed.push_back({track, position});
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    o->pl_Pos = position;
    o->pl_PosEnd = position + SysBase->sb_ActiveProjekt->pi_Length;
    AddTail(&GetProjektSample(vip, track)->si_Objects, ToNode(o));
    return 1;
}

TEST_F(ViewDropTest, OlderVipKindsOpenAsProjectsAndNeverGoToPlugIns)
{
    ProjektInfo* vip = NewVip(2);
    ASSERT_NE(vip, nullptr);
    for (const char* kind : {"PLAY", "VIP ", "VIP2", "VIP3"}) {
        Bytes old;
        old.Tag("ZELN").Tag(kind);
        for (int i = 0; i < 64; ++i)
            old.U8(0);
        const std::string path = Put(std::string("old") + kind[3] + ".vip", old);
        const int32_t type = TypeOf(path);
        EXPECT_TRUE(type == FT_OLDPLAYLIST || type == FT_OLDVIP || type == FT_OLDVIP2 || type == FT_OLDVIP3) << kind;
        std::snprintf(Settings.VipDirectory, sizeof Settings.VipDirectory, "%s", "/nowhere/");
        ui.ClearEvents();
        DropFilesOnView(vip, {path}, 100, 100);
        // The VIP reader had it (its folder is remembered as the VIP folder) and said why it
        // could not be read.
        EXPECT_EQ(std::string(Settings.VipDirectory), folder) << kind;
        EXPECT_FALSE(ui.BoxTexts().empty()) << kind;
    }
}

TEST_F(ViewDropTest, AStereoFileOnAMonoTrackSaysWhyItWasRefused)
{
    ProjektInfo* vip = NewVip(2);
    ASSERT_NE(vip, nullptr);
    const std::string path = Put("stereo.wav", TestWav(2, 44100, 2000));
    gOpenFileHooks.InsertClipIntoVIP = &FakeInsert;
    g_placed.clear();
    int32_t x, y;
    PointAt(vip, 1, 44100, &x, &y);
    EXPECT_EQ(DropFilesOnView(vip, {path}, x, y), 1);
    EXPECT_TRUE(ui.Shown(GetStringById(kIdStereoOnMonoTrack)));
    EXPECT_TRUE(g_placed.empty());
}

TEST_F(ViewDropTest, TwoFilesOnATrackLineUpBackToBack)
{
    ProjektInfo* vip = NewVip(3);
    ASSERT_NE(vip, nullptr);
    const std::string a = Put("a.wav", TestWav(1, 44100, 3000));
    const std::string b = Put("b.wav", TestWav(1, 44100, 5000));
    gOpenFileHooks.InsertClipIntoVIP = &FakeInsert;
    g_placed.clear();
    int32_t x, y;
    PointAt(vip, 2, 88200, &x, &y);
    const int32_t position = PixelToSample(&GetProjektSample(vip, 2)->si_DisplayViews[0], x);
    EXPECT_EQ(DropFilesOnView(vip, {a, b}, x, y), 2);
    ASSERT_EQ(g_placed.size(), 2u);
    EXPECT_EQ(g_placed[0].track, 2);
    EXPECT_EQ(g_placed[0].position, position);
    EXPECT_EQ(g_placed[1].track, 2);
    EXPECT_EQ(g_placed[1].position, position + 3000);
}

TEST_F(ViewDropTest, FilesThatAreNoProjectsAreHandedBackAndADropBesideTheTracksOpensTheFile)
{
    ProjektInfo* vip = NewVip(1);
    ASSERT_NE(vip, nullptr);
    std::vector<uint8_t> text(100, 'x');
    const std::string junk = Put("readme.txt", text);
    const std::string wavFirst = Put("first.wav", TestWav(1, 44100, 1000));
    // The file that is no project goes back to the window (for the plug-in registration),
    // silently and in order beside the ones that open.
    // A folder (an LV2 bundle) too.
    const std::string bundle = folder + "drop.lv2";
    std::filesystem::create_directories(bundle);
    Put("drop.lv2/manifest.ttl", text);
    std::vector<std::string> others;
    EXPECT_EQ(DropFilesOnView(vip, {junk, wavFirst, bundle}, 1, 1, &others), 1);
    EXPECT_EQ(others, (std::vector<std::string>{junk, bundle}));
    EXPECT_TRUE(ui.BoxTexts().empty());
    // Not on a track: the WAV file opens as a project of its own, nothing goes into the VIP.
    gOpenFileHooks.InsertClipIntoVIP = &FakeInsert;
    g_placed.clear();
    const std::string wav = Put("mono.wav", TestWav(1, 44100, 1000));
    EXPECT_EQ(DropFilesOnView(vip, {wav}, 1, 1), 1);
    EXPECT_TRUE(g_placed.empty());
}

} // namespace
