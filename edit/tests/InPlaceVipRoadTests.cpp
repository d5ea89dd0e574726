// A WAV opened in place that a VIP plays, taken along the road a user goes: the VIP rendered,
// saved, closed with the WAV and opened again (the WAV comes back in place through the VIP),
// the WAV edited, undone and redone while the VIP is open, and the VIP saved and opened once
// more. At every stop the VIP renders the same audio: its object plays the same stretch of
// the song wherever the edits moved that stretch in the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/EditHooks.h"
#include "edit/WaveEdits.h"
#include "engine/EngineParticipant.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/mix/Render.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/Lookup.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

using namespace wavtest;

namespace {

constexpr int32_t kFrames = 30000;
constexpr int32_t kVipLength = 9000;
constexpr int32_t kObjectStart = 1000, kObjectLength = 4000, kSource = 20000;

class InPlaceVipRoadTest : public StoreFixture {
protected:
    IEditWindows* savedEditWindows = nullptr;

    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        savedEditWindows = InstalledEditWindows();
        RegisterProjektParticipant(&EngineProjektParticipant());
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        Settings.UndoFlags = kUndoFlagWave;
        Settings.PhysicalUndoLevels = 10;
        Settings.StudioBuffer = 1000;
        Settings.BufferNumber = 4;
        Settings.DitherFlags = DITHER_NONE;
    }
    void TearDown() override
    {
        CloseAllAOU();
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        UnregisterProjektParticipant(&EngineProjektParticipant());
        SetEditWindows(savedEditWindows);
        StoreFixture::TearDown();
        DriverShutdown();
        ResetVirtualDevices();
    }

    ProjektInfo* MakeVip()
    {
        NewProjektInfo r{};
        r.np_Length = kVipLength;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = 1;
        r.np_Name = "Road.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_Template = 9;  // stereo tracks, pan 0
        r.np_FirstFlaggedTrack = 1000;
        ProjektInfo* vip = CreateProjekt(&r);
        if (vip)
            vip->pi_Length = kVipLength;
        return vip;
    }
    static PlayListEntry* AddObject(ProjektInfo* vip, ProjektInfo* song)
    {
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        e->pl_Sample = LockSample(GetProjektSample(song, 0));
        e->pl_Projekt = song;
        e->pl_SrcStart = kSource;
        e->pl_SrcEnd = kSource + kObjectLength;
        e->pl_Start = kObjectStart;
        e->pl_End = kObjectStart + kObjectLength;
        e->pl_Volume = 65535;
        e->pl_OrigTrack = -1;
        SampleInfo* track = GetProjektSample(vip, 0);
        AddTail(&track->si_Objects, ToNode(e));
        ++track->si_ObjectCount;
        return e;
    }
    static PlayListEntry* TheObject(ProjektInfo* vip)
    {
        SampleInfo* track = GetProjektSample(vip, 0);
        return track ? ListFirst<PlayListEntry>(&track->si_Objects) : nullptr;
    }
    std::vector<int16_t> Render(ProjektInfo* vip)
    {
        LoadProjectMixer(vip);
        CurrentMixMaster->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
        const std::string path = folder + "bounce.wav";
        EXPECT_EQ(WriteProjectAsWave(vip, path.c_str(), kVipLength), 1) << ui.LastText();
        const std::vector<uint8_t> bytes = ReadFile(path);
        std::vector<int16_t> out(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
        if (!out.empty())
            std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
        return out;
    }
    static ProjektInfo* Song()
    {
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (!(p->pi_TempFlags & TMP_TEMPORARY) && p != FindClipProjekt(PK_WAVE))
                return p;
        return nullptr;
    }
    // Sets the range and runs the edit.
    static int Edit(ProjektInfo* song, int32_t l, int32_t r, int (*edit)(ProjektInfo*))
    {
        song->pi_RangeInfo.ri_Left = l;
        song->pi_RangeInfo.ri_Right = r;
        return edit(song);
    }
};

int Delete(ProjektInfo* p)
{
    return DeleteWaveRange(p, 61378);
}

TEST_F(InPlaceVipRoadTest, TheVipPlaysTheSameAudioAllAlongTheRoad)
{
    const std::string wav = folder + "song.wav";
    const std::string vipPath = folder + "Road.VIP";
    WriteFile(wav, TestWav(1, 44100, kFrames).b);
    ProjektInfo* song = OpenWaveProjekt(wav.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(song, nullptr);
    ProjektInfo* vip = MakeVip();
    ASSERT_NE(vip, nullptr);
    AddObject(vip, song);
    const std::vector<int16_t> heard = Render(vip);
    ASSERT_EQ(heard.size(), size_t(kVipLength) * 2);
    ASSERT_NE(heard[size_t(kObjectStart + 10) * 2], 0);

    // Saved, closed with its source, and opened again: the WAV comes back in place.
    ASSERT_EQ(SaveProjektFile(vip, vipPath.c_str(), 1, 1), 1) << ui.LastText();
    DeleteProjekt(vip);
    DeleteProjekt(song);
    ASSERT_EQ(Song(), nullptr);
    vip = OpenProjektFile(vipPath.c_str(), 0);
    ASSERT_NE(vip, nullptr) << ui.LastText();
    song = Song();
    ASSERT_NE(song, nullptr);
    ASSERT_NE(TheObject(vip), nullptr);
    EXPECT_EQ(TheObject(vip)->pl_Projekt, song);
    EXPECT_EQ(Render(vip), heard) << "after the VIP was opened again";

    // Edits of the WAV while the VIP is open: before the object's stretch, the stretch moves
    // with its data; an undo and a redo move it back and forth with the data again.
    struct Step {
        const char* what;
        int (*run)(ProjektInfo*);
        int32_t source;  // where the object plays from afterwards
    };
    const int32_t cut = 6000;
    ASSERT_EQ(Edit(song, 2000, 2000 + cut, Delete), 1) << ui.LastText();
    EXPECT_EQ(TheObject(vip)->pl_SrcStart, kSource - cut);
    EXPECT_EQ(Render(vip), heard) << "after the delete";
    for (const Step& step : {Step{"undo", UndoLastEdit, kSource}, Step{"redo", RedoLastEdit, kSource - cut},
                             Step{"undo again", UndoLastEdit, kSource}}) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(step.run(song), 1) << ui.LastText();
        EXPECT_EQ(TheObject(vip)->pl_SrcStart, step.source);
        EXPECT_EQ(TheObject(vip)->pl_SrcEnd - TheObject(vip)->pl_SrcStart, kObjectLength);
        EXPECT_EQ(Render(vip), heard);
    }
    ASSERT_EQ(Edit(song, 500, 1500, InsertSilence), 1) << ui.LastText();
    EXPECT_EQ(TheObject(vip)->pl_SrcStart, kSource + 1000);
    EXPECT_EQ(Render(vip), heard) << "after inserting silence";
    ASSERT_EQ(UndoLastEdit(song), 1);
    EXPECT_EQ(TheObject(vip)->pl_SrcStart, kSource);
    EXPECT_EQ(Render(vip), heard) << "after undoing the insert";
    ASSERT_EQ(RedoLastEdit(song), 1);
    EXPECT_EQ(Render(vip), heard) << "after redoing the insert";
    // An extract keeps a stretch around the object's and moves it to the start.
    const int32_t kept = kSource + 1000 - 3000;
    ASSERT_EQ(Edit(song, kept, kSource + 1000 + kObjectLength + 500, ExtractRange), 1) << ui.LastText();
    EXPECT_EQ(TheObject(vip)->pl_SrcStart, 3000);
    EXPECT_EQ(Render(vip), heard) << "after the extract";
    ASSERT_EQ(UndoLastEdit(song), 1);
    EXPECT_EQ(TheObject(vip)->pl_SrcStart, kSource + 1000);
    EXPECT_EQ(Render(vip), heard) << "after undoing the extract";
    ASSERT_EQ(RedoLastEdit(song), 1);
    EXPECT_EQ(TheObject(vip)->pl_SrcStart, 3000);
    EXPECT_EQ(Render(vip), heard) << "after redoing the extract";

    // Closed and opened again while the WAV stays open: the object plays the open project, no
    // second project of the file is made.
    ASSERT_EQ(SaveProjektFile(vip, vipPath.c_str(), 1, 1), 1) << ui.LastText();
    DeleteProjekt(vip);
    ui.ClearEvents();
    vip = OpenProjektFile(vipPath.c_str(), 0);
    ASSERT_NE(vip, nullptr) << ui.LastText();
    int songs = 0;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        songs += !(p->pi_TempFlags & TMP_TEMPORARY) && p != FindClipProjekt(PK_WAVE);
    EXPECT_EQ(songs, 1);
    EXPECT_EQ(TheObject(vip)->pl_Projekt, song);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    EXPECT_EQ(Render(vip), heard) << "after the VIP was opened beside the open WAV";

    // Saved and opened once more, with the WAV as the edits left it on the disk.
    ASSERT_EQ(SaveProjektFile(vip, vipPath.c_str(), 1, 1), 1) << ui.LastText();
    DeleteProjekt(vip);
    DeleteProjekt(song);
    vip = OpenProjektFile(vipPath.c_str(), 0);
    ASSERT_NE(vip, nullptr) << ui.LastText();
    ASSERT_NE(Song(), nullptr);
    EXPECT_EQ(Render(vip), heard) << "after the last open";
}

} // namespace
