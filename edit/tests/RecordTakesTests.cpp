// Record targets and takes: a recording through the virtual input into a wave project is kept as
// take 1 and a second one is appended as take 2; a discarded one gives the project its length
// back; take numbers count names of any letter case; objects under a take are cut as the take
// covers them; a take of a VIP recording becomes an object on its track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/RecordTakes.h"
#include "edit/testing/VipFixture.h"
#include "engine/record/InputUnits.h"
#include "engine/play/PlayCycle.h"
#include "engine/record/RecordWrite.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/Files.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/KillPoints.h"
#include "store/ChangeMarks.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektViews.h"
#include "store/testing/RecordingViews.h"
#include "store/MediaLink.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/SampleInfo.h"
#include "store/Internal.h"
#include "store/Settings.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/WavTestFiles.h"

namespace {

constexpr int32_t Frames = 1000;

void HandleMessage(const DriverMessage& message, void*)
{
    DispatchInputMessage(message);
}

class RecordTakesTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&HandleMessage, nullptr);
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        RecordActive = 0;
        KeptTakes = 0;
        PlaySpeed = 1.0;
        Settings.Flags = 0;
        Settings.RecordBuffer = Frames;
        Settings.CrossFadeTime = 0;
        VirtualWaveInConfig(0).pace = VirtualPace::Fast;
        wavtest::Bytes data;
        for (int i = 0; i < 3000; ++i)
            data.Le16(static_cast<uint32_t>(i * 11 - 16000));
        VirtualWaveInConfig(0).source = VirtualSource::WavFile;
        VirtualWaveInConfig(0).wavPath = Put("mono.wav", wavtest::PcmWav(1, 44100, 16, data));
        ResetTakeShades();
    }
    void TearDown() override
    {
        CloseAllAIU();
        RecordActive = 0;
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        VipFixture::TearDown();
    }

    // One recording of at least `frames` frames into the unit's prepared targets.
    void RecordFrames(RU* u, ProjektInfo* project, int32_t frames, int keep, uint32_t flags = MEM_RAM,
                      int32_t bufferFrames = Frames)
    {
        ASSERT_EQ(OpenAIU(u, 44100, 16, flags, 1, VirtualWaveInDevice(0), nullptr, bufferFrames, 4), 1);
        u->ru_TargetOn[0] = 1;
        u->ru_First = 1;
        ASSERT_EQ(CreateRecordFiles(u, project), 1);
        RecordActive = 1;
        ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
        ASSERT_EQ(StartAIU(u, 1), 1);
        const int32_t until = u->ru_ProjektPos[0] + frames;
        for (int i = 0; i < 100000 && u->ru_ProjektPos[0] < until; ++i) {
            PumpDriverMessages();
            WaitDriverMessages(5);
        }
        RecordActive = 0;
        StopAIU(u);
        CloseAIU(u);
        FinishRecording(u, keep);
    }
};

TEST_F(RecordTakesTest, TakeNumbersCountNamesOfAnyCase)
{
    RangeEntryDesc d{};
    d.rd_Left = 10;
    d.rd_Right = 20;
    d.rd_Name = "tAKe7";
    NewRangeEntry(wave, &d);
    d.rd_Name = "Take 3";
    NewCursorEntry(wave, &d);
    d.rd_Name = "Tak9";
    NewCursorEntry(wave, &d);
    EXPECT_EQ(HighestTakeNumber(wave), 7);
    PlayListEntry* o = Object(Track(1), 0, 100);
    std::strcpy(o->pl_Name, "TAKE12");
    EXPECT_EQ(HighestTakeNumber(vip), 12);
    EXPECT_EQ(GetTakeNumber(nullptr), 0);
}

TEST_F(RecordTakesTest, ShadesRunPerTrackAndStayValidBeyondTheTable)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(NextTakeShade(2), i);
    EXPECT_EQ(NextTakeShade(2), 0);
    EXPECT_EQ(NextTakeShade(3), 0);
    for (int i = 0; i < 40; ++i) {
        const int32_t s = NextTakeShade(100 + i);
        EXPECT_GE(s, 0);
        EXPECT_LT(s, 16);
    }
}

// The take covers [1000, 2000) on track 0: an object ending inside it stays, one across it is
// split around it, one inside it goes, one starting inside it loses its start.
TEST_F(RecordTakesTest, ObjectsUnderATakeAreCutAsTheTakeCoversThem)
{
    SampleInfo* t = Track(0);
    Object(t, 0, 1500);                     // starts before, ends inside: unchanged
    Object(Track(1), 500, 3000, 5000);      // across the take on the next track
    Object(t, 1200, 1800);                  // inside: removed
    Object(t, 1900, 2500, 9000);            // starts inside: start moves to 2000
    CutObjectsForTake(vip, 0, 2, 1000, 0, 1000);
    ASSERT_EQ(t->si_ObjectCount, 2);
    EXPECT_EQ(At(t, 0)->pl_Start, 0);
    EXPECT_EQ(At(t, 0)->pl_End, 1500);
    EXPECT_EQ(At(t, 1)->pl_Start, 2000);
    EXPECT_EQ(At(t, 1)->pl_SrcStart, 9100);
    SampleInfo* u = Track(1);
    ASSERT_EQ(u->si_ObjectCount, 2);
    EXPECT_EQ(At(u, 0)->pl_End, 1000);
    EXPECT_EQ(At(u, 1)->pl_Start, 2000);
    EXPECT_EQ(At(u, 1)->pl_SrcStart, 5000 + 1500);
    EXPECT_EQ(At(u, 1)->pl_End, 3000);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// Two kept recordings into one wave project: the second continues behind the first, both are
// the input's samples, and each gets its marker and range "Take1", "Take2".
TEST_F(RecordTakesTest, ASecondRecordingIsAppendedAsTakeTwo)
{
    ProjektInfo* target = MakeWave("Rec", 0);
    ASSERT_NE(target, nullptr);
    RU* u = &AIUTable[0];
    u->ru_Target[0] = target;
    RecordFrames(u, nullptr, 2500, 1);
    const int32_t first = target->pi_Length;
    EXPECT_GE(first, 2500);
    u->ru_Target[0] = target;
    RecordFrames(u, nullptr, 1500, 1);
    EXPECT_GE(target->pi_Length, first + 1500);
    std::vector<std::string> names;
    std::vector<int32_t> lefts;
    for (PlayListEntry* r : ListItems<PlayListEntry>(target->pi_Ranges)) {
        names.push_back(r->pl_Name);
        lefts.push_back(r->pl_Left);
    }
    ASSERT_EQ(names, (std::vector<std::string>{"Take1", "Take2"}));
    EXPECT_EQ(lefts[0], 0);
    EXPECT_EQ(lefts[1], first);
    // Besides the takes' markers an overloaded machine may leave "E%ld" markers of lost buffers.
    int takeMarkers = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(target->pi_Markers))
        takeMarkers += GetTakeNumber(m) > 0;
    EXPECT_EQ(takeMarkers, 2);
    EXPECT_EQ(KeptTakes, 2);
    EXPECT_EQ(target->pi_ProjektFlags & PF_RECORDTARGET, 0u);
    // Both recordings start at the input's first sample.
    const ChannelValues got = ReadChannel(ListFirst<SampleInfo>(&target->pi_Samples));
    for (int32_t i : {0, 1, 2999, first, first + 1})
        EXPECT_EQ(got[size_t(i)], int16_t((i >= first ? i - first : i) % 3000 * 11 - 16000)) << i;
}

// The largest magnitude of each whole group of `per` values.
ChannelValues GroupMaxima(const ChannelValues& values, size_t per)
{
    ChannelValues out;
    for (size_t g = 0; (g + 1) * per <= values.size(); ++g) {
        int32_t m = 0;
        for (size_t i = g * per; i < (g + 1) * per; ++i)
            m = std::max(m, std::abs(values[i]));
        out.push_back(m);
    }
    return out;
}

// A kept hard-disk take is drawn at every zoom: both overview levels hold the peaks of what was
// recorded, also in the group where take 2 meets the end of take 1 (a rising input one buffer
// long: take 1's last, loudest values outweigh take 2's first ones there); a discarded third
// recording gives the overview its length back.
TEST_F(RecordTakesTest, HardDiskTakesHaveTheirPeaksOnBothOverviewLevels)
{
    // An odd buffer length: however many buffers a busy machine records before the first take
    // stops, its end never falls on a group boundary of the overview.
    constexpr int32_t kBuffer = 999;
    wavtest::Bytes rising;
    for (int i = 0; i < kBuffer; ++i)
        rising.Le16(static_cast<uint32_t>(i * 16));
    VirtualWaveInConfig(0).wavPath = Put("rising.wav", wavtest::PcmWav(1, 44100, 16, rising));
    NewProjektInfo r{};
    r.np_Bits = 16;
    r.np_Flags = MEM_HD;
    r.np_Count = 1;
    r.np_Name = "Disk";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* target = CreateProjekt(&r);
    ASSERT_NE(target, nullptr);
    RU* u = &AIUTable[0];
    u->ru_Target[0] = target;
    RecordFrames(u, nullptr, 2500, 1, MEM_HD, kBuffer);
    const int32_t first = target->pi_Length;
    ASSERT_NE(first % 128, 0);
    u->ru_Target[0] = target;
    RecordFrames(u, nullptr, 15000, 1, MEM_HD, kBuffer);
    SampleInfo* s = ListFirst<SampleInfo>(&target->pi_Samples);
    ASSERT_EQ(s->si_Length, target->pi_Length);
    const ChannelValues samples = ReadChannel(s);
    const ChannelValues level1 = ReadChannel(s->si_SubSample);
    ASSERT_EQ(level1, GroupMaxima(samples, 128));
    EXPECT_EQ(level1[size_t(first / 128)], (kBuffer - 1) * 16);
    const ChannelValues level2 = ReadChannel(s->si_SubSample->si_SubSample);
    ASSERT_EQ(level2.size(), size_t(target->pi_Length / (128 * 128)));
    EXPECT_EQ(level2, GroupMaxima(samples, 128 * 128));

    const int32_t kept = target->pi_Length;
    u->ru_Target[0] = target;
    RecordFrames(u, nullptr, 2000, 0, MEM_HD, kBuffer);
    EXPECT_EQ(target->pi_Length, kept);
    EXPECT_EQ(ReadChannel(s->si_SubSample), level1);
}

TEST_F(RecordTakesTest, ADiscardedRecordingRestoresTheLength)
{
    ProjektInfo* target = MakeWave("Keep", 0);
    RU* u = &AIUTable[0];
    u->ru_Target[0] = target;
    RecordFrames(u, nullptr, 2000, 1);
    const int32_t kept = target->pi_Length;
    u->ru_Target[0] = target;
    RecordFrames(u, nullptr, 2000, 0);
    EXPECT_EQ(target->pi_Length, kept);
    EXPECT_EQ(ListFirst<SampleInfo>(&target->pi_Samples)->si_Length, kept);
    EXPECT_EQ(target->pi_RangeCount, 1);
}

// A kept take keeps the media that played along with it: the global link goes into the VIP the
// takes went into, or else into the target, which then plays once; a link that did not play
// along, or a discarded take, leaves the project's link alone.
TEST_F(RecordTakesTest, AKeptTakeKeepsTheMediaLinkThatPlayedAlong)
{
    const VideoLink before = GlobalVideoLink();
    struct Case { const char* name; bool vip; uint32_t flags; int keep; bool stored; };
    const Case cases[] = {
        {"target", false, VL_PLAYALONG | VL_OPEN | VL_NOSOUND, 1, true},
        {"vip", true, VL_PLAYALONG | VL_OPEN | VL_NOSOUND, 1, true},
        {"not playing along", false, VL_OPEN | VL_NOSOUND, 1, false},
        {"discarded", false, VL_PLAYALONG | VL_OPEN | VL_NOSOUND, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Flags = c.vip ? RECFLAG_VIP_OBJECTS : 0;
        GlobalVideoLink() = VideoLink{"/media/take.avi", c.flags, 2205, 0.5};
        ProjektInfo* owner = c.vip ? MakeVip("Linked.VIP", 1) : nullptr;
        ProjektInfo* target = MakeWave(c.vip ? "VipTrack" : "Target", 0);
        ASSERT_NE(target, nullptr);
        ProjektInfo* linked = c.vip ? owner : target;
        linked->pi_PlayMode = 0;
        RU* u = &AIUTable[0];
        *u = RU{};
        u->ru_Target[0] = target;
        u->ru_Track[0] = 0;
        RecordFrames(u, owner, 1000, c.keep);
        if (c.stored) {
            EXPECT_STREQ(linked->pi_VideoFile, "/media/take.avi");
            EXPECT_EQ(linked->pi_VideoFlags, uint32_t(VL_PLAYALONG | VL_NOSOUND));
            EXPECT_EQ(linked->pi_VideoOffset, 2205);
            EXPECT_EQ(linked->pi_VideoFactor, 0.5);
            EXPECT_EQ(linked->pi_PlayMode, 8);
        } else {
            EXPECT_STREQ(linked->pi_VideoFile, "");
            EXPECT_EQ(linked->pi_PlayMode, 0);
        }
        if (c.vip)
            EXPECT_STREQ(target->pi_VideoFile, "");
        // The global link is left as it was.
        EXPECT_EQ(GlobalVideoLink().vl_Flags, c.flags);
        if (owner)
            DeleteProjekt(owner);
        DeleteProjekt(target);
    }
    GlobalVideoLink() = before;
}

// A new target never takes the name of a project file or channel file already in the folder.
TEST_F(RecordTakesTest, ANewTargetAvoidsTheNamesOfFilesThatExist)
{
    Put("NEW1M.RAP", std::vector<uint8_t>{1, 2, 3});
    Put("NEW1M_2.WAV", std::vector<uint8_t>{1, 2, 3});
    RU* u = &AIUTable[0];
    std::snprintf(u->ru_FileName[0], sizeof u->ru_FileName[0], "%s", "NEW1M.RAP");
    RecordFrames(u, nullptr, 1000, 1);
    ASSERT_NE(u->ru_Target[0], nullptr);
    EXPECT_STREQ(u->ru_Target[0]->pi_Name, "NEW1M_3.RAP");
    EXPECT_EQ(wavtest::ReadFile(dir / "NEW1M.RAP"), (std::vector<uint8_t>{1, 2, 3}));
}

// A take killed at each change of a file from the making of its target to its first seconds:
// the next start finds either none of the take's files or a channel file that holds samples
// (which stays, byte for byte); never a header stub under the take's name. A take that stays
// is named for the start to open, and its project file (written with no length when the
// recording began) opens with every whole frame the channel file holds.
TEST_F(RecordTakesTest, AKilledTakeLeavesNoStubAfterTheNextStart)
{
    const std::vector<std::string> names = {"Killed.WAV", "Killed.HDP", "Killed.H0"};
    auto clear = [&] {
        for (const std::string& n : names)
            std::filesystem::remove(dir / n);
    };
    int stubs = 0, kept = 0, recoveredTakes = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        clear();
        const bool killed = killpoints::RunKilledAt(n, [&] {
            RU* u = &AIUTable[0];
            std::snprintf(u->ru_FileName[0], sizeof u->ru_FileName[0], "%s", "Killed.HDP");
            RecordFrames(u, nullptr, 20 * Frames, 1, MEM_HD | MEM_WAVEHEADER | MEM_MONO | MEM_WAVEMONO);
        });
        if (!killed)
            break;
        ASSERT_LT(n, 400) << "the recording never ended";
        const std::filesystem::path wav = dir / "Killed.WAV";
        std::error_code ec;
        const bool samples = std::filesystem::file_size(wav, ec) > 44 && !ec;
        const std::vector<uint8_t> before = samples ? wavtest::ReadFile(wav) : std::vector<uint8_t>{};
        bool any = false;
        for (const std::string& name : names)
            any = any || std::filesystem::exists(dir / name);
        (samples ? kept : stubs) += any ? 1 : 0;

        CleanUpAfterCrash(nullptr);
        const std::vector<std::string> recovered = TakeRecoveredTakes();
        if (samples) {
            EXPECT_EQ(wavtest::ReadFile(wav), before) << "a take with samples stays";
            const std::filesystem::path hdp = dir / "Killed.HDP";
            ASSERT_TRUE(std::filesystem::exists(hdp)) << "written before the first sample";
            // Named unless the recording had ended and written the project file itself.
            EXPECT_TRUE(recovered.empty() || recovered == std::vector<std::string>{hdp.string()});
            MMFile* file = MMOpen(hdp.c_str(), MM_READ);
            ASSERT_NE(file, nullptr);
            ProjektInfo* take = LoadProjektFile(hdp.c_str(), file, 0, nullptr);
            MMClose(file);
            ASSERT_NE(take, nullptr) << ui.LastText();
            const int32_t frames = int32_t((before.size() - 44) / 2);
            EXPECT_EQ(take->pi_Length, frames) << "every whole frame the channel file holds";
            const ChannelValues got = ReadChannel(ListFirst<SampleInfo>(&take->pi_Samples));
            ASSERT_EQ(got.size(), size_t(frames));
            for (int32_t i = 0; i < frames; i += std::max(1, frames / 50))
                EXPECT_EQ(got[size_t(i)], int16_t(before[44 + 2 * size_t(i)] | before[45 + 2 * size_t(i)] << 8)) << i;
            DeleteProjekt(take);
            EXPECT_EQ(wavtest::ReadFile(wav).size(), before.size()) << "closing adds no sample";
            recoveredTakes += recovered.empty() ? 0 : 1;
        } else {
            EXPECT_TRUE(recovered.empty());
            for (const std::string& name : names)
                EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
        }
    }
    EXPECT_GT(stubs, 0) << "some kill fell before the first samples";
    EXPECT_GT(kept, 0) << "some kill fell after them";
    EXPECT_GT(recoveredTakes, 0);
    clear();
}

// The lines that bring a killed take back are kept with the plans, not in the cache: a cache
// emptied before the next start (a cleaner, a cache on a memory file system) still leaves the
// take's project file with every whole frame its channel file holds, not at length 0.
TEST_F(RecordTakesTest, AKilledTakeComesBackWholeAfterTheCacheWasEmptied)
{
    const std::filesystem::path wav = dir / "Emptied.WAV", hdp = dir / "Emptied.HDP";
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        for (const char* name : {"Emptied.WAV", "Emptied.HDP", "Emptied.H0"})
            std::filesystem::remove(dir / name);
        const bool killed = killpoints::RunKilledAt(n, [&] {
            RU* u = &AIUTable[0];
            std::snprintf(u->ru_FileName[0], sizeof u->ru_FileName[0], "%s", "Emptied.HDP");
            RecordFrames(u, nullptr, 20 * Frames, 1, MEM_HD | MEM_WAVEHEADER | MEM_MONO | MEM_WAVEMONO);
        });
        ASSERT_TRUE(killed) << "the recording ended before a kill found some buffers on the disk";
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(wav, ec);
        // A kill once a few buffers are on the disk, the take still recording; an earlier kill's
        // leftovers go first.
        if (ec || size < 44 + 4 * 2 * Frames) {
            CleanUpAfterCrash(nullptr);
            TakeRecoveredTakes();
            continue;
        }
        const std::vector<uint8_t> before = wavtest::ReadFile(wav);
        std::filesystem::remove_all(ProgramCacheFolder(), ec);
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(TakeRecoveredTakes(), std::vector<std::string>{hdp.string()});
        MMFile* file = MMOpen(hdp.c_str(), MM_READ);
        ASSERT_NE(file, nullptr);
        ProjektInfo* take = LoadProjektFile(hdp.c_str(), file, 0, nullptr);
        MMClose(file);
        ASSERT_NE(take, nullptr) << ui.LastText();
        EXPECT_EQ(take->pi_Length, int32_t((before.size() - 44) / 2)) << "every whole frame the channel file holds";
        const ChannelValues got = ReadChannel(ListFirst<SampleInfo>(&take->pi_Samples));
        ASSERT_EQ(got.size(), (before.size() - 44) / 2);
        EXPECT_EQ(got.back(), int16_t(before[before.size() - 2] | before[before.size() - 1] << 8));
        DeleteProjekt(take);
        EXPECT_EQ(wavtest::ReadFile(wav).size(), before.size()) << "a take with samples stays";
        break;
    }
    for (const char* name : {"Emptied.WAV", "Emptied.HDP", "Emptied.H0"})
        std::filesystem::remove(dir / name);
}

TEST_F(RecordTakesTest, TargetsThatDoNotFitAreRefused)
{
    RU* u = &AIUTable[0];
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_RAM, 1, VirtualWaveInDevice(0), nullptr, Frames, 4), 1);
    u->ru_TargetOn[0] = 1;
    ProjektInfo* target = MakeWave("Twice", 0);
    target->pi_ProjektFlags |= PF_RECORDTARGET;
    u->ru_Target[0] = target;
    EXPECT_EQ(CreateRecordFiles(u, nullptr), 0);
    target->pi_ProjektFlags &= ~PF_RECORDTARGET;
    Settings.Flags |= RECFLAG_24BIT; // a 16-bit target under the 24-bit setting
    EXPECT_EQ(CreateRecordFiles(u, nullptr), 0);
    EXPECT_EQ(ui.BoxTexts().size(), 2u);
    EXPECT_EQ(u->ru_Status & 2, 0);
    CloseAIU(u);
}

// A recording for a VIP without playback, whose channels cover the VIP's tracks, becomes an
// object behind the VIP's end on the armed track, playing the take, with one undo step.
TEST_F(RecordTakesTest, AVipRecordingPlacesTheTakeAsAnObject)
{
    Settings.Flags |= RECFLAG_VIP_OBJECTS;
    ProjektInfo* one = MakeVip("One.VIP", 1);
    ASSERT_NE(one, nullptr);
    SampleInfo* t = GetProjektSample(one, 0);
    Object(t, 0, 4000);
    ProjektInfo* target = MakeWave("Track", 0);
    RU* u = &AIUTable[0];
    u->ru_Target[0] = target;
    u->ru_Track[0] = 0;
    const int32_t undo = one->pi_UndoCount;
    RecordFrames(u, one, 3000, 1);
    ASSERT_EQ(t->si_ObjectCount, 2);
    PlayListEntry* o = At(t, 1);
    EXPECT_EQ(o->pl_Start, 4000);
    EXPECT_EQ(o->pl_End - o->pl_Start, target->pi_Length);
    EXPECT_EQ(o->pl_Projekt, target);
    EXPECT_EQ(o->pl_Colour, TakeObjectColour);
    EXPECT_EQ(o->pl_OrigTrack, 0);
    EXPECT_STREQ(o->pl_Name, "Take1");
    EXPECT_EQ(one->pi_UndoCount, undo + 1);
    EXPECT_EQ(u->ru_EndPos, 4000 + target->pi_Length);
    EXPECT_EQ(one->pi_MarkerCount, 1);
}

// A take recorded onto a VIP's track into a hard-disk project: its files were written when the
// recording ended, so the take's project is not marked (the window menu listed it with " *"); the
// VIP, which got the take's object, is.
TEST_F(RecordTakesTest, AnUntouchedHardDiskTakeIsNotMarked)
{
    Settings.Flags |= RECFLAG_VIP_OBJECTS;
    ProjektInfo* one = MakeVip("One.VIP", 1);
    ASSERT_NE(one, nullptr);
    NewProjektInfo r{};
    r.np_Bits = 16;
    r.np_Flags = MEM_HD;
    r.np_Count = 1;
    r.np_Name = "Take";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* target = CreateProjekt(&r);
    ASSERT_NE(target, nullptr);
    RU* u = &AIUTable[0];
    u->ru_Target[0] = target;
    u->ru_Track[0] = 0;
    // The take's title as its window last built it (with " *" when the counter was raised).
    struct Titles : RecordingProjektViews {
        const ProjektInfo* take = nullptr;
        int shownMarked = 0;
        void TitleChanged(ProjektInfo* p) override
        {
            RecordingProjektViews::TitleChanged(p);
            if (p == take)
                shownMarked = p->pi_Changes != 0;
        }
    } titles;
    titles.take = target;
    ScopedProjektViews use{titles};
    // The project was shown before the recording; the recording ends inside a step of the
    // program (the stop or the last buffer), which compares the projects with their files.
    MarkStoredChanges();
    {
        ProjektChangeBatch step;
        RecordFrames(u, one, 3000, 1, MEM_HD);
    }
    ASSERT_GT(target->pi_Length, 0);
    ASSERT_EQ(GetProjektSample(one, 0)->si_ObjectCount, 1);
    EXPECT_EQ(target->pi_Changes, 0);
    EXPECT_EQ(titles.shownMarked, 0) << "the window menu lists the take with \" *\"";
    MarkStoredChanges();
    EXPECT_EQ(target->pi_Changes, 0) << "compared with its files";
    EXPECT_NE(one->pi_Changes, 0);
}

} // namespace
