// A VIP written on the fly to the image recorder: the BIN holds the VIP's own render at the
// offsets its cue sheet gives, with silence in the pauses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "cd/CDMarkers.h"
#include "cd/CdWrite.h"
#include "cd/TocWriters.h"
#include "cd/tests/CdWriteSupport.h"
#include "engine/EngineParticipant.h"
#include "engine/MixRecords.h"
#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayControl.h"
#include "engine/PlayCycle.h"
#include "engine/PlayLayouts.h"
#include "engine/Render.h"
#include "engine/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/ProjektParticipants.h"
#include "store/SampleFile.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

namespace {

using namespace wavtest;

constexpr int32_t kRate = 44100;
constexpr int32_t kLength = 20 * kRate;

class CdOnTheFly : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        RegisterProjektParticipant(&EngineProjektParticipant());
        for (int32_t i = 0; i < AOUCount; ++i) {
            AOUTable[i] = PU{};
            AOUTable[i].pu_Unit = i;
        }
        PlayLayout = LAYOUT_SINGLE;
        SetPlayActive(0);
        PlayStopRequest = 0;
        PlaySpeed = 1.0;
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        OutputResolution = 1;
        Settings.BufferNumber = 4;
        Settings.StudioBuffer = 4096;
        Settings.PlayDevice = 0;
        Settings.DitherFlags = DITHER_NONE;
        Settings.StartPauseSamples = 88200;
        Settings.Flags |= 0x40000000u;  // Unicode TOC
        LoadProgramStrings();
        RecordingLog().LogPath = folder + "cd.log";
        RecordingLog().LogName = "cd.log";
        ImageRecorderConfig c;
        c.folder = dir.string();
        c.baseName = "vip";
        AddImageRecorder(c);
        RefreshDeviceList();
        SetCdWriteUi(&script);
    }
    void TearDown() override
    {
        SetCdWriteUi(nullptr);
        RemoveImageRecorders();
        RefreshDeviceList();
        ShutDownCdEngine();
        ::CdOnTheFly = 0;
        SetPlayActive(0);
        CloseAllAOU();
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        UnregisterProjektParticipant(&EngineProjektParticipant());
        StoreFixture::TearDown();
        DriverShutdown();
        ResetVirtualDevices();
    }

    ProjektInfo* BuildVip()
    {
        Bytes data;
        uint32_t x = 2463534242u;
        for (int32_t i = 0; i < kLength; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                data.Le16(static_cast<uint16_t>(static_cast<int32_t>(x % 40001u) - 20000));
            }
        ProjektInfo* source = OpenWaveProjekt(Put("noise.wav", PcmWav(2, kRate, 16, data)).c_str(), 0, 32, 1, nullptr);
        if (!source)
            return nullptr;
        NewProjektInfo r{};
        r.np_Length = kLength;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = 1;
        r.np_Name = "Disc.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = kRate;
        r.np_Template = 9;
        r.np_FirstFlaggedTrack = 1000;
        ProjektInfo* vip = CreateProjekt(&r);
        if (!vip)
            return nullptr;
        vip->pi_Length = kLength;
        LoadProjectMixer(vip);
        CurrentMixMaster->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
        SampleInfo* track = GetProjektSample(vip, 0);
        track->si_Volume = 32767;
        track->si_Pan = 0;
        if (MixTrack* mt = GetMixTrackPtr(track))
            mt->mt_Flags |= MT_AUDIBLE;
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        e->pl_Sample = LockSample(GetProjektSample(source, 0));
        e->pl_Projekt = source;
        e->pl_SrcStart = 0;
        e->pl_SrcEnd = kLength;
        e->pl_Start = 0;
        e->pl_End = kLength;
        e->pl_Volume = 40000;
        AddTail(&track->si_Objects, ToNode(e));
        ++track->si_ObjectCount;
        return vip;
    }

    std::vector<uint8_t> Render(ProjektInfo* vip)
    {
        const std::string path = folder + "render.wav";
        EXPECT_EQ(WriteProjectAsWave(vip, path.c_str(), kLength), 1);
        std::vector<uint8_t> bytes = ReadBytes(path);
        if (bytes.size() >= 44)
            bytes.erase(bytes.begin(), bytes.begin() + 44);
        return bytes;
    }

    ScriptedCdUi script;
};

TEST_F(CdOnTheFly, TheBinHoldsTheRenderOfEachTrackAtTheCueOffsets)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Two", 5 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDSubIndex, "", 9 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDPause, "", 13 * kRate, 1), nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "Three", 14 * kRate, 1), nullptr);
    std::snprintf(FindMarkerAt(vip, 0)->pl_ISRC, sizeof FindMarkerAt(vip, 0)->pl_ISRC, "DEABC1234567");
    std::snprintf(vip->pi_CDCatalog, sizeof vip->pi_CDCatalog, "4006381333931");
    const std::vector<uint8_t> rendered = Render(vip);
    ASSERT_EQ(rendered.size(), size_t(kLength) * 4);

    ASSERT_EQ(WriteTocFile(vip, 1, TocForm::Unicode), 1) << ::testing::PrintToString(ui.Texts());
    ::CdOnTheFly = 1;
    ASSERT_EQ(CreateCDFromVip(vip, TocPathOf(vip, TocForm::Unicode)), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.Shown("CDR Schreib- oder Testvorgang beendet!"));
    EXPECT_TRUE(script.ResultsContain("Writing of TOC has successfully been completed."));

    const std::vector<uint8_t> bin = ReadBytes((dir / "vip.bin").string());
    const std::vector<uint8_t> cueBytes = ReadBytes((dir / "vip.cue").string());
    const std::string cue(cueBytes.begin(), cueBytes.end());
    // Disc: 2 s start pause, track 1 (0-5 s), track 2 (5-13 s, subindex at 9 s), a pause of
    // 1 s, track 3 (14-20 s).
    EXPECT_NE(cue.find("CATALOG 4006381333931"), std::string::npos);
    EXPECT_NE(cue.find("ISRC DEABC1234567"), std::string::npos);
    EXPECT_NE(cue.find("TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    FLAGS DCP\r\n    INDEX 01 00:07:00\r\n    INDEX 02 00:11:00"),
              std::string::npos)
        << cue;
    EXPECT_NE(cue.find("INDEX 00 00:15:00\r\n    INDEX 01 00:16:00"), std::string::npos) << cue;
    const size_t frame = 2352, second = 75 * frame;
    ASSERT_EQ(bin.size(), 2 * second + 13 * second + 1 * second + 6 * second);
    auto zero = [&](size_t from, size_t to) { return std::all_of(bin.begin() + from, bin.begin() + to, [](uint8_t v) { return v == 0; }); };
    auto same = [&](size_t at, size_t from, size_t to) {
        return std::memcmp(bin.data() + at, rendered.data() + from * 4 * kRate, (to - from) * 4 * kRate) == 0;
    };
    EXPECT_TRUE(zero(0, 2 * second));
    EXPECT_TRUE(same(2 * second, 0, 13));
    EXPECT_TRUE(zero(15 * second, 16 * second));
    EXPECT_TRUE(same(16 * second, 14, 20));
}

TEST_F(CdOnTheFly, ABrokenSealDoesNotLoadAnEmptyDisc)
{
    ProjektInfo* vip = BuildVip();
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(SetCDMarker(vip, kCDTrack, "One", 0, 1), nullptr);
    ASSERT_EQ(WriteTocFile(vip, 1, TocForm::Unicode), 1);
    const std::string path = TocPathOf(vip, TocForm::Unicode);
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 20u);
    bytes[10] ^= 0x40;
    WriteFile(path, bytes);
    ::CdOnTheFly = 1;
    EXPECT_EQ(CreateCDFromVip(vip, path), 0);
    EXPECT_FALSE(ui.Shown("CDR Schreib- oder Testvorgang beendet!"));
    EXPECT_FALSE(std::filesystem::exists(dir / "vip.bin"));
    EXPECT_EQ(script.settingsAsked, 0);
}

} // namespace
