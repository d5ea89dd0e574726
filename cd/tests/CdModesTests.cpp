// The CD preparations that change a VIP: its fades and volume changes rendered into the
// objects' own files (then written to the image from those files), and the range bounce.
#include "cd/burn/CdModes.h"
#include "cd/tests/CdVipFixture.h"
#include "edit/EditHooks.h"
#include "store/RecordCopy.h"
#include "store/WavJournal.h"
#include "store/SampleOps.h"


namespace {

using namespace wavtest;

constexpr int32_t S = kRate;  // one second in frames

class CdModes : public CdVipFixture {
protected:
    void SetUp() override
    {
        CdVipFixture::SetUp();
        Settings.UndoLevels = 20;
    }

    PlayListEntry* Place(ProjektInfo* vip, int track, ProjektInfo* source, int32_t at, int32_t from, int32_t to)
    {
        SampleInfo* t = GetProjektSample(vip, track);
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        e->pl_Sample = LockSample(GetProjektSample(source, 0));
        e->pl_Projekt = source;
        e->pl_SrcStart = from;
        e->pl_SrcEnd = to;
        e->pl_Start = at;
        e->pl_End = at + (to - from);
        e->pl_Volume = 65535;
        InsertObjectSorted(e, t);
        return e;
    }

    // The layout of the tests: track 1 with a faded object from a.wav at 0-8 s and a louder one
    // from b.wav at 12-20 s; track 2 with c.wav's object at 8-12 s; CD tracks at 0, 8 and 12 s.
    ProjektInfo* FadedVip(ProjektInfo** c = nullptr)
    {
        ProjektInfo* a = NoiseWav("a.wav", 11u);
        ProjektInfo* b = NoiseWav("b.wav", 22u);
        ProjektInfo* cc = NoiseWav("c.wav", 33u);
        ProjektInfo* vip = EmptyVip(2, 5);
        if (!a || !b || !cc || !vip)
            return nullptr;
        PlayListEntry* faded = Place(vip, 0, a, 0, 0, 8 * S);
        faded->pl_FadeIn = S;
        faded->pl_FadeOut = S;
        Place(vip, 0, b, 12 * S, 2 * S, 10 * S)->pl_Volume = 30000;
        Place(vip, 1, cc, 8 * S, 10 * S, 14 * S);
        SetCDMarker(vip, kCDTrack, "One", 0, 1);
        SetCDMarker(vip, kCDTrack, "Two", 8 * S, 1);
        SetCDMarker(vip, kCDTrack, "Three", 12 * S, 1);
        if (c)
            *c = cc;
        return vip;
    }

    std::vector<uint8_t> Samples(const std::string& name) const
    {
        std::vector<uint8_t> bytes = ReadBytes((dir / name).string());
        bytes.erase(bytes.begin(), bytes.begin() + std::min<size_t>(44, bytes.size()));
        return bytes;
    }

    // The largest difference between two 16-bit streams over frames [from, to) of the first and
    // the frames from `at` of the second.
    static int MaxDiff(const std::vector<uint8_t>& x, size_t from, size_t to, const std::vector<uint8_t>& y, size_t at)
    {
        int worst = 0;
        for (size_t f = from; f < to; ++f)
            for (size_t k = 0; k < 2; ++k) {
                const auto* px = x.data() + (f * 2 + k) * 2;
                const auto* py = y.data() + ((at + f - from) * 2 + k) * 2;
                const int vx = static_cast<int16_t>(px[0] | (px[1] << 8));
                const int vy = static_cast<int16_t>(py[0] | (py[1] << 8));
                worst = std::max(worst, std::abs(vx - vy));
            }
        return worst;
    }

    static int UndoSteps(ProjektInfo* vip)
    {
        int n = 0;
        for (ProjektInfo* s : ListItems<ProjektInfo>(vip->pi_UndoProjekts)) {
            (void)s;
            ++n;
        }
        return n;
    }
};

// The VIP sounds as before, its objects and tracks are neutral, the files hold the render of
// the faded and louder stretches, and the image written from those files is the VIP's render.
TEST_F(CdModes, OriginalFilesTakeTheRenderAndTheImageIsTheVipsRender)
{
    ProjektInfo* vip = FadedVip();
    ASSERT_NE(vip, nullptr);
    CreateUndoProjekt(vip, 510);
    const std::vector<uint8_t> before = Render(vip);
    ASSERT_EQ(before.size(), size_t(kLength) * 4);
    const std::vector<uint8_t> bBefore = Samples("b.wav");

    ASSERT_EQ(PrepareOriginalFilesCD(vip), 1) << ::testing::PrintToString(ui.Texts());

    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        EXPECT_EQ(t->si_Volume, 32767);
        EXPECT_EQ(t->si_Pan, 0);
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            EXPECT_EQ(o->pl_Volume, 65535);
            EXPECT_EQ(o->pl_FadeIn + o->pl_FadeOut, 0);
        }
    }
    EXPECT_EQ(UndoSteps(vip), 1);
    EXPECT_EQ(std::string(ListFirst<ProjektInfo>(&vip->pi_UndoProjekts)->pi_UndoName).rfind("Trackbouncing\t", 0), 0u);
    // a.wav: the fades are in the file, the middle is untouched; b.wav: the louder stretch.
    const std::vector<uint8_t> a = Samples("a.wav");
    EXPECT_LE(MaxDiff(before, 0, S, a, 0), 1);
    EXPECT_LE(MaxDiff(before, 7 * S, 8 * S, a, 7 * S), 1);
    EXPECT_LE(MaxDiff(before, 12 * S, 20 * S, Samples("b.wav"), 2 * S), 1);
    EXPECT_GT(MaxDiff(bBefore, 2 * S, 10 * S, Samples("b.wav"), 2 * S), 1000);
    EXPECT_LE(MaxDiff(before, 0, kLength, Render(vip), 0), 1);

    // Written from the files (not rendered) to the image.
    ::CdOnTheFly = 0;
    const std::string toc = TocPathOf(vip, CurrentTocForm());
    ASSERT_EQ(CreateCDFromVip(vip, toc), 1) << ::testing::PrintToString(ui.Texts());
    const std::vector<uint8_t> bin = ReadBytes((dir / "vip.bin").string());
    const size_t pause = 2 * 75 * 2352;
    ASSERT_EQ(bin.size(), pause + size_t(kLength) * 4);
    const std::vector<uint8_t> audio(bin.begin() + pause, bin.end());
    EXPECT_LE(MaxDiff(before, 0, kLength, audio, 0), 1);
}

// A file that cannot be written (the last one the stretches go to) is named in one box, and
// every file and the VIP are as they were (the new file of a looped object is gone again); the
// retry renders the fades once.
TEST_F(CdModes, AFailedFileIsToldOnceAndLeavesEverythingAsItWasAndTheRetryRendersOnce)
{
    ProjektInfo* c = nullptr;
    ProjektInfo* vip = FadedVip(&c);
    ASSERT_NE(vip, nullptr);
    PlayListEntry* looped = ListNext(ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects));
    looped->pl_ObjFlags |= OBJ_LOOP;
    looped->pl_LoopStart = 2 * S;
    looped->pl_LoopEnd = 5 * S;
    const std::vector<uint8_t> before = Render(vip);
    const std::vector<uint8_t> a0 = Samples("a.wav"), b0 = Samples("b.wav"), c0 = Samples("c.wav");
    // c.wav's channel file as a handle that cannot write: its pages never reach the disk.
    SampleFile* file = GetProjektSample(c, 0)->si_Extension;
    ASSERT_NE(file, nullptr);
    MMClose(file->sf_File);
    file->sf_File = MMOpen(file->sf_Path, MM_READ);
    ASSERT_NE(file->sf_File, nullptr);
    CreateUndoProjekt(vip, 510);

    ui.ClearEvents();
    EXPECT_EQ(PrepareOriginalFilesCD(vip), 0);
    ASSERT_EQ(ui.BoxTexts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_NE(ui.BoxTexts()[0].find("konnte nicht geschrieben werden"), std::string::npos);
    EXPECT_NE(ui.BoxTexts()[0].find(file->sf_Path), std::string::npos) << ui.BoxTexts()[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "b_Loop1.WAV"));
    EXPECT_TRUE(looped->pl_ObjFlags & OBJ_LOOP);
    EXPECT_EQ(UndoSteps(vip), 1);
    EXPECT_EQ(std::string(ListFirst<ProjektInfo>(&vip->pi_UndoProjekts)->pi_UndoName).rfind("Trackbouncing", 0), std::string::npos);
    EXPECT_EQ(Samples("a.wav"), a0);
    EXPECT_EQ(Samples("b.wav"), b0);
    EXPECT_EQ(Samples("c.wav"), c0);
    PlayListEntry* faded = ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects);
    EXPECT_EQ(faded->pl_FadeIn, S);
    EXPECT_EQ(faded->pl_FadeOut, S);
    EXPECT_EQ(ListNext(faded)->pl_Volume, 30000);
    EXPECT_EQ(std::string(looped->pl_Projekt->pi_Name), "b.HDP");

    MMClose(file->sf_File);
    file->sf_File = MMOpen(file->sf_Path, MM_READWRITE);
    ASSERT_NE(file->sf_File, nullptr);
    ASSERT_EQ(PrepareOriginalFilesCD(vip), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_LE(MaxDiff(before, 0, kLength, Render(vip), 0), 1);
    EXPECT_LE(MaxDiff(before, 0, S, Samples("a.wav"), 0), 1);
}

// Looped objects play a stretch of their file again and again: each gets a file of its own that
// holds its sound as the VIP played it (on track 1, and on track 2 between track 1's objects),
// and the files they looped stay untouched.
TEST_F(CdModes, LoopedObjectsGetFilesOfTheirOwnThatSoundAsTheVipPlayedThem)
{
    ProjektInfo* a = NoiseWav("a.wav", 11u);
    ProjektInfo* b = NoiseWav("b.wav", 22u);
    ProjektInfo* c = NoiseWav("c.wav", 33u);
    ProjektInfo* vip = EmptyVip(2, 5);
    ASSERT_TRUE(a && b && c && vip);
    // Track 1: 6 s from a.wav's 2 s on, looping its third second, fading out; b.wav louder.
    PlayListEntry* loop1 = Place(vip, 0, a, 0, 2 * S, 8 * S);
    loop1->pl_ObjFlags |= OBJ_LOOP;
    loop1->pl_LoopStart = 2 * S;
    loop1->pl_LoopEnd = 3 * S;
    loop1->pl_FadeOut = S;
    Place(vip, 0, b, 12 * S, 2 * S, 10 * S)->pl_Volume = 30000;
    // Track 2, between them: 4 s of c.wav looping a half second from its very start, untouched
    // otherwise (a loop alone changes what is heard).
    PlayListEntry* loop2 = Place(vip, 1, c, 7 * S, 10 * S, 14 * S);
    loop2->pl_ObjFlags |= OBJ_LOOP;
    loop2->pl_LoopStart = 10 * S;
    loop2->pl_LoopEnd = 10 * S + S / 2;
    SetCDMarker(vip, kCDTrack, "One", 0, 1);
    SetCDMarker(vip, kCDTrack, "Two", 7 * S, 1);
    SetCDMarker(vip, kCDTrack, "Three", 12 * S, 1);
    const std::vector<uint8_t> before = Render(vip);
    ASSERT_EQ(before.size(), size_t(kLength) * 4);
    const std::vector<uint8_t> a0 = Samples("a.wav"), c0 = Samples("c.wav");

    ASSERT_EQ(PrepareOriginalFilesCD(vip), 1) << ::testing::PrintToString(ui.Texts());

    EXPECT_EQ(Samples("a.wav"), a0);
    EXPECT_EQ(Samples("c.wav"), c0);
    struct Expect {
        PlayListEntry* object;
        const char* file;
        int32_t from, to;
    };
    for (const Expect& e : {Expect{loop1, "a_Loop1.WAV", 0, 6 * S}, Expect{loop2, "c_Loop1.WAV", 7 * S, 11 * S}}) {
        SCOPED_TRACE(e.file);
        EXPECT_FALSE(e.object->pl_ObjFlags & OBJ_LOOP);
        ASSERT_NE(e.object->pl_Projekt, nullptr);
        EXPECT_EQ(e.object->pl_Projekt->pi_StorageFlags & MEM_HD, uint32_t(MEM_HD));
        EXPECT_EQ(e.object->pl_SrcStart, 0);
        EXPECT_EQ(e.object->pl_SrcEnd - e.object->pl_SrcStart, e.to - e.from);
        const std::vector<uint8_t> own = Samples(e.file);
        ASSERT_EQ(own.size(), size_t(e.to - e.from) * 4);
        EXPECT_LE(MaxDiff(before, size_t(e.from), size_t(e.to), own, 0), 1);
    }
    EXPECT_LE(MaxDiff(before, 0, kLength, Render(vip), 0), 1);

    ::CdOnTheFly = 0;
    ASSERT_EQ(CreateCDFromVip(vip, TocPathOf(vip, CurrentTocForm())), 1) << ::testing::PrintToString(ui.Texts());
    const std::vector<uint8_t> bin = ReadBytes((dir / "vip.bin").string());
    const size_t pause = 2 * 75 * 2352;
    ASSERT_EQ(bin.size(), pause + size_t(kLength) * 4);
    EXPECT_LE(MaxDiff(before, 0, kLength, std::vector<uint8_t>(bin.begin() + pause, bin.end()), 0), 1);
}

// The refusals, each with its message and nothing changed.
TEST_F(CdModes, OriginalFilesRefuseWhatTheyCannotUse)
{
    struct Case {
        const char* what;
        std::function<void(ProjektInfo*)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"one track", [](ProjektInfo* v) { v->pi_Mode = 1; }, "können nicht direkt an CDaudio"},
        {"RAM source", [](ProjektInfo* v) { ListFirst<PlayListEntry>(&GetProjektSample(v, 0)->si_Objects)->pl_Sample->si_Flags |= MEM_RAM; },
         "können nicht direkt an CDaudio"},
        {"24-bit source", [](ProjektInfo* v) { ListFirst<PlayListEntry>(&GetProjektSample(v, 1)->si_Objects)->pl_Sample->si_Bits = 24; },
         "24-Bit-Objekte im Projekt"},
        {"overlap", [](ProjektInfo* v) { ListFirst<PlayListEntry>(&GetProjektSample(v, 1)->si_Objects)->pl_Start = 7 * S; },
         "nicht mit überlappenden Objekten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjektInfo* vip = FadedVip();
        ASSERT_NE(vip, nullptr);
        PlayListEntry* t2 = ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects);
        SampleInfo* t2Source = t2->pl_Sample;
        PlayListEntry* t1 = ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects);
        SampleInfo* t1Source = t1->pl_Sample;
        const int32_t mode = vip->pi_Mode, start = t2->pl_Start;
        const uint32_t flags = t1Source->si_Flags;
        const int32_t bits = t2Source->si_Bits;
        const std::vector<uint8_t> a0 = Samples("a.wav");
        c.spoil(vip);
        EXPECT_EQ(PrepareOriginalFilesCD(vip), 0);
        EXPECT_TRUE(ui.ShownContaining(c.message)) << ::testing::PrintToString(ui.Texts());
        EXPECT_EQ(Samples("a.wav"), a0);
        EXPECT_EQ(t1->pl_FadeIn, S);
        vip->pi_Mode = mode;
        t2->pl_Start = start;
        t1Source->si_Flags = flags;
        t2Source->si_Bits = bits;
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
    }
}

// The range of all tracks becomes one object on the first track that sounds as the range did.
TEST_F(CdModes, TheRangeBounceReplacesTheRangeByOneObjectThatSoundsTheSame)
{
    ProjektInfo* vip = FadedVip();
    ASSERT_NE(vip, nullptr);
    const std::vector<uint8_t> before = Render(vip);
    vip->pi_RangeInfo.ri_Left = 6 * S;
    vip->pi_RangeInfo.ri_Right = 14 * S;
    ui.QueueFileAnswer((dir / "bounce.hdp").string());

    ASSERT_EQ(BounceRangeToTrack(vip, 0), 1) << ::testing::PrintToString(ui.Texts());

    int inRange = 0;
    PlayListEntry* bounced = nullptr;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (o->pl_Start < 14 * S && o->pl_End > 6 * S) {
                ++inRange;
                bounced = o;
            }
    ASSERT_EQ(inRange, 1);
    EXPECT_EQ(bounced->pl_Start, 6 * S);
    EXPECT_EQ(bounced->pl_End, 14 * S);
    EXPECT_EQ(bounced->pl_Colour, 255u);
    EXPECT_EQ(bounced->pl_FadeIn, 0);
    EXPECT_EQ(GetProjektSample(vip, 0), ListFirst<SampleInfo>(&vip->pi_Samples));
    EXPECT_EQ(std::string(ListFirst<ProjektInfo>(&vip->pi_UndoProjekts)->pi_UndoName).rfind("Trackbouncing\t", 0), 0u);
    EXPECT_LE(MaxDiff(before, 0, kLength, Render(vip), 0), 1);
}

TEST_F(CdModes, TheRangeBounceAsksAboutTheWidthAndNeedsARange)
{
    ProjektInfo* vip = FadedVip();
    ASSERT_NE(vip, nullptr);
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 3 * S;
    EXPECT_EQ(BounceRangeToTrack(vip, 0), 0);
    EXPECT_TRUE(ui.ShownContaining("markierten Bereich")) << ::testing::PrintToString(ui.Texts());

    // 24 bits of 16-bit objects: asked, and "Abbruch" changes nothing.
    vip->pi_RangeInfo.ri_Right = 5 * S;
    ui.QueueAnswer(2);
    EXPECT_EQ(BounceRangeToTrack(vip, 1), 0);
    EXPECT_TRUE(ui.ShownContaining("nur 16-Bit Objekte"));
    EXPECT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 2);
    EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects)->pl_End, 8 * S);
}

} // namespace
