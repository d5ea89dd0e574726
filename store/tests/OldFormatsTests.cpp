// The older project files: play lists and the three VIP generations, made here from their
// layouts by a small generator, read back, and cut or bent in the ways a damaged file is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/StringTable.h"
#include "store/OldFormats.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

namespace fs = std::filesystem;

namespace {

// Little-endian bytes of the old layouts.
struct Out {
    std::vector<uint8_t> b;
    Out& Tag(const char* t)
    {
        b.insert(b.end(), t, t + 4);
        return *this;
    }
    Out& I32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Out& U16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    Out& Text(const std::string& s, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    Out& Zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Out& Bytes(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// The old project information record with a tempo and the project flags.
std::vector<uint8_t> OldInfo(float tempo, int32_t outputs)
{
    std::vector<uint8_t> r(kOldProjectInfoBytes, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); };
    put(0, 1);
    uint32_t bits;
    std::memcpy(&bits, &tempo, 4);
    put(32, bits);
    put(348, 1111);
    put(352, 2222);
    put(360, uint32_t(outputs));
    return r;
}

// Empty range and marker lists.
std::vector<uint8_t> EmptyLists()
{
    return Out().I32(0).I32(0).I32(0).b;
}

struct PlayListObject {
    int32_t from, to, pos, end;
    std::string folder, name;
    uint32_t sourceFlags = 0;
};

std::vector<uint8_t> PlayList(int32_t tracks, int32_t length, const std::vector<std::vector<PlayListObject>>& objects,
                              bool withRate = true, int32_t rate = 44100, float tempo = 0.0f)
{
    Out o;
    o.Tag("ZELN").Tag("PLAY").I32(tracks).I32(length);
    for (const auto& track : objects) {
        o.I32(int32_t(track.size()));
        for (const PlayListObject& x : track) {
            o.I32(x.from).I32(x.to).I32(x.pos).I32(x.end).I32(int32_t(x.sourceFlags)).I32(0).I32(0).I32(0);
            o.U16(3).U16(0).I32(0xFFFFFF).I32(10).I32(20).I32(40000).U16(0).Text("obj", 30);
            o.Text(x.folder, 130).Text(x.name, 130);
        }
    }
    if (!withRate)
        return o.b;
    o.I32(rate).Bytes(EmptyLists()).Bytes(OldInfo(tempo, 2));
    return o.b;
}

struct OldTrack {
    std::string name;
    int32_t volume = 30000, pan = -100;
    std::vector<std::array<int32_t, 4>> objects;  // source start, end, position, end position
    std::vector<std::array<int32_t, 2>> volumePoints, panPoints;
};

std::vector<uint8_t> OldVip(const char* generation, int32_t trackBytes, const std::vector<OldTrack>& tracks,
                            const std::string& sourceFolder, const std::string& sourceName, int32_t objectBytes = 106,
                            const std::vector<uint8_t>& mixBlock = {}, const std::vector<uint8_t>& info = {})
{
    Out o;
    o.Tag("ZELN").Tag(generation).I32(0);
    o.I32(0).I32(trackBytes).I32(12).I32(objectBytes).I32(0).I32(int32_t(tracks.size())).I32(300000).I32(1).I32(32000);
    o.Text(sourceFolder, 130).Text(sourceName, 128).U16(1);
    for (const OldTrack& t : tracks) {
        o.I32(int32_t(t.objects.size())).I32(int32_t(t.volumePoints.size())).I32(t.volume).I32(0x3000).Text(t.name, 30);
        if (trackBytes > 50)
            o.I32(t.pan).I32(int32_t(t.panPoints.size()));
        else
            o.Zeros(4);  // a 50-byte record: the pan's place, not read
        if (trackBytes > 54) {
            std::vector<uint8_t> mix = mixBlock;
            mix.resize(size_t(trackBytes - 62), 0);
            o.I32(3).I32(4).Bytes(mix);
        }
        for (const auto& x : t.objects) {
            o.Text("o", 30).U16(0).U16(0).I32(x[0]).I32(x[1]).I32(x[2]).I32(x[3]).Zeros(2).I32(0).I32(0).I32(0);
            o.I32(0).U16(0).U16(0).I32(5).I32(5).I32(65535).I32(0).I32(0).I32(0).I32(0).I32(0);
            o.b.push_back(0);
            o.b.push_back(0);
            o.Zeros(size_t(objectBytes - 106));
        }
        for (const auto& p : t.volumePoints)
            o.I32(p[0]).I32(p[1]).I32(0);
        if (trackBytes > 50)
            for (const auto& p : t.panPoints)
                o.I32(p[0]).I32(p[1]).I32(0);
    }
    o.Bytes(EmptyLists()).Bytes(info.empty() ? OldInfo(0.0f, 2) : info);
    return o.b;
}

void PutWord(std::vector<uint8_t>& b, size_t at, float v)
{
    std::memcpy(b.data() + at, &v, 4);
}

void PutWord(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

float WordOf(const uint8_t* b, size_t at)
{
    float v;
    std::memcpy(&v, b + at, 4);
    return v;
}

int32_t IntOf(const uint8_t* b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
}

class OldFormatsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        RegisterString(IdsObjectTooLong, "Objekt-Eintrag ist länger als das Wave-Projekt!");
        // The source the files name: a saved RAM wave project of 50000 frames.
        NewProjektInfo w{};
        w.np_Length = 50000;
        w.np_Bits = 16;
        w.np_Flags = MEM_RAM;
        w.np_Count = 1;
        w.np_Name = "src.RAP";
        w.np_Directory = folder.c_str();
        w.np_Kind = PK_WAVE;
        w.np_SampleRate = 44100;
        ProjektInfo* s = CreateProjekt(&w);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(SaveProjektFile(s, (folder + "src.RAP").c_str(), 0, 0));
        DeleteProjekt(s);
    }
    ProjektInfo* Open(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return OpenProjektFile(Put(name, bytes).c_str(), 1);
    }
    static std::vector<PlayListEntry*> Objects(SampleInfo* track)
    {
        std::vector<PlayListEntry*> out;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            out.push_back(o);
        return out;
    }
    static int Count(const ListHeader& list)
    {
        int n = 0;
        for (ProjektInfo* p : ListItems<ProjektInfo>(list))
            n += p != nullptr;
        return n;
    }
    static int CountVips() { return Count(SysBase->sb_PLProjekts); }
    static int CountWaves() { return Count(SysBase->sb_Projekts); }
};

TEST_F(OldFormatsTest, APlayListOfFourTracksIsTemplateTwoAtTheStoredRate)
{
    const std::vector<std::vector<PlayListObject>> objects = {
        {{100, 1100, 0, 1000, folder, "src.RAP"}}, {}, {{0, 60000, 5000, 65000, folder, "src.RAP"}}, {}};
    ProjektInfo* vip = Open("list.pl", PlayList(4, 70000, objects, true, 44100, 0.0f));
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->pi_Template, 2);
    EXPECT_EQ(vip->pi_Mode, 4);
    EXPECT_EQ(vip->pi_SampleRate, 44100);
    EXPECT_EQ(vip->pi_Tempo, 120.0);
    EXPECT_EQ(vip->pi_VideoFactor, 1.0);
    EXPECT_EQ(vip->pi_Created[0], 1111);
    EXPECT_EQ(vip->pi_OutputCount, 2);
    EXPECT_EQ(vip->pi_Saved, 1);
    const std::vector<PlayListEntry*> first = Objects(GetProjektSample(vip, 0));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->pl_From, 100);
    EXPECT_EQ(first[0]->pl_PosEnd, 1000);
    EXPECT_STREQ(first[0]->pl_Name, "obj");
    EXPECT_EQ(first[0]->pl_Volume, 40000);
    // The object longer than its source is left out after the message.
    EXPECT_TRUE(Objects(GetProjektSample(vip, 2)).empty());
    EXPECT_TRUE(ui.Shown("Objekt-Eintrag ist länger als das Wave-Projekt!"));

    // Cut before the stored rate: the VIP stays at 22050 Hz with what was read; no result.
    ProjektInfo* before = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);
    ui.ClearEvents();
    EXPECT_EQ(Open("cut.pl", PlayList(4, 70000, objects, false)), nullptr);
    EXPECT_FALSE(ui.Shown("Falsches Datei-Format!"));
    ProjektInfo* cut = nullptr;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        if (p != before)
            cut = p;
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->pi_Template, 2);
    EXPECT_EQ(cut->pi_SampleRate, 22050);
    EXPECT_EQ(Objects(GetProjektSample(cut, 0)).size(), 1u);
}

TEST_F(OldFormatsTest, TrackRecordSizesDecidePanAndDevices)
{
    OldTrack t;
    t.name = "Gitarre";
    t.objects = {{0, 1000, 200, 1200}};
    t.volumePoints = {{0, 100}, {500, 200}};
    t.panPoints = {{10, -5}};
    struct Case {
        int32_t trackBytes;
        bool pan, devices;
    };
    for (const Case& c : {Case{50, false, false}, Case{54, true, false}, Case{62 + 564, true, true}}) {
        SCOPED_TRACE(c.trackBytes);
        ProjektInfo* vip = Open("old.vip", OldVip("VIP2", c.trackBytes, {t, t}, folder, "src.RAP"));
        ASSERT_NE(vip, nullptr);
        EXPECT_EQ(vip->pi_Mode, 2);
        EXPECT_EQ(vip->pi_SampleRate, 32000);
        EXPECT_EQ(vip->pi_Template, 9);
        SampleInfo* track = GetProjektSample(vip, 1);
        EXPECT_STREQ(track->si_TrackName, "Gitarre");
        EXPECT_EQ(track->si_Volume, 30000);
        EXPECT_EQ(track->si_Pan, c.pan ? -100 : 0);
        EXPECT_EQ(track->si_VolumeCurveCount, 2);
        EXPECT_EQ(track->si_PanCurveCount, c.pan ? 1 : 0);
        EXPECT_EQ(track->si_RecordDevice, c.devices ? 3 : 0);
        EXPECT_EQ(track->si_OutputDevice, c.devices ? 4 : 0);
        EXPECT_EQ(track->si_TrackFlags, 0x3000u);
        const std::vector<PlayListEntry*> objects = Objects(track);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->pl_Pos, 200);
        EXPECT_STREQ(objects[0]->pl_Projekt->pi_Name, "src.RAP");
        EXPECT_EQ(vip->pi_Tempo, 120.0);
        DeleteProjekt(vip);
    }
}

// The third generation's mixer settings reach the track and master records: each field where
// the block reaches it, the dynamics only with a mode, a short block leaving the rest.
TEST_F(OldFormatsTest, OldMixerSettingsAreTakenOver)
{
    std::vector<uint8_t> mix(564, 0);
    PutWord(mix, 4, 0.5f);      // gain
    PutWord(mix, 8, 80.0f);     // fader position
    PutWord(mix, 36, 6.0f);     // EQ band 1 level
    PutWord(mix, 36 + 24 + 4, 8000.0f);  // EQ band 3 frequency
    PutWord(mix, 72, 12.0f);    // dynamics attack
    PutWord(mix, 72 + 28, 7);   // dynamics mode: compressor
    PutWord(mix, 176, 250);     // echo delay, ms
    PutWord(mix, 176 + 8, 9000);  // echo level
    PutWord(mix, 204 + 5 * 60, 1.25f);  // parametric band 6, first word
    std::vector<uint8_t> info = OldInfo(0.0f, 2);
    PutWord(info, 408, 0x10);    // master flags
    PutWord(info, 412, 0.75f);   // left volume
    PutWord(info, 448 + 12, 3.0f);  // master EQ band 2 level
    PutWord(info, 484, 20.0f);   // compressor attack
    PutWord(info, 512, 0);       // ... without a mode: not taken
    PutWord(info, 588 + 2 * 60, 2.5f);  // master parametric band 3
    OldTrack t;
    t.name = "Bass";
    struct Case {
        const char* what;
        int32_t blockBytes;
        bool eq, dynamics, echo, param;
    };
    const Case cases[] = {
        {"whole block", 564, true, true, true, true},
        {"a longer record: the rest is read past", 564 + 40, true, true, true, true},
        {"cut after the EQ bands", 72, true, false, false, false},
        {"cut inside the dynamics", 90, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjektInfo* vip = Open("mix.vip", OldVip("VIP3", 62 + c.blockBytes, {t}, folder, "src.RAP", 106, mix, info));
        ASSERT_NE(vip, nullptr);
        const TrackMixImage& m = GetProjektSample(vip, 0)->si_MixImage;
        EXPECT_EQ(WordOf(m.tm_Words, 4), 0.5f);
        EXPECT_EQ(WordOf(m.tm_Words, 8), 80.0f);
        EXPECT_EQ(WordOf(m.tm_Eq[0], 0), c.eq ? 6.0f : 0.0f);
        EXPECT_EQ(WordOf(m.tm_Eq[2], 4), c.eq ? 8000.0f : 0.0f);
        EXPECT_EQ(WordOf(m.tm_Dynamics, 0), c.dynamics ? 12.0f : 0.0f);
        EXPECT_EQ(IntOf(m.tm_Dynamics, 28), c.dynamics ? 7 : 0);
        EXPECT_EQ(IntOf(m.tm_Echo, 0), c.echo ? 250 : 0);
        EXPECT_EQ(IntOf(m.tm_Echo, 8), c.echo ? 9000 : 0);
        EXPECT_EQ(WordOf(m.tm_Param[5], 0), c.param ? 1.25f : 0.0f);
        const MasterMixImage& master = vip->pi_MasterImage;
        EXPECT_EQ(IntOf(master.mi_Words, 0), 0x10);
        EXPECT_EQ(WordOf(master.mi_Words, 4), 0.75f);
        EXPECT_EQ(WordOf(master.mi_Eq[1], 0), 3.0f);
        EXPECT_EQ(WordOf(master.mi_Compressor, 0), 0.0f);
        EXPECT_EQ(WordOf(master.mi_Param[2], 0), 2.5f);
        // The objects after the block are still found.
        EXPECT_STREQ(GetProjektSample(vip, 0)->si_TrackName, "Bass");
        DeleteProjekt(vip);
    }
    // With a mode the master compressor's eight words are taken.
    PutWord(info, 512, 7);
    ProjektInfo* vip = Open("mix2.vip", OldVip("VIP3", 62 + 564, {t}, folder, "src.RAP", 106, mix, info));
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(WordOf(vip->pi_MasterImage.mi_Compressor, 0), 20.0f);
    EXPECT_EQ(IntOf(vip->pi_MasterImage.mi_Compressor, 28), 7);
}

// Damaged files: each ends in a clean refusal or a VIP with what was read, never a crash.
// A source the older VIP names but that is not where it says: the question offers "Suchen" and
// "Überspringen" only. Skipping (or Escape) leaves its objects out and the VIP opens all the
// same; a search opens the chosen file for them.
TEST_F(OldFormatsTest, AMissingSourceIsSearchedForOrSkipped)
{
    OldTrack t;
    t.objects = {{0, 1000, 200, 1200}};
    const std::vector<uint8_t> vip = OldVip("VIP3", 54, {t}, folder + "elsewhere/", "src.RAP");
    // The file record's folder does not exist, and the VIP lies in a folder of its own, so
    // nothing beside it stands in for the source.
    std::filesystem::create_directories(dir / "vips");
    struct Case {
        const char* what;
        std::optional<int> answer;  // none: Escape
        size_t objects;
    };
    // The search last: the folder it found the source in is tried first from then on.
    for (const Case& c : {Case{"skip", 0, 0u}, Case{"escape", std::nullopt, 0u}, Case{"search", 1, 1u}}) {
        SCOPED_TRACE(c.what);
        ui.ClearEvents();
        if (c.answer)
            ui.QueueAnswer(*c.answer);
        if (c.answer == 1)
            ui.QueueFileAnswer(folder + "src.RAP");
        ProjektInfo* p = Open("vips/lost.vip", vip);
        ASSERT_NE(p, nullptr) << ui.LastText();
        std::vector<std::vector<std::string>> asked;
        for (const UiEvent& e : ui.Events())
            if (e.kind == UiEvent::Kind::Question2 || e.kind == UiEvent::Kind::Question3)
                asked.push_back(e.buttons);
        EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"Suchen", "Überspringen"}}));
        EXPECT_EQ(Objects(GetProjektSample(p, 0)).size(), c.objects);
        while (ProjektInfo* v = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(v);
        while (ProjektInfo* w = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(w);
    }
}

TEST_F(OldFormatsTest, DamagedFilesEndCleanly)
{
    OldTrack t;
    t.objects = {{0, 1000, 0, 1000}};
    const std::vector<uint8_t> vip = OldVip("VIP ", 54, {t}, folder, "src.RAP");
    const std::vector<uint8_t> list = PlayList(1, 1000, {{{0, 10, 0, 10, folder, "src.RAP"}}});
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut : {size_t(8), size_t(12), size_t(40), size_t(300), vip.size() - 100, vip.size() - 1})
        damaged.emplace_back(vip.begin(), vip.begin() + std::ptrdiff_t(cut));
    for (size_t cut : {size_t(10), size_t(20), size_t(100), list.size() - 9477})
        damaged.emplace_back(list.begin(), list.begin() + std::ptrdiff_t(cut));
    // Counts past the end and sizes no VIP has.
    auto bent = [&](std::vector<uint8_t> b, size_t at, int32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    damaged.push_back(bent(vip, 12 + 20, 1000000));   // tracks
    damaged.push_back(bent(vip, 12 + 28, 2000000000)); // file records
    damaged.push_back(bent(vip, 12 + 8, 0));           // curve point size
    damaged.push_back(bent(vip, 12 + 4, -5));          // track record size
    damaged.push_back(bent(vip, 12 + 12, 20));         // object records too small: none read
    damaged.push_back(bent(list, 8, 3));               // three tracks: template 9
    damaged.push_back(bent(list, 16, 2000000000));     // objects past the end
    damaged.push_back(bent(list, 8, -1));
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        ProjektInfo* p = Open("bad.vip", damaged[i]);
        if (p)
            EXPECT_EQ(p->pi_Kind, PK_VIP);
        while (ProjektInfo* v = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(v);
    }
    EXPECT_EQ(PlayListTemplate(3), 9);
    EXPECT_EQ(PlayListTemplate(8), 3);
}

// A VIP whose header gives a rate no file holds (out of 1000..384000 Hz), or a play list whose
// stored rate is such, is refused whole with the one message: no VIP, no source opened for it,
// no question asked first.
TEST_F(OldFormatsTest, ARateNoFileHoldsRefusesTheFileWholeAndLeavesNothingOpen)
{
    OldTrack t;
    t.name = "t";
    t.objects = {{0, 1000, 0, 1000}};
    const std::vector<uint8_t> vip = OldVip("VIP3", 62 + 564, {t, t}, folder, "src.RAP");
    constexpr size_t kRate = 12 + 32;
    ASSERT_EQ(IntOf(vip.data(), kRate), 32000);
    auto bent = [&](int32_t v) {
        std::vector<uint8_t> b = vip;
        std::memcpy(b.data() + kRate, &v, 4);
        return b;
    };
    const std::vector<PlayListObject> one = {{0, 10, 0, 10, folder, "src.RAP"}};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"rate 1968143616", bent(1968143616)},
        {"rate 999", bent(999)},
        {"rate 384001", bent(384001)},
        {"rate 0", bent(0)},
        {"rate -44100", bent(-44100)},
        {"play list rate 1968143616", PlayList(1, 1000, {one}, true, 1968143616)},
        {"play list rate 0", PlayList(1, 1000, {one}, true, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.ClearEvents();
        EXPECT_EQ(Open("bad.vip", c.bytes), nullptr);
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Falsches Datei-Format!"});
        EXPECT_EQ(CountVips(), 0);
        EXPECT_EQ(CountWaves(), 0);
    }
}

// An older VIP cut or bent further on is read up to the damage: the VIP that was already made
// stays open with every track, object and curve point that came before it, and the damage is
// the read error, not a refusal of the format.
TEST_F(OldFormatsTest, ADamagedOlderVipKeepsWhatPrecedesTheDamage)
{
    OldTrack one, two;
    one.name = "eins";
    two.name = "zwei";
    for (OldTrack* t : {&one, &two}) {
        t->objects = {{0, 1000, 0, 1000}};
        t->volumePoints = {{0, 1}, {10, 2}};
        t->panPoints = {{0, 2}};
    }
    const std::vector<uint8_t> vip = OldVip("VIP3", 62 + 564, {one, two}, folder, "src.RAP");
    // Where the layout puts them: the header after the tags and the reserved word, the one file
    // record, then the tracks (record 626 bytes, one 106-byte object, three 12-byte points).
    constexpr size_t kHeader = 12, kFiles = kHeader + 36, kTrack1 = kFiles + 260, kTrackBytes = 626 + 106 + 36;
    constexpr size_t kTrack2 = kTrack1 + kTrackBytes, kObject = 626, kVolume = kObject + 106, kPan = kVolume + 24;
    ASSERT_EQ(IntOf(vip.data(), kTrack2), 1) << "the second track's object count";
    ASSERT_EQ(IntOf(vip.data(), kTrack2 + 4), 2) << "its volume point count";
    ASSERT_EQ(IntOf(vip.data(), kTrack1 + 50), 1) << "the first track's pan point count";

    struct Track {
        bool named;
        size_t objects;
        int32_t volumePoints, panPoints;
    };
    struct Cut {
        const char* what;
        size_t at;
        Track first, second;
    };
    constexpr Track kNone{false, 0, 0, 0}, kWhole{true, 1, 2, 1};
    const std::vector<Cut> cuts = {
        {"inside the file list", kFiles + 100, kNone, kNone},
        {"inside the first track's record", kTrack1 + 30, kNone, kNone},
        {"inside the first track's mixer block", kTrack1 + 300, kNone, kNone},
        {"inside the first track's object", kTrack1 + kObject + 50, {true, 0, 0, 0}, kNone},
        {"inside its second volume point", kTrack1 + kVolume + 16, {true, 1, 1, 0}, kNone},
        {"inside its pan point", kTrack1 + kPan + 4, {true, 1, 2, 0}, kNone},
        {"at the second track", kTrack2, kWhole, kNone},
        {"inside the second track's object", kTrack2 + kObject + 94, kWhole, {true, 0, 0, 0}},
        {"inside its pan point", kTrack2 + kPan + 6, kWhole, {true, 1, 2, 0}},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        ui.ClearEvents();
        EXPECT_EQ(Open("cut.vip", std::vector<uint8_t>(vip.begin(), vip.begin() + std::ptrdiff_t(c.at))), nullptr);
        EXPECT_FALSE(ui.Shown("Falsches Datei-Format!"));
        ASSERT_EQ(CountVips(), 1) << "the VIP stays open";
        ProjektInfo* v = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);
        EXPECT_EQ(v->pi_SampleRate, 32000);
        EXPECT_EQ(v->pi_Length, 300000);
        int index = 0;
        for (const Track& expected : {c.first, c.second}) {
            SCOPED_TRACE(index);
            SampleInfo* track = GetProjektSample(v, index);
            ASSERT_NE(track, nullptr);
            EXPECT_EQ(std::string(track->si_TrackName) == (index ? "zwei" : "eins"), expected.named);
            EXPECT_EQ(Objects(track).size(), expected.objects);
            EXPECT_EQ(track->si_VolumeCurveCount, expected.volumePoints);
            EXPECT_EQ(track->si_PanCurveCount, expected.panPoints);
            ++index;
        }
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
    }

    // Counts and record sizes that run past the end are damage found where the read reaches
    // it: the first track, read before it, is there whole.
    auto bent = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = vip;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Bent {
        const char* what;
        std::vector<uint8_t> bytes;
        bool firstNamed, firstWhole;
    };
    const std::vector<Bent> bents = {
        {"track record size past the end", bent(kHeader + 4, 1 << 19), false, false},
        {"object record size past the end", bent(kHeader + 12, 1 << 18), true, false},
        {"curve point size past the end", bent(kHeader + 8, 1 << 18), true, false},
        {"second track's objects past the end", bent(kTrack2, 1000000), true, true},
        {"second track's volume points past the end", bent(kTrack2 + 4, 100000), true, true},
        {"first track's pan points past the end", bent(kTrack1 + 50, 2000000000), true, false},
    };
    for (const Bent& b : bents) {
        SCOPED_TRACE(b.what);
        ui.ClearEvents();
        EXPECT_EQ(Open("bent.vip", b.bytes), nullptr);
        EXPECT_FALSE(ui.Shown("Falsches Datei-Format!"));
        ASSERT_EQ(CountVips(), 1) << "the VIP stays open";
        ProjektInfo* v = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);
        SampleInfo* first = GetProjektSample(v, 0);
        EXPECT_EQ(std::string(first->si_TrackName) == "eins", b.firstNamed);
        if (b.firstWhole) {
            EXPECT_EQ(Objects(first).size(), 1u);
            EXPECT_EQ(first->si_VolumeCurveCount, 2);
            EXPECT_EQ(first->si_PanCurveCount, 1);
        }
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
    }
}

// A play list cut short opens what precedes the cut, at 22,050 Hz until its rate is read; one
// cut before its VIP could be made opens nothing.
TEST_F(OldFormatsTest, ACutPlayListKeepsWhatPrecedesTheCut)
{
    const std::vector<std::vector<PlayListObject>> objects = {
        {{0, 10, 0, 10, folder, "src.RAP"}, {20, 30, 100, 110, folder, "src.RAP"}}, {{0, 10, 0, 10, folder, "src.RAP"}}};
    const std::vector<uint8_t> list = PlayList(2, 1000, objects);
    constexpr size_t kTrack1 = 16, kTrack2 = kTrack1 + 4 + 2 * 344, kRate = kTrack2 + 4 + 344;
    ASSERT_EQ(IntOf(list.data(), kRate), 44100);
    struct Cut {
        const char* what;
        size_t at;
        bool vip;
        size_t first, second;
    };
    const std::vector<Cut> cuts = {
        {"inside the length", 14, false, 0, 0},
        {"inside the first object count", kTrack1 + 2, true, 0, 0},
        {"inside the first object", kTrack1 + 4 + 100, true, 0, 0},
        {"inside the second object", kTrack1 + 4 + 344 + 200, true, 1, 0},
        {"at the second track", kTrack2, true, 2, 0},
        {"before the rate", kRate, true, 2, 1},
        {"inside the rate", kRate + 2, true, 2, 1},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        ui.ClearEvents();
        EXPECT_EQ(Open("cut.pl", std::vector<uint8_t>(list.begin(), list.begin() + std::ptrdiff_t(c.at))), nullptr);
        EXPECT_FALSE(ui.Shown("Falsches Datei-Format!"));
        ASSERT_EQ(CountVips(), c.vip ? 1 : 0);
        if (c.vip) {
            ProjektInfo* v = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);
            EXPECT_EQ(v->pi_SampleRate, 22050);
            EXPECT_EQ(v->pi_Template, 1);
            EXPECT_EQ(Objects(GetProjektSample(v, 0)).size(), c.first);
            EXPECT_EQ(Objects(GetProjektSample(v, 1)).size(), c.second);
        }
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
    }
    // Objects counted past the end: those that are there open.
    std::vector<uint8_t> bent = list;
    const int32_t count = 40;
    std::memcpy(bent.data() + kTrack2, &count, 4);
    ui.ClearEvents();
    EXPECT_EQ(Open("bent.pl", bent), nullptr);
    EXPECT_FALSE(ui.Shown("Falsches Datei-Format!"));
    ASSERT_EQ(CountVips(), 1);
    ProjektInfo* v = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);
    EXPECT_EQ(Objects(GetProjektSample(v, 0)).size(), 2u);
    EXPECT_GE(Objects(GetProjektSample(v, 1)).size(), 1u);
}

// The fuzz target's seeds, made from the layouts: written into $ZUB_FUZZ_SEEDS/oldformats when
// that is set; opened here either way.
TEST_F(OldFormatsTest, Seeds)
{
    OldTrack t;
    t.name = "t";
    t.objects = {{0, 1000, 0, 1000}};
    t.volumePoints = {{0, 1}};
    t.panPoints = {{0, 2}};
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"playlist.vip", PlayList(2, 5000, {{{0, 10, 0, 10, "", "src.RAP"}}, {}})},
        {"vip1.vip", OldVip("VIP ", 50, {t}, "", "src.RAP")},
        {"vip2.vip", OldVip("VIP2", 54, {t, t}, "", "src.RAP")},
        {"vip3.vip", OldVip("VIP3", 62 + 564, {t}, "", "src.RAP", 120)},
    };
    const char* out = std::getenv("ZUB_FUZZ_SEEDS");
    if (out && *out)
        fs::create_directories(fs::path(out) / "oldformats");
    for (const auto& [name, bytes] : seeds) {
        if (out && *out)
            wavtest::WriteFile(fs::path(out) / "oldformats" / name, bytes);
        EXPECT_NE(Open(name, bytes), nullptr) << name;
    }
}

} // namespace
