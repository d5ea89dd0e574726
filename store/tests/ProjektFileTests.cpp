// Project files of every kind: round trips that keep every field the chunks carry, the
// defaults of short records, the refusals of broken files, the resolution of missing source
// wave projects, object files, and saves that never damage the file they replace.

#include "platform/testing/KillPoints.h"
#include "store/testing/WavTestFiles.h"

#include <cstdint>
#include <cstring>

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>
#include <vector>

#include "platform/Files.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/MixTypes.h"
#include "store/PlayList.h"
#include "store/WavTransaction.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektChunks.h"
#include "store/ProjektOps.h"
#include "store/SampleFile.h"
#include "store/StoredRecords.h"
#include "store/Export.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/testing/RecordingViews.h"
#include "store/VipChunks.h"
#include "store/VipUndoBase.h"
#include "store/WavMeta.h"
#include "store/SampleOps.h"

using namespace wavtest;

namespace {

class ProjektFileTest : public StoreFixture {
protected:
    void TearDown() override
    {
        SetFileFaultHook(nullptr);
        StoreFixture::TearDown();
    }

    std::string Folder() const { return dir.string() + "/"; }
    std::string PathOf(const char* name) const { return (dir / name).string(); }

    ProjektInfo* MakeWave(const char* name, uint32_t flags, int32_t length, int32_t channels = 1, int32_t bits = 16)
    {
        const std::string folder = Folder();
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = channels;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 48000;
        r.np_FirstFlaggedTrack = channels;
        r.np_Tempo = 120.0;
        r.np_PPQ = 384;
        return CreateProjekt(&r);
    }
    ProjektInfo* MakeVip(const char* name, int32_t tracks, int32_t length = 200000)
    {
        const std::string folder = Folder();
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = tracks;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_Template = 3;
        r.np_Tempo = 120.0;
        r.np_PPQ = 384;
        return CreateProjekt(&r);
    }
    static void Fill(ProjektInfo* p, int seed)
    {
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
            ASSERT_NE(vp, nullptr);
            const float scale = s->si_BytesPerSample == 4 ? 1.0f / 16384.0f : 1.0f;
            for (int32_t i = 0; i < s->si_Length; ++i)
                PutNextSample(vp, float(((i * 31 + seed * 7) % 20001) - 10000) * scale);
            FreeVPointer(vp, VP_HERE);
        }
    }
    static PlayListEntry* AddObject(SampleInfo* track, ProjektInfo* source, int32_t pos, int32_t len)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(ListFirst<SampleInfo>(&source->pi_Samples));
        o->pl_Projekt = source;
        o->pl_From = 10;
        o->pl_To = 10 + len;
        o->pl_Pos = pos;
        o->pl_PosEnd = pos + len;
        o->pl_EffEnd = pos + len;
        std::snprintf(o->pl_Name, sizeof o->pl_Name, "obj%d", pos);
        InsertObjectByPosition(track, o);
        return o;
    }
    // Common project fields every kind carries.
    static void Decorate(ProjektInfo* p)
    {
        PlayListEntry* range = AppendRangeEntry(p, 100, 900, -5, 5, "Refrain");
        range->pl_KeptWord = 77;
        range->pl_OrigTrack = 3;
        range->pl_OrigPos = int64_t(5) << 32 | 9;
        AppendRangeEntry(p, 0, 50, -30000, 30000, "ÄÖÜ name that is longer than the field holds");
        PlayListEntry* m = InsertMarkerEntry(p, 400, "Track 1");
        m->pl_Flags = CURSOR_CDTRACK;
        std::memcpy(m->pl_ISRC, "DEABC1234567", 12);
        InsertMarkerEntry(p, 200, "early");
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 4; ++k)
                for (int w = 0; w < 5; ++w) {
                    p->pi_TrackMemories[s][k][w] = s * 100 + k * 10 + w;
                    p->pi_ZoomMemories[s][k][w] = -(s * 100 + k * 10 + w);
                }
        p->pi_BeatsPerBar = 3;
        p->pi_BeatUnit = 8;
        p->pi_Tempo = 97.5;
        p->pi_PPQ = 960;
        p->pi_GridSpacing = 1234.0;
        p->pi_GridOffset = 17;
        p->pi_GridOn = 1;
        p->pi_GridMode = 2;
        p->pi_GridStyle = 3;
        p->pi_TimeUnit = 4;
        p->pi_ObjectView = 1;
        p->pi_VerticalLock = 1;
        p->pi_CarriedWord = 0x1234;
        p->pi_MouseLinePos = 321;
        p->pi_MixAttenuation = 2;
        p->pi_AutoFades = 1;
        p->pi_CDOptions = 5;
        std::memcpy(p->pi_CDCatalog, "4006381333931", 13);
        std::snprintf(p->pi_CDTitle, sizeof p->pi_CDTitle, "Album");
        std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "/films/a.avi");
        p->pi_VideoFlags = 0x4 | 0x2;
        p->pi_VideoOffset = 99;
        p->pi_VideoFactor = 1.5;
        p->pi_Created[0] = 1000000;
        SetProjektInfoText(p, 1, "Ein Kommentar");
        SetProjektInfoText(p, 8, "Künstler");
        SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples);
        first->si_DisplayViews[2].tsv_TopValue = 300.0f;
        first->si_DisplayViews[2].tsv_BottomValue = -300.0f;
        first->si_DisplayViews[2].tsv_FirstSample = 11;
        first->si_DisplayViews[2].tsv_LastSample = 999;
    }
    static void ExpectDecorated(ProjektInfo* p)
    {
        ASSERT_EQ(p->pi_RangeCount, 2);
        PlayListEntry* range = ListFirst<PlayListEntry>(&p->pi_Ranges);
        EXPECT_EQ(range->pl_From, 100);
        EXPECT_EQ(range->pl_To, 900);
        EXPECT_EQ(range->pl_Low, -5);
        EXPECT_EQ(range->pl_High, 5);
        EXPECT_STREQ(range->pl_Name, "Refrain");
        EXPECT_EQ(range->pl_KeptWord, 77);
        EXPECT_EQ(range->pl_OrigTrack, 3);
        EXPECT_EQ(range->pl_OrigPos, int64_t(5) << 32 | 9);
        EXPECT_EQ(std::strncmp(ListNext(range)->pl_Name, "ÄÖÜ name", 9), 0);
        ASSERT_EQ(p->pi_MarkerCount, 2);
        PlayListEntry* m = ListFirst<PlayListEntry>(&p->pi_Markers);
        EXPECT_EQ(m->pl_Left, 200);
        m = ListNext(m);
        EXPECT_EQ(m->pl_Left, 400);
        EXPECT_EQ(m->pl_Flags, CURSOR_CDTRACK);
        EXPECT_STREQ(m->pl_Name, "Track 1");
        EXPECT_EQ(std::string(m->pl_ISRC, 12), "DEABC1234567");
        EXPECT_EQ(p->pi_TrackMemories[2][3][4], 234);
        EXPECT_EQ(p->pi_ZoomMemories[1][2][0], -120);
        EXPECT_EQ(p->pi_BeatsPerBar, 3);
        EXPECT_EQ(p->pi_BeatUnit, 8);
        EXPECT_DOUBLE_EQ(p->pi_Tempo, 97.5);
        EXPECT_EQ(p->pi_PPQ, 960);
        EXPECT_DOUBLE_EQ(p->pi_GridSpacing, 1234.0);
        EXPECT_EQ(p->pi_GridOffset, 17);
        EXPECT_EQ(p->pi_GridOn, 1);
        EXPECT_EQ(p->pi_GridMode, 2);
        EXPECT_EQ(p->pi_GridStyle, 3);
        EXPECT_EQ(p->pi_TimeUnit, 4);
        EXPECT_EQ(p->pi_ObjectView, 1);
        EXPECT_EQ(p->pi_VerticalLock, 1);
        EXPECT_EQ(p->pi_CarriedWord, 0x1234);
        EXPECT_EQ(p->pi_MouseLinePos, 321);
        EXPECT_EQ(p->pi_MixAttenuation, 2);
        EXPECT_EQ(p->pi_AutoFades, 1);
        EXPECT_EQ(p->pi_CDOptions, 5);
        EXPECT_EQ(std::string(p->pi_CDCatalog, 13), "4006381333931");
        EXPECT_STREQ(p->pi_CDTitle, "Album");
        EXPECT_STREQ(p->pi_VideoFile, "/films/a.avi");
        EXPECT_EQ(p->pi_VideoFlags, 0x2u); // the run-time bit 0x4 is not stored
        EXPECT_EQ(p->pi_VideoOffset, 99);
        EXPECT_DOUBLE_EQ(p->pi_VideoFactor, 1.5);
        EXPECT_EQ(p->pi_Created[0], 1000000);
        EXPECT_GT(p->pi_Created[1], 1000000); // the time of the save
        ASSERT_NE(p->pi_InfoTexts[1], nullptr);
        EXPECT_STREQ(p->pi_InfoTexts[1], "Ein Kommentar");
        ASSERT_NE(p->pi_InfoTexts[8], nullptr);
        EXPECT_STREQ(p->pi_InfoTexts[8], "Künstler");
        SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples);
        EXPECT_FLOAT_EQ(first->si_DisplayViews[2].tsv_TopValue, 300.0f);
        EXPECT_EQ(first->si_DisplayViews[2].tsv_LastSample, 999);
    }
    void Close(ProjektInfo* p) { DeleteProjekt(p); }
};

TEST_F(ProjektFileTest, RamWaveProjectKeepsSamplesAndEveryCommonField)
{
    ProjektInfo* p = MakeWave("song.RAP", MEM_RAM, 70001, 2);
    ASSERT_NE(p, nullptr);
    Fill(p, 3);
    Decorate(p);
    const std::vector<float> left = RecordValues(GetProjektSample(p, 0));
    const std::vector<float> right = RecordValues(GetProjektSample(p, 1));
    const std::string path = PathOf("song.RAP");
    ASSERT_EQ(SaveProjektFile(p, path.c_str(), 0, 1), 1) << ui.LastText();
    EXPECT_EQ(p->pi_Saved, 1);
    Close(p);

    ProjektInfo* q = OpenWaveProjekt(path.c_str(), 1, OPEN_RAM_PROJEKT, 1, nullptr);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_EQ(q->pi_Length, 70001);
    EXPECT_EQ(q->pi_Mode, 2);
    EXPECT_EQ(q->pi_SampleRate, 48000);
    EXPECT_TRUE(q->pi_StorageFlags & MEM_RAM);
    EXPECT_EQ(RecordValues(GetProjektSample(q, 0)), left);
    EXPECT_EQ(RecordValues(GetProjektSample(q, 1)), right);
    ExpectDecorated(q);
    EXPECT_EQ(q->pi_Saved, 1);
}

// A take's project file is written as its recording begins, when its views show nothing of a
// project without samples. Recovered after a kill, it must open on what it holds: a stored view
// without time or values opens on the whole project, and a view of a part stays as it was.
TEST_F(ProjektFileTest, AStoredViewThatShowsNothingOpensOnTheWholeProject)
{
    ProjektInfo* p = MakeWave("take.HDP", MEM_HD, 50000, 1, 16);
    ASSERT_NE(p, nullptr);
    Fill(p, 5);
    SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples);
    TrackSectionView* views = first->si_DisplayViews;
    views[0] = TrackSectionView{}; // as a take's file holds it: no time, no values
    views[1].tsv_FirstSample = 11; // time, but no values between top and bottom
    views[1].tsv_LastSample = 999;
    views[1].tsv_TopValue = views[1].tsv_BottomValue = 40.0f;
    views[2].tsv_FirstSample = 11; // a part of the project: kept
    views[2].tsv_LastSample = 999;
    views[2].tsv_TopValue = 300.0f;
    views[2].tsv_BottomValue = -300.0f;
    const std::string path = PathOf("take.HDP");
    ASSERT_EQ(SaveProjektFile(p, path.c_str(), 0, 1), 1) << ui.LastText();
    const float top = float(first->si_MaxValue);
    const float bottom = float(first->si_MinValue);
    Close(p);

    ProjektInfo* q = OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(q, nullptr) << ui.LastText();
    const TrackSectionView* reopened = ListFirst<SampleInfo>(&q->pi_Samples)->si_DisplayViews;
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(reopened[d].tsv_FirstSample, 0);
        EXPECT_EQ(reopened[d].tsv_LastSample, 50000);
        EXPECT_FLOAT_EQ(reopened[d].tsv_TopValue, top);
        EXPECT_FLOAT_EQ(reopened[d].tsv_BottomValue, bottom);
    }
    EXPECT_EQ(reopened[2].tsv_FirstSample, 11);
    EXPECT_EQ(reopened[2].tsv_LastSample, 999);
    EXPECT_FLOAT_EQ(reopened[2].tsv_TopValue, 300.0f);
    EXPECT_FLOAT_EQ(reopened[2].tsv_BottomValue, -300.0f);
    Close(q);
}

TEST_F(ProjektFileTest, HdWaveProjectReopensOnItsChannelFilesAndAnOpenOneIsReturned)
{
    ProjektInfo* p = MakeWave("take.HDP", MEM_HD, 50000, 1, 24);
    ASSERT_NE(p, nullptr);
    Fill(p, 5);
    Decorate(p);
    const std::vector<float> values = RecordValues(GetProjektSample(p, 0));
    const std::string path = PathOf("take.HDP");
    ASSERT_EQ(SaveProjektFile(p, path.c_str(), 0, 1), 1) << ui.LastText();

    // Opening the file of an open project gives that project and reads nothing else.
    EXPECT_EQ(OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr), p);
    Close(p);

    int32_t error = 0;
    MMFile* f = MMOpen(path.c_str(), MM_READ, &error);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PeekProjectHeader(path.c_str(), f, 1), 1);
    EXPECT_EQ(PeekProjectHeader(path.c_str(), f, 2) & MEM_HD, uint32_t(MEM_HD));
    MMClose(f);

    ProjektInfo* q = OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_EQ(q->pi_Length, 50000);
    EXPECT_EQ(GetProjektSample(q, 0)->si_Bits, 24);
    EXPECT_EQ(RecordValues(GetProjektSample(q, 0)), values);
    ExpectDecorated(q);
}

TEST_F(ProjektFileTest, ReadOnlyHdProjectIsNotWrittenWithoutForce)
{
    ProjektInfo* p = MakeWave("ro.HDP", MEM_HD, 1000);
    ASSERT_NE(p, nullptr);
    p->pi_ProjektFlags |= PF_READONLY | PF_READONLY2;
    const std::string path = PathOf("ro.HDP");
    // A new HD project wrote its project file when it was made; start without it.
    EXPECT_TRUE(fs::exists(path));
    fs::remove(path);
    EXPECT_EQ(SaveProjektFile(p, path.c_str(), 0, 1), 1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(SaveProjektFile(p, path.c_str(), 1, 1), 1);
    EXPECT_TRUE(fs::exists(path));
}

// A handmade file: the form, then the chunks given.
Bytes ZelnFile(const Bytes& body) { return Riff("ZELN", body); }

Bytes RamHeader(int32_t length, int32_t headerSize = 40, int32_t bits = 16)
{
    Bytes h;
    h.Le32(uint32_t(length)).Le32(0).Le32(1).Le32(uint32_t(bits)).Le32(2).Le32(0).Le32(22050).Le32(1)
        .Le32(uint32_t(bits)).Le32(0);
    h.b.resize(size_t(headerSize));
    return Chunk("SRAP", h);
}

TEST_F(ProjektFileTest, ShortRecordsReadWithTheirDefaults)
{
    Bytes data;
    for (int i = 0; i < 100; ++i)
        data.Le16(uint32_t(i));
    Bytes proi;
    proi.Le32(2).Le32(1);
    for (int i = 0; i < 8; ++i)
        proi.Le32(0); // every word up to the tempo, and the tempo, 0
    const std::string path =
        Put("short.RAP", ZelnFile(Bytes().Raw(RamHeader(100).b).Raw(Chunk("data", data).b).Raw(Chunk("PROI", proi).b)));
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_RAM_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_EQ(p->pi_Displays, 2);
    EXPECT_DOUBLE_EQ(p->pi_Tempo, 120.0);
    EXPECT_EQ(p->pi_PPQ, 384);
    EXPECT_EQ(p->pi_BeatsPerBar, 4);
    EXPECT_EQ(p->pi_BeatUnit, 4);
    EXPECT_EQ(p->pi_CDOptions, 1);
    EXPECT_EQ(p->pi_CDCatalog[0], '\0');
    EXPECT_EQ(p->pi_CDTitle[0], '\0');
    EXPECT_EQ(p->pi_SampleRate, 22050);
    EXPECT_EQ(RecordValues(GetProjektSample(p, 0))[99], 99.0f);
}

// A record's sample rate outside what a project may have (a damaged file) keeps the project's
// rate: the mix multiplies it by frame sizes in 32 bits.
TEST_F(ProjektFileTest, ADamagedSampleRateIsNotTaken)
{
    struct Case {
        int32_t rate;
        int32_t kept;
    };
    const Case cases[] = {{1968143616, 44100}, {-44100, 44100}, {0, 44100}, {999, 44100},
                          {384001, 44100},     {1000, 1000},    {48000, 48000}, {384000, 384000}};
    for (const Case& c : cases) {
        ProjektInfo p{};
        p.pi_SampleRate = 44100;
        uint8_t record[kProjectViewFieldBytes] = {};
        std::memcpy(record + 20, &c.rate, 4);
        ApplyProjectViewFields(&p, record);
        EXPECT_EQ(p.pi_SampleRate, c.kept) << c.rate;
    }
}

TEST_F(ProjektFileTest, BrokenFilesFailAndLeaveNothingOpen)
{
    struct Case {
        const char* name;
        Bytes body;
    };
    Bytes data;
    for (int i = 0; i < 10; ++i)
        data.Le16(0);
    Bytes badMemory;
    badMemory.Le32(3).Le32(0);
    for (int i = 0; i < 10; ++i)
        badMemory.Le32(0);
    Bytes badSlot;
    badSlot.Le32(0).Le32(4);
    for (int i = 0; i < 10; ++i)
        badSlot.Le32(0);
    const std::vector<Case> cases = {
        {"section 3", Bytes().Raw(RamHeader(10).b).Raw(Chunk("data", data).b).Raw(List("stvl", Chunk("stve", badMemory)).b)},
        {"slot 4", Bytes().Raw(RamHeader(10).b).Raw(List("stvl", Chunk("stve", badSlot)).b)},
        {"list first", Bytes().Raw(List("rngs", Bytes()).b).Raw(RamHeader(10).b)},
        {"short data", Bytes().Raw(RamHeader(10).b).Raw(Chunk("data", Bytes().Le16(1)).b)},
        {"samples beyond the file", Bytes().Raw(RamHeader(1 << 28).b)},
        {"truncated range", Bytes().Raw(RamHeader(10).b).Raw(Chunk("data", data).b)
                                .Raw(List("rngs", Chunk("rnge", Bytes().Le32(1), 88, false)).b)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put("broken.RAP", ZelnFile(c.body));
        EXPECT_EQ(OpenWaveProjekt(path.c_str(), 1, OPEN_RAM_PROJEKT, 1, nullptr), nullptr);
        EXPECT_EQ(SysBase->sb_ProjektCount, 0);
    }
    // A VIP header with the format mark 1 is refused with the application's wording.
    Bytes vip;
    vip.Le32(100).Le32(0).Le32(2).Le32(9).Le32(44100).Le32(1);
    const std::string path = Put("old.VIP", ZelnFile(Chunk("SVIP", vip)));
    EXPECT_EQ(OpenProjektFile(path.c_str(), 1), nullptr);
    EXPECT_TRUE(ui.ShownContaining("is not a"));
    EXPECT_EQ(SysBase->sb_PLProjektCount, 0);
}

// A VIP with two sources, objects with every field, curves, mix images and master data.
struct VipScene {
    ProjektInfo* a = nullptr;
    ProjektInfo* b = nullptr;
    ProjektInfo* vip = nullptr;
};

TEST_F(ProjektFileTest, VipRoundTripKeepsTracksObjectsCurvesAndMixImages)
{
    ProjektInfo* a = MakeWave("srcA.RAP", MEM_RAM, 10000);
    ProjektInfo* b = MakeWave("srcB.RAP", MEM_RAM, 10000, 2);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(SaveProjektFile(a, PathOf("srcA.RAP").c_str(), 0, 1), 1);
    ASSERT_EQ(SaveProjektFile(b, PathOf("srcB.RAP").c_str(), 0, 1), 1);
    ProjektInfo* vip = MakeVip("mix.VIP", 3);
    ASSERT_NE(vip, nullptr);
    Decorate(vip);
    SampleInfo* t0 = GetProjektSample(vip, 0);
    SampleInfo* t2 = GetProjektSample(vip, 2);
    std::snprintf(t0->si_TrackName, sizeof t0->si_TrackName, "%s", "0123456789012345678901234567890");
    t0->si_Volume = 20000;
    t0->si_Pan = -300;
    t0->si_TrackFlags = 0x3001;
    t0->si_RecordDevice = 2;
    t0->si_OutputDevice = 3;
    t0->si_RecordInput = 1;
    for (int i = 0; i < kMixWordsBytes; ++i)
        t0->si_MixImage.tm_Words[i] = uint8_t(i + 1);
    t2->si_MixImage.tm_Echo[27] = 0xEE;
    t2->si_MixImage.tm_Param[5][59] = 0x5A;
    InsertCurvePoint(t0, 0, 0, 1000, 1);
    InsertCurvePoint(t0, 0, 5000, -2000, 0);
    InsertCurvePoint(t0, 1, 700, 300, 0);
    vip->pi_MasterImage.mi_Words[35] = 0x77;
    vip->pi_MasterImage.mi_Bands[3][115] = 0x33;
    vip->pi_MasterImage.mi_Enhancer[71] = 0x44;
    vip->pi_MasterCurve[1023] = 0.25f;
    vip->pi_OutputCount = 2;

    PlayListEntry* o1 = AddObject(t0, a, 1000, 2000);
    o1->pl_FadeIn = 100;
    o1->pl_FadeOut = 200;
    o1->pl_Hotspot = 50;
    o1->pl_Volume = 30000;
    o1->pl_Group = 7;
    o1->pl_SavedGroup = 6;
    o1->pl_ObjFlags = OBJ_SELECTED | 0x100;
    o1->pl_ForeColor = 0x123456;
    o1->pl_Colour = 0x654321;
    o1->pl_KeptWord = 424242;
    o1->pl_XfadeWord = 9;
    o1->pl_FadeInCurve = -20;
    o1->pl_FadeOutCurve = 30;
    o1->pl_LoopStart = 11;
    o1->pl_LoopEnd = 22;
    o1->pl_EffectWords[0] = 0xABCD;
    o1->pl_EffectWords[1] = 0x3F800000;
    o1->pl_OrigTrack = 4;
    o1->pl_OrigPos = -5;
    o1->pl_EQ.eq_Band[2].eb_Level = 6.0f;
    o1->pl_EqFilters[2].ef_K1 = 0.5f;
    o1->pl_Dynamics.ds_Thres = -20.0f;
    o1->pl_Dynamics.ds_BlockCountdown = 12;
    PlayListEntry* o2 = AddObject(t2, b, 500, 300);
    o2->pl_Sample = GetProjektSample(b, 1); // the second channel of the source
    LockSample(o2->pl_Sample);
    UnLockSample(ListFirst<SampleInfo>(&b->pi_Samples));

    // What the writer puts down for this object: one "oequ" (band 2) and an "ocmp".
    EXPECT_FALSE(ObjectEqBandChanged(o1, 0));
    EXPECT_TRUE(ObjectEqBandChanged(o1, 2));
    EXPECT_TRUE(ObjectDynamicsChanged(o1));
    EXPECT_FALSE(ObjectDynamicsChanged(o2));

    const std::string path = PathOf("mix.VIP");
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
    Close(vip);

    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    ProjektInfo* q = OpenProjektFile(path.c_str(), 1);
    ASSERT_NE(q, nullptr) << ui.LastText();
    // Its window opened empty before the tracks were read: it is told to draw them.
    EXPECT_GE(views.Count("ProjektChanged", q), 1);
    EXPECT_EQ(q->pi_Kind, PK_VIP);
    EXPECT_EQ(q->pi_Mode, 3);
    EXPECT_EQ(q->pi_Length, 200000);
    EXPECT_EQ(q->pi_Template, 9);
    EXPECT_EQ(q->pi_OutputCount, 2);
    ExpectDecorated(q);
    SampleInfo* r0 = GetProjektSample(q, 0);
    SampleInfo* r2 = GetProjektSample(q, 2);
    EXPECT_STREQ(r0->si_TrackName, "0123456789012345678901234567890");
    EXPECT_EQ(r0->si_Volume, 20000);
    EXPECT_EQ(r0->si_Pan, -300);
    EXPECT_EQ(r0->si_TrackFlags, 0x3001u);
    EXPECT_EQ(r0->si_RecordDevice, 2);
    EXPECT_EQ(r0->si_OutputDevice, 3);
    EXPECT_EQ(r0->si_RecordInput, 1);
    EXPECT_EQ(std::memcmp(&r0->si_MixImage, &t0->si_MixImage, 0), 0);
    EXPECT_EQ(r0->si_MixImage.tm_Words[35], 36);
    EXPECT_EQ(r2->si_MixImage.tm_Echo[27], 0xEE);
    EXPECT_EQ(r2->si_MixImage.tm_Param[5][59], 0x5A);
    EXPECT_EQ(q->pi_MasterImage.mi_Words[35], 0x77);
    EXPECT_EQ(q->pi_MasterImage.mi_Bands[3][115], 0x33);
    EXPECT_EQ(q->pi_MasterImage.mi_Enhancer[71], 0x44);
    EXPECT_FLOAT_EQ(q->pi_MasterCurve[1023], 0.25f);
    ASSERT_EQ(r0->si_VolumeCurveCount, 2);
    EXPECT_EQ(ListFirst<PlayListEntry>(&r0->si_VolumeCurve)->pl_Value, 1000);
    EXPECT_EQ(ListFirst<PlayListEntry>(&r0->si_VolumeCurve)->pl_Flags, 1u);
    ASSERT_EQ(r0->si_PanCurveCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&r0->si_PanCurve)->pl_Left, 700);

    ASSERT_EQ(r0->si_ObjectCount, 1);
    PlayListEntry* c1 = ListFirst<PlayListEntry>(&r0->si_Objects);
    EXPECT_EQ(c1->pl_Projekt, a);
    EXPECT_EQ(c1->pl_Sample, GetProjektSample(a, 0));
    EXPECT_EQ(c1->pl_From, 10);
    EXPECT_EQ(c1->pl_To, 2010);
    EXPECT_EQ(c1->pl_Pos, 1000);
    EXPECT_EQ(c1->pl_PosEnd, 3000);
    EXPECT_EQ(c1->pl_FadeIn, 100);
    EXPECT_EQ(c1->pl_FadeOut, 200);
    EXPECT_EQ(c1->pl_Hotspot, 50);
    EXPECT_EQ(c1->pl_Volume, 30000);
    EXPECT_EQ(c1->pl_Group, 7);
    EXPECT_EQ(c1->pl_SavedGroup, 6);
    EXPECT_EQ(c1->pl_ObjFlags, uint32_t(OBJ_SELECTED | 0x100));
    EXPECT_EQ(c1->pl_ForeColor, 0x123456);
    EXPECT_EQ(c1->pl_Colour, 0x654321u);
    EXPECT_EQ(c1->pl_KeptWord, 424242);
    EXPECT_EQ(c1->pl_XfadeWord, 9);
    EXPECT_EQ(c1->pl_FadeInCurve, -20);
    EXPECT_EQ(c1->pl_FadeOutCurve, 30);
    EXPECT_EQ(c1->pl_LoopStart, 11);
    EXPECT_EQ(c1->pl_LoopEnd, 22);
    EXPECT_EQ(c1->pl_EffectWords[0], 0xABCDu);
    EXPECT_EQ(c1->pl_EffectWords[1], 0x3F800000u);
    EXPECT_EQ(c1->pl_OrigTrack, 4);
    EXPECT_EQ(c1->pl_OrigPos, -5);
    EXPECT_STREQ(c1->pl_Name, "obj1000");
    EXPECT_FLOAT_EQ(c1->pl_EQ.eq_Band[2].eb_Level, 6.0f);
    EXPECT_FLOAT_EQ(c1->pl_EqFilters[2].ef_K1, 0.5f);
    EXPECT_FLOAT_EQ(c1->pl_Dynamics.ds_Thres, -20.0f);
    EXPECT_EQ(c1->pl_Dynamics.ds_BlockCountdown, 12);
    ASSERT_EQ(r2->si_ObjectCount, 1);
    PlayListEntry* c2 = ListFirst<PlayListEntry>(&r2->si_Objects);
    EXPECT_EQ(c2->pl_Projekt, b);
    EXPECT_EQ(c2->pl_Sample, GetProjektSample(b, 1));
    // Every object holds one lock on its source channel (the load's undo snapshot holds its own).
    EXPECT_GE(GetProjektSample(a, 0)->si_Users, 1);
    DeleteProjekt(q);
    EXPECT_EQ(GetProjektSample(a, 0)->si_Users, 0);
    EXPECT_EQ(GetProjektSample(b, 1)->si_Users, 0);
}

// A record file the user named for a track (typed, or a long one chosen in the file dialog)
// comes back with the VIP though no take object carries it; a track left at its default name
// keeps following the VIP's name.
// The changed mark compares only the bytes of an object's entry its records read
// (kObjectRecordEntrySpans): any other byte of the entry, changed, leaves the records as the mark
// takes them (without the view and the running state).
TEST_F(ProjektFileTest, AnObjectsRecordsReadNoByteOfItsEntryOutsideTheComparedSpans)
{
    ProjektInfo* wave = MakeWave("spans.RAP", MEM_RAM, 10000);
    ProjektInfo* vip = MakeVip("spans.VIP", 1);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = GetProjektSample(vip, 0);
    PlayListEntry* o = AddObject(track, wave, 1000, 2000);
    // Every record an object may have: each EQ band and the dynamics off their defaults.
    for (MixEqBand& band : o->pl_EQ.eq_Band)
        band.eb_Level = 3.0f;
    o->pl_Dynamics.ds_Thres = -20.0f;

    class Records final : public RecordSink {
    public:
        std::vector<std::pair<FOURCC, std::vector<uint8_t>>> all;
        bool Record(FOURCC id, const void* bytes, size_t size) override
        {
            std::vector<uint8_t> b(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
            MaskViewAndRunningState(id, b.data(), b.size());
            all.emplace_back(id, std::move(b));
            return true;
        }
    };
    auto records = [&] {
        Records r;
        EXPECT_TRUE(EmitObjectRecords(track, o, r));
        return r.all;
    };
    const auto before = records();
    ASSERT_EQ(before.size(), 5u) << "objc, three oequ and ocmp";

    const ObjectEntrySpans& stored = kObjectRecordEntrySpans;
    size_t compared = 0;
    for (const ByteSpan& span : stored.spans)
        compared += span.to - span.from;
    EXPECT_EQ(compared, stored.bytes);
    auto* bytes = reinterpret_cast<unsigned char*>(o);
    // From past the list links, which the comparison follows itself.
    for (size_t b = sizeof(Node); b < sizeof(PlayListEntry); ++b) {
        if (std::any_of(std::begin(stored.spans), std::end(stored.spans),
                        [&](const ByteSpan& span) { return b >= span.from && b < span.to; }))
            continue;
        const unsigned char was = bytes[b];
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            bytes[b] = static_cast<unsigned char>(was ^ flip);
            EXPECT_EQ(records(), before) << "byte " << b << " of the entry";
        }
        bytes[b] = was;
    }
    Close(vip);
    Close(wave);
}

TEST_F(ProjektFileTest, VipKeepsTheRecordFileNamesOfItsTracks)
{
    ProjektInfo* vip = MakeVip("takes.VIP", 3);
    ASSERT_NE(vip, nullptr);
    const std::string chosen = "Aufnahme vom Sonntag mit dem ganzen Chor und der Orgel in St. Marien.HDP";
    SetTrackRecordName(GetProjektSample(vip, 0), "Chor der Kirchenge.RAP");
    SetTrackRecordName(GetProjektSample(vip, 1), chosen.c_str());
    const std::string third = TrackRecordName(GetProjektSample(vip, 2));
    EXPECT_EQ(OwnTrackRecordName(GetProjektSample(vip, 2)), nullptr) << "the default is not the track's own";
    const std::string path = PathOf("takes.VIP");
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
    Close(vip);

    ProjektInfo* q = OpenProjektFile(path.c_str(), 1);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_STREQ(TrackRecordName(GetProjektSample(q, 0)), "Chor der Kirchenge.RAP");
    EXPECT_EQ(TrackRecordName(GetProjektSample(q, 1)), chosen);
    EXPECT_EQ(TrackRecordName(GetProjektSample(q, 2)), third);
    EXPECT_EQ(OwnTrackRecordName(GetProjektSample(q, 2)), nullptr);
    DeleteProjekt(q);
}

// The chunk of a damaged or hand-made file: only a name and extension is taken.
TEST_F(ProjektFileTest, ARecordNameChunkOutsideANameLeavesTheTrackAsItWas)
{
    ProjektInfo* vip = MakeVip("damaged.VIP", 1);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = GetProjektSample(vip, 0);
    const std::string before = TrackRecordName(track);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"a folder", "../../etc/passwd"},
        {"a Windows folder", "C:\\AUFNAHME.HDP"},
        {"no terminator", std::string(kTrackRecordNameBytes, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackRecordNameImage image;
        std::memcpy(image.b, c.text.data(), std::min<size_t>(c.text.size(), kTrackRecordNameBytes));
        ApplyTrackRecordName(image, track);
        EXPECT_EQ(TrackRecordName(track), before);
    }
    TrackRecordNameImage good;
    good.PutText(0, kTrackRecordNameBytes, "Gesang.HDP");
    ApplyTrackRecordName(good, track);
    EXPECT_STREQ(TrackRecordName(track), "Gesang.HDP");
}

// Every object of a VIP as (track, position, end, from, to, volume, name).
using ObjectRow = std::tuple<int, int32_t, int32_t, int32_t, int32_t, int32_t, std::string>;
std::vector<ObjectRow> ObjectRows(ProjektInfo* vip)
{
    std::vector<ObjectRow> rows;
    int t = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            rows.emplace_back(t, o->pl_Pos, o->pl_PosEnd, o->pl_From, o->pl_To, o->pl_Volume, o->pl_Name);
        ++t;
    }
    return rows;
}

TEST_F(ProjektFileTest, AReadVipTakesItsFirstUndoSnapshotOnlyWhenAStepBegins)
{
    Settings.UndoFlags |= kUndoFlagVip;
    ProjektInfo* a = MakeWave("srcU.RAP", MEM_RAM, 10000);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(SaveProjektFile(a, PathOf("srcU.RAP").c_str(), 0, 1), 1);
    ProjektInfo* vip = MakeVip("undo.VIP", 2);
    ASSERT_NE(vip, nullptr);
    AddObject(GetProjektSample(vip, 0), a, 1000, 2000);
    AddObject(GetProjektSample(vip, 1), a, 5000, 3000)->pl_Volume = 12345;
    ASSERT_EQ(SaveProjektFile(vip, PathOf("undo.VIP").c_str(), 0, 1), 1);
    DeleteProjekt(vip);

    struct Case {
        const char* name;
        bool stepBegins; // the edit runs inside a change batch (the gate every step passes)
    };
    for (const Case c : {Case{"step", true}, Case{"no gate", false}}) {
        SCOPED_TRACE(c.name);
        ProjektInfo* q = OpenProjektFile(PathOf("undo.VIP").c_str(), 1);
        ASSERT_NE(q, nullptr);
        const std::vector<ObjectRow> loaded = ObjectRows(q);
        ASSERT_EQ(loaded.size(), 2u);
        // Reading copied nothing: the snapshot waits.
        EXPECT_EQ(q->pi_UndoCount, 0);
        EXPECT_TRUE(UndoBaseWaiting(q));

        auto edit = [&] {
            PlayListEntry* first = ListFirst<PlayListEntry>(&GetProjektSample(q, 0)->si_Objects);
            first->pl_Pos += 700;
            first->pl_PosEnd += 700;
            ListFirst<PlayListEntry>(&GetProjektSample(q, 1)->si_Objects)->pl_Volume = 1;
            AddObject(GetProjektSample(q, 1), a, 20000, 100);
            CreateUndoProjekt(q, 0);
        };
        if (c.stepBegins) {
            ProjektChangeBatch step;
            edit();
        } else {
            edit();
        }
        EXPECT_FALSE(UndoBaseWaiting(q));
        const std::vector<ObjectRow> edited = ObjectRows(q);
        ASSERT_NE(edited, loaded);
        if (c.stepBegins) {
            // The loaded state and the edit: undo gives back exactly what was read, redo the edit.
            EXPECT_EQ(q->pi_UndoCount, 2);
            UndoProjekt(q);
            EXPECT_EQ(ObjectRows(q), loaded);
            RedoProjekt(q);
            EXPECT_EQ(ObjectRows(q), edited);
        } else {
            // A step that passed no gate stands alone: undo refuses, nothing changes.
            EXPECT_EQ(q->pi_UndoCount, 1);
            const size_t boxes = ui.BoxTexts().size();
            UndoProjekt(q);
            EXPECT_EQ(ui.BoxTexts().size(), boxes + 1);
            EXPECT_EQ(ObjectRows(q), edited);
        }
        DeleteProjekt(q);
    }

    // A VIP that goes while its snapshot waits takes the note along; later steps find none.
    ProjektInfo* q = OpenProjektFile(PathOf("undo.VIP").c_str(), 1);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(UndoBaseWaiting(q));
    DeleteProjekt(q);
    ProjektInfo* other = MakeVip("other.VIP", 1);
    ASSERT_NE(other, nullptr);
    {
        ProjektChangeBatch step;
    }
    EXPECT_EQ(other->pi_UndoCount, 0);
    DeleteProjekt(other);
}

// A project record is never written under an audio file's name, in any case: "x.wav" is found
// as the project's own "x.WAV", and the record would take the samples' place.
TEST_F(ProjektFileTest, NoProjectRecordUnderAnAudioName)
{
    ProjektInfo* p = MakeWave("x.HDP", MEM_HD | MEM_WAVEHEADER, 3000);
    ASSERT_NE(p, nullptr);
    Fill(p, 3);
    ASSERT_EQ(SaveProjektFile(p, PathOf("x.HDP").c_str(), 1, 1), 1) << ui.LastText();
    const std::vector<uint8_t> audio = ReadFile(PathOf("x.WAV"));
    for (const char* name : {"x.wav", "x.WAV", "x.Wa1", "x.h0", "x.S1", "x.aiff"}) {
        SCOPED_TRACE(name);
        ui.ClearEvents();
        EXPECT_EQ(SaveProjektFile(p, PathOf(name).c_str(), 1, 1), 0);
        EXPECT_TRUE(ui.ShownContaining("der Name gehört einer Audio-Datei")) << ui.LastText();
    }
    EXPECT_EQ(ReadFile(PathOf("x.WAV")), audio);
    EXPECT_FALSE(fs::exists(PathOf("x.wav")) && !fs::equivalent(PathOf("x.wav"), PathOf("x.WAV")));
    // Other names stay project names.
    for (const char* name : {"x.take", "x.wavy", "x.HDP"})
        EXPECT_EQ(SaveProjektFile(p, PathOf(name).c_str(), 1, 1), 1) << name << ui.LastText();
    Close(p);
}

TEST_F(ProjektFileTest, VipWithAnUnsavedSourceIsNotSaved)
{
    ProjektInfo* a = MakeWave("new.RAP", MEM_RAM, 1000);
    ProjektInfo* vip = MakeVip("v.VIP", 1);
    AddObject(ListFirst<SampleInfo>(&vip->pi_Samples), a, 0, 100);
    // The save command's road: the box names the project to save first.
    EXPECT_EQ(SaveProjektByKind(vip, 0, 0, 1), 0);
    char which[kMaxPathChars];
    GetProjektPath(a, which);
    EXPECT_TRUE(ui.ShownContaining("Projekt nicht gespeichert"));
    EXPECT_TRUE(ui.ShownContaining(which)) << ui.LastText();
    EXPECT_FALSE(fs::exists(PathOf("v.VIP")));
    EXPECT_EQ(SaveVIPChecked(a, 1), 0);
    EXPECT_TRUE(ui.ShownContaining("Nur mit wirklichem Projekt!"));
}

TEST_F(ProjektFileTest, MissingSourcesAreFoundBesideTheVipAskedForOrSkipped)
{
    ProjektInfo* a = MakeWave("moved.RAP", MEM_RAM, 5000);
    ProjektInfo* b = MakeWave("lost.RAP", MEM_RAM, 5000);
    fs::create_directories(dir / "elsewhere");
    ASSERT_EQ(SaveProjektFile(a, (dir / "elsewhere" / "moved.RAP").c_str(), 0, 1), 1);
    ASSERT_EQ(SaveProjektFile(b, (dir / "elsewhere" / "lost.RAP").c_str(), 0, 1), 1);
    std::snprintf(a->pi_Directory, sizeof a->pi_Directory, "%s", (dir / "elsewhere").c_str());
    std::snprintf(b->pi_Directory, sizeof b->pi_Directory, "%s", (dir / "elsewhere").c_str());
    ProjektInfo* vip = MakeVip("song.VIP", 2);
    AddObject(GetProjektSample(vip, 0), a, 0, 100);
    AddObject(GetProjektSample(vip, 1), b, 0, 100);
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
    Close(vip);
    Close(a);
    Close(b);
    // One source moved into the VIP's own folder, the other gone.
    fs::rename(dir / "elsewhere" / "moved.RAP", dir / "moved.RAP");
    fs::remove(dir / "elsewhere" / "lost.RAP");

    // Escape ends the read with no project left open; the question shows its buttons.
    ui.QueueAnswer(IDCANCEL);
    EXPECT_EQ(OpenProjektFile(PathOf("song.VIP").c_str(), 1), nullptr);
    EXPECT_EQ(SysBase->sb_PLProjektCount, 0);
    EXPECT_EQ(SysBase->sb_ProjektCount, 0);
    std::vector<std::string> buttons;
    for (const UiEvent& e : ui.Events())
        if (e.kind == UiEvent::Kind::Question3)
            buttons = e.buttons;
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0], "Suchen");
    // The answer a press on the button with this caption gives: the buttons stand left to
    // right for IDOK, IDIGNORE and IDCANCEL.
    auto press = [&](const char* caption) {
        const int ids[] = {IDOK, IDIGNORE, IDCANCEL};
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == caption)
                return ids[i];
        ADD_FAILURE() << "no button " << caption;
        return IDCANCEL;
    };

    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    ui.QueueAnswer(press("Überspringen")); // skips the lost file's objects
    ProjektInfo* q = OpenProjektFile(PathOf("song.VIP").c_str(), 1);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_TRUE(ui.ShownContaining("kann nicht geöffnet werden. Soll"));
    EXPECT_EQ(GetProjektSample(q, 0)->si_ObjectCount, 1);
    EXPECT_EQ(GetProjektSample(q, 1)->si_ObjectCount, 0);
    EXPECT_GE(views.Count("ProjektChanged", q), 1);
    DeleteProjekt(q);
    for (ProjektInfo* w = ListFirst<ProjektInfo>(&SysBase->sb_Projekts); w; w = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(w);

    // "Abbruch" opens nothing.
    ui.QueueAnswer(press("Abbruch"));
    EXPECT_EQ(OpenProjektFile(PathOf("song.VIP").c_str(), 1), nullptr);
    EXPECT_EQ(SysBase->sb_PLProjektCount, 0);
    EXPECT_EQ(SysBase->sb_ProjektCount, 0);
}

// A wave project that goes before the VIPs that play it (a clean-up walking the open projects
// in order) takes their objects with it, in the VIPs and in their undo snapshots: no object
// keeps a freed channel record.
TEST_F(ProjektFileTest, AWaveProjectThatGoesTakesTheObjectsPlayingIt)
{
    ProjektInfo* a = MakeWave("played.RAP", MEM_RAM, 5000);
    ProjektInfo* b = MakeWave("stays.RAP", MEM_RAM, 5000);
    ProjektInfo* vip = MakeVip("both.VIP", 2);
    AddObject(GetProjektSample(vip, 0), a, 0, 100);
    AddObject(GetProjektSample(vip, 0), b, 200, 100);
    AddObject(GetProjektSample(vip, 1), a, 400, 100);
    ProjektInfo* snapshot = MakeVip("snapshot.VIP", 1);
    RemoveNode(ToNode(snapshot)); // held as the VIP's undo snapshot
    --SysBase->sb_PLProjektCount;
    AddHead(&vip->pi_UndoProjekts, ToNode(snapshot));
    ++vip->pi_UndoCount;
    AddObject(GetProjektSample(snapshot, 0), a, 0, 100);
    ASSERT_EQ(GetProjektSample(a, 0)->si_Users, 3);

    DeleteProjekt(a);
    EXPECT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects)->pl_Projekt, b);
    EXPECT_EQ(GetProjektSample(vip, 1)->si_ObjectCount, 0);
    EXPECT_EQ(GetProjektSample(snapshot, 0)->si_ObjectCount, 0);
    EXPECT_EQ(GetProjektSample(b, 0)->si_Users, 1);
    DeleteProjekt(b);
    DeleteProjekt(vip);
    EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
}

// Two open wave projects of one name in two folders: a VIP's object binds to the one in the
// folder its record names, whichever was opened first.
TEST_F(ProjektFileTest, AVipBindsItsSourcesByFolderAndName)
{
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    ProjektInfo* first = MakeWave("same.RAP", MEM_RAM, 5000);
    ProjektInfo* second = MakeWave("same.RAP", MEM_RAM, 7000);
    std::snprintf(first->pi_Directory, sizeof first->pi_Directory, "%s", (dir / "one").c_str());
    std::snprintf(second->pi_Directory, sizeof second->pi_Directory, "%s", (dir / "two").c_str());
    ASSERT_EQ(SaveProjektFile(first, (dir / "one" / "same.RAP").c_str(), 0, 1), 1);
    ASSERT_EQ(SaveProjektFile(second, (dir / "two" / "same.RAP").c_str(), 0, 1), 1);
    ProjektInfo* vip = MakeVip("pair.VIP", 1);
    AddObject(GetProjektSample(vip, 0), second, 0, 100);
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
    DeleteProjekt(vip);

    ProjektInfo* q = OpenProjektFile(PathOf("pair.VIP").c_str(), 1);
    ASSERT_NE(q, nullptr) << ui.LastText();
    ASSERT_EQ(GetProjektSample(q, 0)->si_ObjectCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(q, 0)->si_Objects)->pl_Projekt, second);
    EXPECT_EQ(SysBase->sb_ProjektCount, 2) << "nothing else was opened";
    DeleteProjekt(q);
}

// Where a chunk of the given id (or a list of the given type) starts in a file.
size_t ChunkAt(const std::vector<uint8_t>& b, const char* id, const char* listType = nullptr)
{
    for (size_t i = 12; i + 12 <= b.size(); ++i)
        if (std::memcmp(&b[i], id, 4) == 0 && (!listType || std::memcmp(&b[i + 8], listType, 4) == 0))
            return i;
    return 0;
}

// A project file the program could not read whole: the open says what is missing and writes
// nothing; a save over it (the close of an HD project saves) keeps the damaged file beside the
// new one. A file cut inside its last record is never written over by a failed open either.
TEST_F(ProjektFileTest, AProjectFileNotReadWholeIsKeptWhenSavedOver)
{
    ProjektInfo* p = MakeWave("take.HDP", MEM_HD, 20000);
    ASSERT_NE(p, nullptr);
    Fill(p, 5);
    Decorate(p);
    const std::string path = PathOf("take.HDP");
    ASSERT_EQ(SaveProjektFile(p, path.c_str(), 0, 1), 1) << ui.LastText();
    p->pi_TempFlags &= ~TMP_TEMPORARY;
    Close(p);
    const std::vector<uint8_t> whole = ReadFile(path);
    // The close of the program's document saves an HD project.
    static int closes;
    closes = 0;
    RecordingProjektViews views;
    views.onClose = [](ProjektInfo* q) {
        ++closes;
        char own[kMaxPathChars];
        GetProjektPath(q, own);
        SaveProjektFile(q, own, 0, 1);
        DeleteProjekt(q);
    };
    ScopedProjektViews useViews{views};

    // The range list claims more bytes than the file holds: the markers behind it are lost.
    std::vector<uint8_t> damaged = whole;
    const size_t ranges = ChunkAt(damaged, "LIST", "rngs");
    ASSERT_GT(ranges, 0u);
    const uint32_t claimed = uint32_t(damaged.size());
    std::memcpy(&damaged[ranges + 4], &claimed, 4);
    Put("take.HDP", damaged);
    ui.ClearEvents();
    ProjektInfo* q = OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_EQ(q->pi_MarkerCount, 0);
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts()[0].find("beschädigt"), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_NE(ui.BoxTexts()[0].find("die Bereiche"), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_NE(ui.BoxTexts()[0].find("take.HDP.defekt"), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_TRUE(ReadFile(path) == damaged) << "the open writes nothing";
    ASSERT_EQ(SaveProjektFile(q, path.c_str(), 0, 1), 1) << ui.LastText();
    EXPECT_TRUE(ReadFile(path + ".defekt") == damaged) << "the damaged file stays";
    EXPECT_FALSE(ReadFile(path) == damaged);
    ASSERT_EQ(SaveProjektFile(q, path.c_str(), 0, 1), 1); // the new file is whole: no second copy
    EXPECT_TRUE(ReadFile(path + ".defekt") == damaged);
    DeleteProjekt(q);
    ui.ClearEvents();
    q = OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    DeleteProjekt(q);

    // Cut inside the project record at its end, and inside the header: a failed open leaves
    // the file as it is; an open that gets through says so and the close keeps the file.
    for (const char* cut : {"PROI", "SHDP"}) {
        SCOPED_TRACE(cut);
        const size_t at = ChunkAt(whole, cut);
        ASSERT_GT(at, 0u);
        const std::vector<uint8_t> shortFile(whole.begin(), whole.begin() + long(at + 8 + 10));
        Put("take.HDP", shortFile);
        fs::remove(path + ".defekt");
        closes = 0;
        ProjektInfo* r = OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
        if (r) {
            EXPECT_TRUE(ui.ShownContaining("beschädigt"));
            ProjektViews().CloseProjekt(r);
            EXPECT_TRUE(ReadFile(path + ".defekt") == shortFile);
        } else {
            EXPECT_TRUE(ReadFile(path) == shortFile) << closes << " closes";
            EXPECT_FALSE(fs::exists(path + ".defekt"));
        }
        EXPECT_EQ(SysBase->sb_ProjektCount, 0);
    }
}

TEST_F(ProjektFileTest, ObjectFilesPasteAtTheRangeStartOnItsFirstTrack)
{
    ProjektInfo* a = MakeWave("o.RAP", MEM_RAM, 5000);
    ASSERT_EQ(SaveProjektFile(a, PathOf("o.RAP").c_str(), 0, 1), 1);
    ProjektInfo* vip = MakeVip("from.VIP", 2);
    PlayListEntry* x = AddObject(GetProjektSample(vip, 0), a, 100, 50);
    PlayListEntry* y = AddObject(GetProjektSample(vip, 1), a, 400, 60);
    AddObject(GetProjektSample(vip, 1), a, 900, 10); // not selected: not in the file
    x->pl_ObjFlags |= OBJ_SELECTED;
    y->pl_ObjFlags |= OBJ_SELECTED;
    y->pl_FadeIn = 1000; // longer than the object: read back as 0
    const std::string path = PathOf("sel.OBJ");
    {
        SafeSave save;
        MMFile* f = BeginSafeSave(&save, path.c_str(), 1);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(WriteObjFile(vip, path.c_str(), f), 1);
        ASSERT_EQ(CommitSafeSave(&save, 1), 1);
    }
    ProjektInfo* target = MakeVip("to.VIP", 3);
    target->pi_RangeInfo.ri_Left = 7000;
    target->pi_RangeInfo.ri_Right = 8000;
    target->pi_RangeInfo.ri_StartChannel = 2;
    MMFile* f = MMOpen(path.c_str(), MM_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetFileType(f, path.c_str()), FT_OBJFILE);
    for (ProjektInfo* w : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        w->pi_SourceIndex = -1;
    EXPECT_EQ(LoadProjektFile(path.c_str(), f, 1, target), target);
    MMClose(f);
    SampleInfo* t2 = GetProjektSample(target, 2);
    ASSERT_EQ(t2->si_ObjectCount, 2);
    for (PlayListEntry* o : ListItems<PlayListEntry>(t2->si_Objects)) {
        EXPECT_EQ(o->pl_Pos, 7000);
        EXPECT_EQ(o->pl_FadeIn, 0);
    }
    EXPECT_EQ(GetProjektSample(target, 0)->si_ObjectCount, 0);
}

TEST_F(ProjektFileTest, ObjectsBeyondTheirSourceAskUnlessLooped)
{
    ProjektInfo* a = MakeWave("s.RAP", MEM_RAM, 1000);
    ASSERT_EQ(SaveProjektFile(a, PathOf("s.RAP").c_str(), 0, 1), 1);
    ProjektInfo* vip = MakeVip("long.VIP", 1);
    PlayListEntry* loop = AddObject(GetProjektSample(vip, 0), a, 0, 5000);
    loop->pl_ObjFlags = OBJ_LOOP;
    AddObject(GetProjektSample(vip, 0), a, 10000, 5000);
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1);
    Close(vip);
    ui.QueueAnswer(1); // "Weiter": leave the object out
    ProjektInfo* q = OpenProjektFile(PathOf("long.VIP").c_str(), 1);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(ui.ShownContaining("länger als das Wave-Projekt"));
    ASSERT_EQ(GetProjektSample(q, 0)->si_ObjectCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(q, 0)->si_Objects)->pl_ObjFlags, uint32_t(OBJ_LOOP));
}

// Every write of a save fails in turn: the file saved before stays byte for byte, no
// temporary file is left, and the save says it failed.
int gFaultAt = -1;
int gFaultCount = 0;
int FailNth(const char*, const char* path)
{
    if (!std::strstr(path, "~sav") && !std::strstr(path, ".RAP") && !std::strstr(path, ".VIP"))
        return 0;
    return gFaultCount++ == gFaultAt;
}

TEST_F(ProjektFileTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    ProjektInfo* a = MakeWave("keep.RAP", MEM_RAM, 40000, 1);
    Fill(a, 1);
    Decorate(a);
    const std::string path = PathOf("keep.RAP");
    ASSERT_EQ(SaveProjektFile(a, path.c_str(), 0, 1), 1);
    ProjektInfo* vip = MakeVip("keep.VIP", 2);
    AddObject(GetProjektSample(vip, 0), a, 0, 100);
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1);
    const std::vector<uint8_t> oldRap = ReadFile(path);
    const std::vector<uint8_t> oldVip = ReadFile(PathOf("keep.VIP"));
    // Changes, so a save that got through would differ.
    Fill(a, 2);
    AppendRangeEntry(a, 1, 2, 0, 0, "neu");
    AppendRangeEntry(vip, 1, 2, 0, 0, "neu");

    for (ProjektInfo* p : {a, vip}) {
        const std::string target = p == a ? path : PathOf("keep.VIP");
        const std::vector<uint8_t>& old = p == a ? oldRap : oldVip;
        int steps = 0;
        for (gFaultAt = 0;; ++gFaultAt) {
            gFaultCount = 0;
            SetFileFaultHook(&FailNth);
            ui.SetDefaultAnswer(IDOK);
            ui.ClearEvents();
            const int result = SaveProjektFile(p, target.c_str(), 0, 1);
            SetFileFaultHook(nullptr);
            if (gFaultCount <= gFaultAt) {
                EXPECT_EQ(result, 1); // no fault was met: the save went through
                break;
            }
            ++steps;
            EXPECT_EQ(result, 0) << "fault " << gFaultAt;
            // One box, in the program's words, names the failed save.
            const std::vector<std::string> boxes = ui.BoxTexts();
            EXPECT_EQ(boxes.size(), 1u) << "fault " << gFaultAt;
            for (const std::string& box : boxes)
                EXPECT_EQ(box.find("MIOERROR"), std::string::npos) << box;
            EXPECT_EQ(ReadFile(target), old) << "fault " << gFaultAt;
            EXPECT_TRUE(TemporaryFilesIn(fs::path(target).parent_path().string()).empty()) << "fault " << gFaultAt;
            ASSERT_LT(gFaultAt, 10000);
        }
        // The save gathers its writes: the steps are the creation, the write-outs, the sync
        // and the replacing.
        EXPECT_GE(steps, 3);
        EXPECT_NE(ReadFile(target), old);
    }
}

// A VIP whose source has a valid overview opens on a disk that takes no byte more without a
// write error: nothing of the open writes or creates a file.
std::vector<std::string> gFullDiskTries;
int FullDisk(const char* operation, const char* path)
{
    const std::string op = operation;
    if (op != "write" && op != "create")
        return 0;
    gFullDiskTries.push_back(op + " " + path);
    return 1;
}

TEST_F(ProjektFileTest, AVipOpensOnAFullDiskWithoutAFalseWriteError)
{
    const std::string wav = Put("full.wav", TestWav(2, 44100, 300000));
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    // The VIP names the WAV's hard-disk project, which lies beside it.
    char hdp[kMaxPathChars];
    GetProjektPath(p, hdp);
    ASSERT_EQ(SaveProjektFile(p, hdp, 0, 1), 1) << ui.LastText();
    ProjektInfo* vip = MakeVip("full.VIP", 1);
    AddObject(GetProjektSample(vip, 0), p, 0, 1000);
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
    Close(vip);
    Close(p);
    // Opened once more, as the user did before the disk filled up: the overview is sealed.
    p = OpenWaveProjekt(hdp, 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    Close(p);

    gFullDiskTries.clear();
    ui.ClearEvents();
    SetFileFaultHook(&FullDisk);
    ProjektInfo* q = OpenProjektFile(PathOf("full.VIP").c_str(), 1);
    SetFileFaultHook(nullptr);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_EQ(GetProjektSample(q, 0)->si_ObjectCount, 1);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ::testing::PrintToString(ui.BoxTexts());
    EXPECT_TRUE(gFullDiskTries.empty()) << ::testing::PrintToString(gFullDiskTries);
    SetFileFaultHook(&FullDisk);
    Close(q);
    while (ProjektInfo* w = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        Close(w);
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(ui.BoxTexts().empty()) << "closing unchanged projects writes nothing: "
                                       << ::testing::PrintToString(ui.BoxTexts());
}

// A full disk refuses a project file's bytes only when the buffered writes reach it, at the end
// of the save: the user hears once that the file could not be written, naming it, and no size
// the save never learnt ("Soll: -1 Ist: 0"). The old file stays as it was.
TEST_F(ProjektFileTest, ASaveTheDiskRefusesAtItsEndSaysSoOnceNamingTheFile)
{
    ProjektInfo* p = MakeWave("refused.RAP", MEM_RAM, 5000);
    ASSERT_NE(p, nullptr);
    const std::string path = PathOf("refused.RAP");
    ASSERT_EQ(SaveProjektFile(p, path.c_str(), 0, 1), 1) << ui.LastText();
    const std::vector<uint8_t> before = wavtest::ReadFile(path);
    p->pi_BeatsPerBar = 7;
    ui.ClearEvents();
    SetFileFaultHook([](const char* operation, const char*) { return std::string(operation) == "write" ? 1 : 0; });
    EXPECT_EQ(SaveProjektFile(p, path.c_str(), 0, 1), 0);
    SetFileFaultHook(nullptr);
    ASSERT_EQ(ui.BoxTexts().size(), 1u) << ::testing::PrintToString(ui.BoxTexts());
    EXPECT_NE(ui.BoxTexts()[0].find(path), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_NE(ui.BoxTexts()[0].find("nicht geschrieben"), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_EQ(ui.BoxTexts()[0].find("Soll: -1"), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_EQ(wavtest::ReadFile(path), before);
}

TEST_F(ProjektFileTest, ChunkImagesCutTextsAtCharacterBoundaries)
{
    ChunkImage<8> image;
    image.PutText(0, 8, "abcdefÄ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.b)), "abcdef");
    image.PutText(0, 8, "abcdeÄ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.b)), "abcdeÄ");
    image.PutI64(0, -2);
    EXPECT_EQ(image.I64(0), -2);
    EXPECT_EQ(image.b[7], 0xFF);
}

} // namespace

namespace {

// A WAV file opened in place, edited, saved as its hard-disk project and closed opens again
// through that project file on the same WAV, and the WAV's bytes outside the edit stay.
TEST_F(ProjektFileTest, WavInPlaceReopensThroughItsProjectFile)
{
    Bytes data;
    for (int i = 0; i < 3000; ++i)
        data.Le16(uint32_t(i * 7));
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 44100, 16, 2, false));
    const std::string wav = Put("take.wav", Riff("WAVE", Bytes().Raw(fmt.b).Raw(Chunk("data", data).b)));
    const std::vector<uint8_t> before = ReadFile(wav);
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    // One edit: sample 10 becomes 1234.
    {
        WavTransaction step(p, 0, WJ_EDIT, WavTransaction::Keeps::FilesOnly);
        VPointer* vp = CreateSamplePointer(GetProjektSample(p, 0), 10, VP_WRITE, VP_HERE, 0);
        PutNextSample(vp, 1234.0f);
        FreeVPointer(vp, VP_HERE);
        ASSERT_EQ(step.Finish(1), 1);
    }
    InsertMarkerEntry(p, 77, "Stelle");
    char hdp[kMaxPathChars];
    GetProjektPath(p, hdp);
    ASSERT_EQ(SaveProjektFile(p, hdp, 0, 1), 1) << ui.LastText();
    const std::vector<float> values = RecordValues(GetProjektSample(p, 0));
    Close(p);

    ProjektInfo* q = OpenWaveProjekt(hdp, 1, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_EQ(q->pi_Length, 3000);
    EXPECT_EQ(RecordValues(GetProjektSample(q, 0)), values);
    ASSERT_EQ(q->pi_MarkerCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&q->pi_Markers)->pl_Left, 77);
    Close(q);
    const std::vector<uint8_t> after = ReadFile(wav);
    ASSERT_EQ(after.size(), before.size());
    const size_t edited = 44 + 2 * 10;
    for (size_t i = 0; i < after.size(); ++i) {
        if (i != edited && i != edited + 1) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
}

} // namespace

namespace {

TEST_F(ProjektFileTest, ANewVipRenamesItsWaveProjectsWithTheirFiles)
{
    ProjektInfo* wave = MakeWave("NEW1.HDP", MEM_HD, 5000);
    ProjektInfo* other = MakeWave("Other.HDP", MEM_HD, 5000);
    ASSERT_TRUE(wave && other);
    Fill(wave, 4);
    const std::vector<float> values = RecordValues(GetProjektSample(wave, 0));
    ASSERT_EQ(SaveProjektFile(wave, PathOf("NEW1.HDP").c_str(), 0, 1), 1);
    const std::string oldChannel = GetProjektSample(wave, 0)->si_Extension->sf_Path;
    ProjektInfo* vip = MakeVip("NEW.VIP", 2);
    AddObject(GetProjektSample(vip, 0), wave, 0, 100);
    AddObject(GetProjektSample(vip, 1), other, 0, 100);

    // A file that the renamed project would take: "Abbruch" renames nothing.
    std::ofstream(PathOf("Song1.HDP")) << "mine";
    ui.QueueAnswer(0);
    EXPECT_EQ(RenameVipWaveProjekte(vip, PathOf("Song.VIP").c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("im VIP. Kann nicht umbenennen"));
    EXPECT_STREQ(wave->pi_Name, "NEW1.HDP");
    EXPECT_TRUE(fs::exists(oldChannel));

    ui.QueueAnswer(1); // "Überschreiben"
    ASSERT_EQ(RenameVipWaveProjekte(vip, PathOf("Song.VIP").c_str()), 1) << ui.LastText();
    EXPECT_STREQ(wave->pi_Name, "Song1.HDP");
    EXPECT_STREQ(other->pi_Name, "Other.HDP"); // not named after the VIP: stays
    EXPECT_FALSE(fs::exists(oldChannel));
    EXPECT_FALSE(fs::exists(PathOf("NEW1.HDP")));
    EXPECT_EQ(TypeOf(PathOf("Song1.HDP")), FT_HDPFILE);
    EXPECT_TRUE(fs::exists(GetProjektSample(wave, 0)->si_Extension->sf_Path));
    EXPECT_EQ(RecordValues(GetProjektSample(wave, 0)), values);
    EXPECT_STREQ(GetProjektSample(vip, 1)->si_TrackName, "Song2.HDP");

    // Any other VIP renames nothing.
    std::snprintf(vip->pi_Name, sizeof vip->pi_Name, "Song.VIP");
    EXPECT_EQ(RenameVipWaveProjekte(vip, PathOf("Else.VIP").c_str()), 1);
    EXPECT_STREQ(wave->pi_Name, "Song1.HDP");
}

} // namespace

namespace {

// Stand-ins for the engine's creation of the mix records, so the files are read into and
// written from real records.
void MakeMixRecords(ProjektInfo* vip)
{
    vip->pi_MixMaster = new MixMaster{};
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        t->si_MixTrack = new MixTrack{};
}
void FreeMaster(ProjektInfo* vip)
{
    delete vip->pi_MixMaster;
    vip->pi_MixMaster = nullptr;
}
void FreeTrack(SampleInfo* track)
{
    delete track->si_MixTrack;
    track->si_MixTrack = nullptr;
}

// The engine's part, as far as these tests need it: plain mix records.
struct MixParticipant : ProjektParticipant {
    const char* ParticipantName() const override { return "mix records"; }
    void ProjektCreated(ProjektInfo* p) override { if (p->pi_Kind == PK_VIP) MakeMixRecords(p); }
    void TrackRemoving(ProjektInfo*, SampleInfo* track) override { FreeTrack(track); }
    void ProjektDeleting(ProjektInfo* p) override { if (p->pi_Kind == PK_VIP) FreeMaster(p); }
    // The running state is rebuilt from the records once they hold what the file says.
    void MixRecordsRead(ProjektInfo* p) override
    {
        ++rebuilds;
        volumeAtRebuild = p->pi_MixMaster ? p->pi_MixMaster->mm_VolumeL : 0.0f;
    }
    int rebuilds = 0;
    float volumeAtRebuild = 0.0f;
};

TEST_F(ProjektFileTest, MixRecordsTravelPartByPartWithoutTheirRunTimeWords)
{
    MixParticipant mix;
    ScopedProjektParticipant takePart{&mix};
    ProjektInfo* vip = MakeVip("mixrec.VIP", 2);
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(vip->pi_MixMaster, nullptr);
    static int16_t curve[4];
    static int16_t line[4];
    MixTrack* t = GetProjektSample(vip, 1)->si_MixTrack;
    t->mt_Gain = 0.5f;
    t->mt_Aux2SendDb = -12.0f;
    t->mt_Eq.eq_Band[1].eb_Level = 4.0f;
    t->mt_EqFilters[2][1].ef_K2 = 0.3f;
    t->mt_Dynamics.ds_Thres = -7.0f;
    t->mt_Dynamics.ds_DistCurve = curve;
    t->mt_Echo.es_Delay = 300;
    t->mt_Echo.es_LineBytes = 999;
    t->mt_Echo.es_Line = line;
    MixMaster* m = vip->pi_MixMaster;
    m->mm_VolumeL = 0.7f;
    m->mm_Dehisser.dh_Absorption = 7;
    m->mm_Enhancer.en_Pan3 = 0.25f;
    m->mm_Bands[2].ds_Ratio = 3.0f;
    m->mm_Limiter.ds_Attack = 2.0f;
    m->mm_Multiband.mb_Freq2 = 2500;
    m->mm_EqFilters[1].ef_Gain = 1.5f;
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
    t->mt_Dynamics.ds_DistCurve = nullptr; // the statics are not the record's to free
    t->mt_Echo.es_Line = nullptr;
    Close(vip);

    ProjektInfo* q = OpenProjektFile(PathOf("mixrec.VIP").c_str(), 1);
    ASSERT_NE(q, nullptr) << ui.LastText();
    EXPECT_EQ(mix.rebuilds, 1);
    EXPECT_FLOAT_EQ(mix.volumeAtRebuild, 0.7f);
    const MixTrack* r = GetProjektSample(q, 1)->si_MixTrack;
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->mt_Gain, 0.5f);
    EXPECT_FLOAT_EQ(r->mt_Aux2SendDb, -12.0f);
    EXPECT_FLOAT_EQ(r->mt_Eq.eq_Band[1].eb_Level, 4.0f);
    EXPECT_FLOAT_EQ(r->mt_EqFilters[2][1].ef_K2, 0.3f);
    EXPECT_FLOAT_EQ(r->mt_Dynamics.ds_Thres, -7.0f);
    EXPECT_EQ(r->mt_Dynamics.ds_DistCurve, nullptr);
    EXPECT_EQ(r->mt_Echo.es_Delay, 300);
    EXPECT_EQ(r->mt_Echo.es_LineBytes, 0); // the size of a line this run allocated
    EXPECT_EQ(r->mt_Echo.es_Line, nullptr);
    const MixMaster* n = q->pi_MixMaster;
    EXPECT_FLOAT_EQ(n->mm_VolumeL, 0.7f);
    EXPECT_EQ(n->mm_Dehisser.dh_Absorption, 7);
    EXPECT_FLOAT_EQ(n->mm_Enhancer.en_Pan3, 0.25f);
    EXPECT_FLOAT_EQ(n->mm_Bands[2].ds_Ratio, 3.0f);
    EXPECT_FLOAT_EQ(n->mm_Limiter.ds_Attack, 2.0f);
    EXPECT_EQ(n->mm_Multiband.mb_Freq2, 2500);
    EXPECT_FLOAT_EQ(n->mm_EqFilters[1].ef_Gain, 1.5f);
}

// The echo's delay line grows with its delay, so a file's delay beyond what the echo's editors
// offer (a damaged word, or one made to exhaust memory) is read as the longest they offer.
TEST_F(ProjektFileTest, EchoDelaysOfAFileAreBoundedWhenRead)
{
    MixParticipant mix;
    ScopedProjektParticipant takePart{&mix};
    const struct {
        int32_t written, read;
    } cases[] = {{300, 300}, {0, 0}, {10000, 10000}, {10001, 10000}, {5822907, 10000},
                 {INT32_MAX, 10000}, {-1, 0}, {INT32_MIN, 0}};
    const int32_t count = int32_t(std::size(cases));
    ProjektInfo* vip = MakeVip("echoes.VIP", count);
    ASSERT_NE(vip, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        SampleInfo* track = GetProjektSample(vip, i);
        ASSERT_TRUE(track && track->si_MixTrack) << i;
        EchoSection& echo = track->si_MixTrack->mt_Echo;
        echo.es_Delay = cases[i].written;
        echo.es_Decay = 32767;
    }
    ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
    Close(vip);

    ProjektInfo* q = OpenProjektFile(PathOf("echoes.VIP").c_str(), 1);
    ASSERT_NE(q, nullptr) << ui.LastText();
    for (int32_t i = 0; i < count; ++i) {
        const SampleInfo* track = GetProjektSample(q, i);
        ASSERT_TRUE(track && track->si_MixTrack) << i;
        const EchoSection& echo = track->si_MixTrack->mt_Echo;
        EXPECT_EQ(echo.es_Delay, cases[i].read) << cases[i].written;
        EXPECT_EQ(echo.es_Decay, 32767) << cases[i].written;
    }
}

} // namespace

namespace {

// A WAV opened in place has no project file of its own: a VIP names it by its project's
// ".HDP" name, and once the WAV's project is closed the VIP reopens on the WAV itself, in the
// folder its record names or beside the VIP, whatever case the WAV's extension is spelled in.
TEST_F(ProjektFileTest, AVipFindsAWavOpenedInPlaceAfterItsProjectClosed)
{
    struct Case {
        const char* wavAt;   // where the WAV lies when the VIP is saved
        const char* movedTo; // where it lies when the VIP opens again (empty: not moved)
    };
    const Case cases[] = {
        {"take.wav", ""},
        {"takes/TAKE.WAV", ""},
        {"takes/take.Wav", "take.Wav"},
    };
    fs::create_directories(dir / "takes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wavAt);
        const std::string wav = Put(c.wavAt, TestWav(1, 44100, 5000));
        ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr) << ui.LastText();
        const std::vector<float> values = RecordValues(GetProjektSample(p, 0));
        ProjektInfo* vip = MakeVip("inplace.VIP", 1);
        AddObject(GetProjektSample(vip, 0), p, 0, 1000);
        ASSERT_EQ(SaveVIPChecked(vip, 1), 1) << ui.LastText();
        DeleteProjekt(vip);
        DeleteProjekt(p);
        std::string at = wav;
        if (c.movedTo[0]) {
            at = PathOf(c.movedTo);
            fs::rename(wav, at);
        }
        ui.ClearEvents();

        ProjektInfo* q = OpenProjektFile(PathOf("inplace.VIP").c_str(), 1);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_TRUE(ui.BoxTexts().empty()) << ::testing::PrintToString(ui.BoxTexts());
        ASSERT_EQ(GetProjektSample(q, 0)->si_ObjectCount, 1);
        const PlayListEntry* o = ListFirst<PlayListEntry>(&GetProjektSample(q, 0)->si_Objects);
        ASSERT_NE(o->pl_Projekt, nullptr);
        // The object plays the WAV's own samples.
        EXPECT_EQ(RecordValues(o->pl_Sample), values);
        char source[kMaxPathChars];
        GetProjektPath(o->pl_Projekt, source);
        EXPECT_EQ(FileResolveCase(fs::path(source).replace_extension(".wav").c_str()), at);

        DeleteProjekt(q);
        while (ProjektInfo* w = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(w);
        fs::remove(at);
    }
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".HDP") << "no project file is written for the WAV: " << e.path();
}

} // namespace
