// Wave-range edits and the clip: the checks and messages, channel pairing, the paste limit, the
// crossfade gains, objects that play the project, aborts, failing page changes, and long random
// sequences of edits, undos and redos checked against a plain array model.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "store/SampleRuns.h"
#include "edit/WaveEdits.h"
#include "edit/EditHooks.h"
#include "edit/testing/VipFixture.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/Settings.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/StoreFixture.h"

namespace fs = std::filesystem;

namespace {

using Model = std::vector<ChannelValues>;

// The texts of the string table that the checks below look for.
void RegisterEditStrings()
{
    // The tests look for these texts either whole, with ui.Shown, or by a part, with
    // ui.ShownContaining. A text changed here must be changed in those checks too.
    RegisterString(61241, "Clip zu groß!");
    RegisterString(61244, "Der Inhalt des Clips kann nicht in das Clip kopiert werden!");
    RegisterString(61252, "Projekt und Clip haben unterschiedliche Bitauflösungen!");
    RegisterString(61266, "Diese Funktion benötigt einen markierten Bereich!");
    RegisterString(61268, "Es ist kein Clip vorhanden!");
    RegisterString(61269, "Das Clip ist leer!");
    RegisterString(183, "Die Projektlänge ist zu groß!");
    RegisterString(61396, "Dieser Bereich im physischen Projekt wird von VIP Objekten genutzt und kann "
                          "deshalb nicht manipuliert werden.");
    RegisterString(61402, "Mono<->Stereo Konflikt zwischen Projekt und Clip!");
    RegisterString(61410, "Das Projekt '%s' wird \nvon virtuellen Projekten genutzt!\nSollen die Objekte auf "
                          "das \nneue Projekt umgesetzt werden?");
    RegisterString(61411, "Ändern");
    RegisterString(61412, "Nicht ändern");
    // This text is looked up again through GetResString by the abort test, so the wording may
    // change here as long as it keeps "Abbruch", which that test also searches for.
    RegisterString(IdsAbortFinished, "Der Vorgang wurde trotz Abbruch zu Ende geführt, damit alle Kanäle des "
                                     "Projekts zueinander passen. Mit Undo kann er zurückgenommen werden.");
}

// Base for the tests that work on plain wave projects. Its helpers move whole channels between a
// project and a Model, which holds one array of values per SampleInfo. A test makes a project,
// applies the same edit to the project and to the Model, and compares the two.
class WaveEditTest : public StoreFixture {
protected:
    // Holds the handler that was installed once the base SetUp had run. TearDown puts it back
    // last, after the base has cleaned up.
    IEditWindows* savedEditWindows = nullptr;

    void SetUp() override
    {
        StoreFixture::SetUp();
        savedEditWindows = InstalledEditWindows();
        Settings.UndoFlags = 3;
        // High enough that the few edits of a single test stay within the history. WaveEditRandom
        // lowers it to 5 to exercise the limit.
        Settings.PhysicalUndoLevels = 100;
        RegisterEditStrings();
    }
    void TearDown() override
    {
        // Some tests replace this global with a function that refuses one channel, and a failed
        // ASSERT leaves a test before its own reset. The real function goes back before the base
        // class tears the store down.
        ChannelSizeSetter = &SetSampleSize;
        StoreFixture::TearDown();
        SetEditWindows(savedEditWindows);
    }

    // A wave project; bits 32 is a 24-bit project converted to float, as float projects arise.
    ProjektInfo* Make(const char* name, uint32_t flags, int32_t channels, int32_t length, int32_t bits,
                      const char* directory = nullptr)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        // A request for 32 bits creates a 24-bit project, and the loop below then changes si_Bits
        // alone. si_BytesPerSample stays as the 24-bit creation set it, which is why the tests
        // read it from the channel instead of working it out from the bits.
        r.np_Bits = bits == 32 ? 24 : bits;
        r.np_Flags = flags;
        r.np_Count = channels;
        r.np_Name = name;
        r.np_Directory = directory ? directory : folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        ProjektInfo* p = CreateProjekt(&r);
        if (p && bits == 32)
            for (SampleInfo* s : Chans(p))
                s->si_Bits = 32;
        return p;
    }

    // Returns the channels in list order, so index 0 is the first channel. Two separate channels
    // give two entries, while interleaved stereo gives a single entry whose si_Channels is 2.
    static std::vector<SampleInfo*> Chans(ProjektInfo* p)
    {
        std::vector<SampleInfo*> v;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            v.push_back(s);
        return v;
    }
    // Values per frame: 2 for interleaved stereo, 1 otherwise, with a si_Channels of 0 counted as
    // 1. Frame positions have to be multiplied by this before they index a ChannelValues array.
    // The project needs at least one channel.
    static int32_t Width(ProjektInfo* p) { return std::max(1, Chans(p)[0]->si_Channels); }

    static Model Read(ProjektInfo* p)
    {
        Model m;
        for (SampleInfo* s : Chans(p))
            m.push_back(ReadChannel(s));
        return m;
    }
    // The model needs an array for each channel of the project, and the first one decides the
    // length. With width 2, an array of 40000 values gives a pi_Length of 20000 frames.
    static void Write(ProjektInfo* p, const Model& m)
    {
        auto c = Chans(p);
        for (size_t i = 0; i < c.size(); ++i)
            WriteChannel(c[i], m[i]);
        p->pi_Length = int32_t(m[0].size()) / Width(p);
    }
    // Positions are in frames and are stored unchecked. Equal edges make an empty range, which the
    // paste and overwrite tests use as a plain position.
    static void SetRange(ProjektInfo* p, int32_t l, int32_t r)
    {
        p->pi_RangeInfo.ri_Left = l;
        p->pi_RangeInfo.ri_Right = r;
    }
    // A project filled with distinct values per channel.
    ProjektInfo* Filled(const char* name, uint32_t flags, int32_t channels, int32_t length, int32_t bits,
                        const char* directory = nullptr)
    {
        // The ramp's second argument is the channel index plus one, so the channels differ and
        // data that lands in the wrong channel shows up in a comparison. Returns null when the
        // project could not be made.
        ProjektInfo* p = Make(name, flags, channels, length, bits, directory);
        if (!p)
            return nullptr;
        Model m;
        const int32_t w = Width(p);
        for (size_t c = 0; c < Chans(p).size(); ++c)
            m.push_back(TestRamp(length * w, int32_t(c) + 1, Chans(p)[c]->si_BytesPerSample));
        Write(p, m);
        return p;
    }
    // A clip of the given values (one array per clip channel).
    ProjektInfo* ClipOf(ProjektInfo* like, const Model& values)
    {
        // The new clip takes its format from the given project, and its length in frames is the
        // first array's size divided by that project's width. The edits find the clip by
        // themselves, so most callers just check the result for null.
        ProjektInfo* clip = CreateClipProjekt(like, int32_t(values[0].size()) / Width(like), 0);
        if (clip)
            Write(clip, values);
        return clip;
    }
};

// Frames [a, b) of every channel of a model (w values a frame).
Model Slice(const Model& m, int32_t a, int32_t b, int32_t w)
{
    // Multiplying by w turns frames into value indices: frames [10, 20) at width 2 are values 20
    // to 39. The caller must keep 0 <= a <= b <= length, as nothing is clamped.
    Model out;
    for (const auto& ch : m)
        out.emplace_back(ch.begin() + a * w, ch.begin() + b * w);
    return out;
}

// Removes frames [a, b) from every channel, so the channels keep one length. This is the model's
// side of a cut or delete.
void Erase(Model& m, int32_t a, int32_t b, int32_t w)
{
    for (auto& ch : m)
        ch.erase(ch.begin() + a * w, ch.begin() + b * w);
}

// The modulo lets one source array serve several channels: with a single array of zeros, channels
// 0 and 1 both take array 0. With two arrays each channel takes its own. A position equal to the
// length appends.
void Insert(Model& m, int32_t at, const Model& what, int32_t w)
{
    for (size_t c = 0; c < m.size(); ++c) {
        const auto& src = what[c % what.size()];
        m[c].insert(m[c].begin() + at * w, src.begin(), src.end());
    }
}

// Checks and messages ---------------------------------------------------------------------------

TEST_F(WaveEditTest, ChecksRefuseWithTheirMessages)
{
    ProjektInfo* p = Filled("Checks.RAP", MEM_RAM, 1, 1000, 16);
    ASSERT_NE(p, nullptr);
    const Model before = Read(p);
    // Equal edges select nothing, so each edit below has to stop at its range check.
    SetRange(p, 100, 100);
    // These five share the signature int(ProjektInfo*) and can run in one loop. Clearing the
    // events first ensures that the message found belongs to the edit just called and not to the
    // one before.
    for (auto edit : {CopyWaveRangeToClip, CutWaveRangeToClip, InsertSilence, ExtractRange, SilenceRange}) {
        ui.ClearEvents();
        EXPECT_EQ(edit(p), 0);
        EXPECT_TRUE(ui.ShownContaining("markierten Bereich")) << ui.LastText();
    }
    // Takes a second argument and so stands outside the loop. Only its refusal is checked here,
    // not a message.
    EXPECT_EQ(DeleteWaveRange(p, 61378), 0);

    // No clip.
    for (auto edit : {OverwriteWithClip, MixClipIntoWave}) {
        // The range is still the empty one from above. The message about the clip therefore also
        // shows that these edits do not ask for a marked range.
        ui.ClearEvents();
        EXPECT_EQ(edit(p), 0);
        EXPECT_TRUE(ui.Shown("Es ist kein Clip vorhanden!")) << ui.LastText();
    }
    ui.ClearEvents();
    EXPECT_EQ(InsertClipIntoWave(p, 1), 0);
    EXPECT_TRUE(ui.Shown("Es ist kein Clip vorhanden!"));

    // The clip itself, then an empty clip.
    SetRange(p, 0, 10);
    // The copy creates the clip project that the rest of the test works on.
    ASSERT_EQ(CopyWaveRangeToClip(p), 1);
    ProjektInfo* clip = FindClipProjekt(PK_WAVE);
    ASSERT_NE(clip, nullptr);
    // A range with content rules out the empty-range message, so the refusal that follows is due
    // to the project being the clip itself.
    SetRange(clip, 0, 5);
    ui.ClearEvents();
    EXPECT_EQ(CopyWaveRangeToClip(clip), 0);
    EXPECT_TRUE(ui.Shown("Der Inhalt des Clips kann nicht in das Clip kopiert werden!"));
    EXPECT_EQ(InsertClipIntoWave(clip, 1), 0);
    // The channel and pi_Length are both set to zero, so the clip project still exists but has no
    // frames. That leads to a different message than having no clip.
    ASSERT_TRUE(SetSampleSize(Chans(clip)[0], 0));
    clip->pi_Length = 0;
    ui.ClearEvents();
    EXPECT_EQ(InsertClipIntoWave(p, 1), 0);
    EXPECT_TRUE(ui.Shown("Das Clip ist leer!"));
    EXPECT_EQ(Read(p), before);
    // None of the refused edits left a step in the history, and neither did the successful copy to
    // the clip.
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
}

TEST_F(WaveEditTest, CopyFillsTheClipWithTheRange)
{
    ProjektInfo* p = Filled("Copy.HDP", MEM_HD, 2, 50000, 16);
    ASSERT_NE(p, nullptr);
    const Model m = Read(p);
    SetRange(p, 1234, 41234);
    ASSERT_EQ(CopyWaveRangeToClip(p), 1);
    ProjektInfo* clip = FindClipProjekt(PK_WAVE);
    ASSERT_NE(clip, nullptr);
    // 41234 - 1234 = 40000 frames. The clip's own range starts out empty and does not take over
    // the positions marked in the source.
    EXPECT_EQ(clip->pi_Length, 40000);
    EXPECT_EQ(Read(clip), Slice(m, 1234, 41234, 1));
    EXPECT_EQ(clip->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(clip->pi_RangeInfo.ri_Right, 0);
    EXPECT_EQ(Read(p), m);  // the source stays
}

TEST_F(WaveEditTest, OneChannelClipGoesIntoBothChannelsAndInterleavedIsRefused)
{
    ProjektInfo* mono = Filled("Mono.RAP", MEM_RAM, 1, 100, 16);
    ProjektInfo* two = Filled("Two.RAP", MEM_RAM, 2, 1000, 16);
    ASSERT_TRUE(mono && two);
    SetRange(mono, 10, 60);
    ASSERT_EQ(CopyWaveRangeToClip(mono), 1);
    // The values are kept here because the stereo copy further down refills the clip.
    const ChannelValues clip = ReadChannel(Chans(FindClipProjekt(PK_WAVE))[0]);
    Model want = Read(two);
    // Overwriting needs a position and no marked range. The 50 clip frames land on frames 500 to
    // 549 of both channels.
    SetRange(two, 500, 500);
    ASSERT_EQ(OverwriteWithClip(two), 1);
    for (auto& ch : want)
        std::copy(clip.begin(), clip.end(), ch.begin() + 500);
    EXPECT_EQ(Read(two), want);

    ProjektInfo* stereo = Filled("Stereo.RAP", MEM_RAM | MEM_STEREO, 1, 100, 16);
    ASSERT_NE(stereo, nullptr);
    // Makes sure the project really is interleaved: one SampleInfo with two values a frame.
    // Two.RAP has two SampleInfos with one value each, and that difference is what the next
    // overwrite refuses.
    ASSERT_EQ(Chans(stereo)[0]->si_Channels, 2);
    SetRange(stereo, 0, 50);
    ASSERT_EQ(CopyWaveRangeToClip(stereo), 1);
    ui.ClearEvents();
    EXPECT_EQ(OverwriteWithClip(two), 0);
    EXPECT_TRUE(ui.Shown("Mono<->Stereo Konflikt zwischen Projekt und Clip!"));
    EXPECT_EQ(InsertClipIntoWave(two, 1), 0);
    EXPECT_EQ(Read(two), want);
}

TEST_F(WaveEditTest, OverwriteNearTheEndWritesOnlyUpToIt)
{
    ProjektInfo* p = Filled("End.RAP", MEM_RAM, 1, 1000, 8);
    ASSERT_NE(p, nullptr);
    // 300 clip frames written at 900 of 1000 leave room for 100. The other 200 are dropped and the
    // project does not grow.
    ASSERT_NE(ClipOf(p, {ChannelValues(300, 5)}), nullptr);
    Model want = Read(p);
    std::fill(want[0].begin() + 900, want[0].end(), 5);
    SetRange(p, 900, 900);
    ASSERT_EQ(OverwriteWithClip(p), 1);
    EXPECT_EQ(p->pi_Length, 1000);
    EXPECT_EQ(Read(p), want);
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_NE(Read(p), want);
}

// A crossfade of four values: the project's own data at gains 1, 3/4, 1/2, 1/4 and the clip's at
// 0, 1/4, 1/2, 3/4.
TEST_F(WaveEditTest, FourValueCrossfadeGains)
{
    for (int32_t bits : {16, 32}) {
        ProjektInfo* p = Make(bits == 16 ? "X16.RAP" : "X32.RAP", MEM_RAM, 1, 10, bits);
        ASSERT_NE(p, nullptr);
        const int32_t elem = Chans(p)[0]->si_BytesPerSample;
        // The float values are chosen so that the mixed results, 0.25, 0.3125, 0.375 and 0.4375,
        // are exact in binary. They can then be compared with EXPECT_EQ and no tolerance.
        const float own = bits == 16 ? 1000.0f : 0.25f, in = bits == 16 ? 2000.0f : 0.5f;
        Write(p, {ChannelValues(10, TestValue(own, elem))});
        ASSERT_NE(ClipOf(p, {ChannelValues(4, TestValue(in, elem))}), nullptr);
        // The fade ends at the left edge of the range: with four clip values and a left edge of 6
        // it covers values 2 to 5. The right edge at 8 does not take part in it.
        SetRange(p, 6, 8);
        ui.ClearEvents();
        ASSERT_EQ(CrossfadeClipAtRange(p, 6, 8), 1);
        const ChannelValues got = ReadChannel(Chans(p)[0]);
        // Gains of the clip, rising by 1/4 per value, while the project's own data gets the rest
        // to 1. For 16 bits this gives 1000, 1250, 1500 and 1750.
        const float gains[4] = {0.0f, 0.25f, 0.5f, 0.75f};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[size_t(2 + i)], TestValue(own * (1 - gains[i]) + in * gains[i], elem))
                << bits << " bits, value " << i;
        // Values 1 and 6 lie directly on either side of the fade and must be untouched.
        EXPECT_EQ(got[1], TestValue(own, elem));
        EXPECT_EQ(got[6], TestValue(own, elem));
        // The undo copy remembers the range given.
        ProjektInfo* u = ListFirst<PlayListEntry>(&p->pi_UndoHistory)->pl_Projekt;
        EXPECT_EQ(u->pi_RangeInfo.ri_Left, 6);
        EXPECT_EQ(u->pi_RangeInfo.ri_Right, 8);
        DeleteProjekt(p);
    }
}

TEST_F(WaveEditTest, CrossfadeWithAClipLongerThanTheRangeStartIsRefused)
{
    // The fade has to fit in front of the range. With the left edge at 20 and 21 clip values it
    // would start at -1, so this is the smallest clip that is refused.
    ProjektInfo* p = Filled("Long.RAP", MEM_RAM, 1, 100, 16);
    ASSERT_NE(ClipOf(p, {ChannelValues(21, 7)}), nullptr);
    const Model before = Read(p);
    SetRange(p, 20, 30);
    EXPECT_EQ(CrossfadeClipAtRange(p, 20, 30), 0);
    EXPECT_TRUE(ui.Shown("Clip zu groß!"));
    EXPECT_EQ(Read(p), before);
}

TEST_F(WaveEditTest, MixAddsTheClipAndRefusesOtherBits)
{
    ProjektInfo* p = Make("Mix.RAP", MEM_RAM, 1, 10, 16);
    Write(p, {ChannelValues(10, 30000)});
    ASSERT_NE(ClipOf(p, {ChannelValues(4, 5000)}), nullptr);
    SetRange(p, 8, 8);
    // The sum 30000 + 5000 is beyond 16 bits and is held at 32767. From position 8 of 10 only two
    // of the four clip values fit, and the rest is left out.
    ASSERT_EQ(MixClipIntoWave(p), 1);
    EXPECT_EQ(ReadChannel(Chans(p)[0]), (ChannelValues{30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000,
                                                        32767, 32767}));
    // The clip still holds 16-bit values from above. Mixing refuses a different resolution,
    // whereas pasting converts the clip, as the next test shows.
    ProjektInfo* eight = Make("Mix8.RAP", MEM_RAM, 1, 10, 8);
    ui.ClearEvents();
    EXPECT_EQ(MixClipIntoWave(eight), 0);
    EXPECT_TRUE(ui.Shown("Projekt und Clip haben unterschiedliche Bitauflösungen!"));
}

TEST_F(WaveEditTest, PasteConvertsAClipOfOtherBits)
{
    ProjektInfo* p = Make("Conv.RAP", MEM_RAM, 1, 4, 16);
    Write(p, {ChannelValues{1, 2, 3, 4}});
    ProjektInfo* src = Make("Eight.RAP", MEM_RAM, 1, 2, 8);
    Write(src, {ChannelValues{-3, 5}});
    SetRange(src, 0, 2);
    // The clip takes the 8-bit format of its source, so the conversion happens in the paste and
    // not in this copy.
    ASSERT_EQ(CopyWaveRangeToClip(src), 1);
    SetRange(p, 2, 2);
    ASSERT_EQ(InsertClipIntoWave(p, 1), 1);
    // Going from 8 to 16 bits multiplies by 256, so -3 becomes -768 and 5 becomes 1280. Both land
    // between the old values 2 and 3.
    EXPECT_EQ(ReadChannel(Chans(p)[0]), (ChannelValues{1, 2, -3 * 256, 5 * 256, 3, 4}));
}

TEST_F(WaveEditTest, ExtractKeepsTheRangeAndUndoBringsTheRestBack)
{
    ProjektInfo* p = Filled("Ext.HDP", MEM_HD, 2, 60000, 24);
    ASSERT_NE(p, nullptr);
    const Model m = Read(p);
    SetRange(p, 17000, 52000);
    EXPECT_EQ(ExtractRange(p), 1);
    // 52000 - 17000 = 35000 frames remain, and the range is moved to cover the whole shortened
    // project.
    EXPECT_EQ(p->pi_Length, 35000);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 35000);
    EXPECT_EQ(Read(p), Slice(m, 17000, 52000, 1));
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(p->pi_Length, 60000);
    EXPECT_EQ(Read(p), m);
}

TEST_F(WaveEditTest, SilenceZeroesTheRangeInPlace)
{
    ProjektInfo* p = Filled("Zero.RAP", MEM_RAM | MEM_STEREO, 1, 20000, 16);
    Model want = Read(p);
    // Frames 5000 to 15000 at two values each are values 10000 to 30000. Both sides of the
    // interleaved stereo are zeroed together.
    std::fill(want[0].begin() + 2 * 5000, want[0].begin() + 2 * 15000, 0);
    SetRange(p, 5000, 15000);
    EXPECT_EQ(SilenceRange(p), 1);
    EXPECT_EQ(Read(p), want);
    // The abort state is global. It has to be back at rest after an edit, or the next one would
    // start with it.
    EXPECT_EQ(AbortCheckOn, 0);
    EXPECT_EQ(ContinueFlag, 1);
}

// A copy beyond 2^30 frames is refused before anything changes; exactly 2^30 is allowed. The
// project lives on disk as a sparse file and the paste goes at its end, so nothing moves.
TEST_F(WaveEditTest, PasteLimitIsTwoToTheThirty)
{
    ProjektInfo* small = Filled("Small.RAP", MEM_RAM, 1, 100, 8);
    constexpr int32_t n = 100;
    ProjektInfo* big = Make("Big.HDP", MEM_HD, 1, int32_t(kMaxProjektLength) - n, 8);
    ASSERT_NE(big, nullptr);
    // One frame too many: (2^30 - 100) + 101 = 2^30 + 1. The second paste, with n frames, reaches
    // 2^30 exactly. Both sums still fit into an int32_t.
    SetRange(small, 0, n + 1);
    ASSERT_EQ(CopyWaveRangeToClip(small), 1);
    SetRange(big, big->pi_Length, big->pi_Length);
    ui.ClearEvents();
    EXPECT_EQ(InsertClipIntoWave(big, 1), 0);
    EXPECT_TRUE(ui.Shown("Die Projektlänge ist zu groß!"));
    // The refusal comes before the channel is resized, so the length is still the one the project
    // was made with.
    EXPECT_EQ(big->pi_Length, int32_t(kMaxProjektLength) - n);

    SetRange(small, 0, n);
    ASSERT_EQ(CopyWaveRangeToClip(small), 1);
    Settings.UndoFlags = 1;  // no undo copy of the pasted stretch needed here
    SetRange(big, big->pi_Length, big->pi_Length);
    EXPECT_EQ(InsertClipIntoWave(big, 1), 1);
    EXPECT_EQ(big->pi_Length, int32_t(kMaxProjektLength));
    EXPECT_EQ(Chans(big)[0]->si_Length, int32_t(kMaxProjektLength));
}

// Undo and redo exchange the marker lists whole: every marker comes back where it was.
TEST_F(WaveEditTest, UndoOfADeleteBringsEveryMarkerBack)
{
    ProjektInfo* p = Filled("Marks.RAP", MEM_RAM, 1, 10000, 16);
    ASSERT_NE(p, nullptr);
    for (int32_t at : {500, 5000, 9000}) {
        // A marker is an entry whose left and right edges are equal.
        RangeEntryDesc d{at, at, 0, 0, "M"};
        ASSERT_NE(NewCursorEntry(p, &d), nullptr);
    }
    // Walks the list afresh on each call. Entries must not be kept across an edit here, because
    // undo and redo swap the lists.
    auto positions = [&] {
        std::vector<int32_t> v;
        for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
            v.push_back(m->pl_Left);
        return v;
    };
    SetRange(p, 1000, 3000);
    ASSERT_EQ(DeleteWaveRange(p, 61378), 1);
    // The delete removes 2000 frames. The marker at 500 lies before them and stays, while 5000 and
    // 9000 move down to 3000 and 7000.
    EXPECT_EQ(positions(), (std::vector<int32_t>{500, 3000, 7000}));
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(positions(), (std::vector<int32_t>{500, 5000, 9000}));
    ASSERT_EQ(RedoLastEdit(p), 1);
    EXPECT_EQ(positions(), (std::vector<int32_t>{500, 3000, 7000}));
}

// Abort and failures ----------------------------------------------------------------------------

// Escape while a delete moves the tail of the first channel: the delete is finished on both
// channels (they keep one length and fit each other) and the user is told.
TEST_F(WaveEditTest, AbortedDeleteFinishesEveryChannelAndSaysSo)
{
    // 0 is a delete, 1 an inserted silence and 2 a paste. Each turn makes a project of the same
    // name and deletes it at the end, so no turn sees the history of another.
    for (auto edit : {0, 1, 2}) {
        ProjektInfo* p = Filled("Abort.HDP", MEM_HD, 2, 120000, 16);
        ASSERT_NE(p, nullptr);
        Model want = Read(p);
        SetRange(p, 1000, 3000);
        if (edit == 0) {
            Erase(want, 1000, 3000, 1);
        } else if (edit == 1) {
            Insert(want, 1000, Model{ChannelValues(2000, 0)}, 1);
        } else {
            // The two clip channels hold different values, so a swap of the channels would be
            // noticed. The range is then made empty, as the paste needs just a position.
            ASSERT_NE(ClipOf(p, {ChannelValues(2000, 77), ChannelValues(2000, 88)}), nullptr);
            SetRange(p, 1000, 1000);
            Insert(want, 1000, Model{ChannelValues(2000, 77), ChannelValues(2000, 88)}, 1);
        }
        ui.ClearEvents();
        ui.escapeDown = true;  // every question answered as Escape would: abort
        const int result = edit == 0 ? DeleteWaveRange(p, 61378) : edit == 1 ? InsertSilence(p) : InsertClipIntoWave(p, 1);
        ui.escapeDown = false;
        // The edit reports success although the user aborted, because it was carried through to
        // the end. The message and the comparison with the full result below belong to this.
        EXPECT_EQ(result, 1) << "edit " << edit;
        EXPECT_TRUE(ui.ShownContaining("Abbruch")) << "edit " << edit;
        EXPECT_TRUE(ui.Shown(GetResString(IdsAbortFinished))) << "edit " << edit;
        EXPECT_EQ(Read(p), want) << "edit " << edit;
        EXPECT_EQ(ContinueFlag, 1);
        EXPECT_EQ(AbortCheckOn, 0);
        // The message promises that undo can take the edit back, so the finished edit must have
        // left a step in the history.
        ASSERT_EQ(UndoLastEdit(p), 1);
        DeleteProjekt(p);
    }
}

// A page change that fails stops every run, whatever the width, and is reported; the edits
// then report failure.
TEST_F(WaveEditTest, FailingPageChangeStopsTheRunForEveryWidth)
{
    // The page functions are global pointers. The destructor puts the real ones back however the
    // test is left, including through a failed ASSERT.
    struct Restore {
        ~Restore()
        {
            SampleRunNextPage = &NextPage;
            SampleRunPrevPage = &PrevPage;
        }
    } restore;
    // The replacements below have to be plain function pointers, so their lambdas cannot capture.
    // A static is how they reach the counter.
    static int steps;
    for (int32_t bits : {8, 16, 24, 32}) {
        ProjektInfo* p = Filled("Broken.HDP", MEM_HD, 1, 100000, bits);
        ProjektInfo* q = Make("Target.RAP", MEM_RAM, 1, 100000, bits);
        ASSERT_TRUE(p && q);
        SampleInfo* from = Chans(p)[0];
        SampleInfo* to = Chans(q)[0];
        // The second page change fails.
        steps = 0;
        // The first call goes through to the real function; the second and later ones return 0,
        // which means failure. Forward and backward changes share the counter, so it has to be
        // reset before each run.
        SampleRunNextPage = [](VPointer* v) { return ++steps >= 2 ? 0 : NextPage(v); };
        SampleRunPrevPage = [](VPointer* v) { return ++steps >= 2 ? 0 : PrevPage(v); };
        // Four kinds of run: copy forward, copy backward, zero and convert. The backward one
        // copies within a single channel from 0 to 10, so source and target overlap, and its 99990
        // values end exactly at 100000.
        for (int run = 0; run < 4; ++run) {
            steps = 0;
            ui.ClearEvents();
            SampleRunResult r;
            if (run == 0)
                r = CopySampleRun(from, to, 0, 0, 100000, 61376);
            else if (run == 1)
                r = CopySampleRunBackward(from, from, 0, 10, 99990, 61374);
            else if (run == 2)
                r = ZeroSampleRun(to, 0, 100000, 0, 1);
            else
                r = ConvertSampleRun(from, to, 0, 100000, 0, 1);
            EXPECT_TRUE(r.failed) << bits << " bits, run " << run;
            EXPECT_LT(r.done, 100000) << bits << " bits, run " << run;
            EXPECT_TRUE(ui.ShownContaining("Page change failed")) << bits << " bits, run " << run;
        }
        steps = 0;
        // The same failure seen one level up: the range copy turns a failed run into a return
        // value of 0.
        EXPECT_EQ(CopySampleRange(from, to, 0, 0, 100000, 61376), 0) << bits;
        steps = 0;
        SetRange(p, 10, 20);
        EXPECT_EQ(DeleteWaveRange(p, 61378), 0) << bits;
        // The delete reports failure, yet the project is 10 frames shorter. The length change is
        // still carried out when moving the samples fails.
        EXPECT_EQ(p->pi_Length, 99990) << bits;  // the channels keep one length
        // The next turn has to build its projects with the real functions. The Restore object acts
        // only when the whole test is left.
        SampleRunNextPage = &NextPage;
        SampleRunPrevPage = &PrevPage;
        DeleteProjekt(q);
        DeleteProjekt(p);
    }
}

// Undo exchanges both channels or neither: a second channel that cannot grow leaves the first as
// it was too.
TEST_F(WaveEditTest, UndoThatCannotResizeOneChannelLeavesBoth)
{
    ProjektInfo* p = Filled("Pair.RAP", MEM_RAM, 2, 5000, 16);
    const Model m = Read(p);
    SetRange(p, 1000, 3000);
    ASSERT_EQ(DeleteWaveRange(p, 61378), 1);
    const Model cut = Read(p);
    // Static, because the replacement setter must be a plain function pointer and cannot capture
    // the channel.
    static SampleInfo* second;
    second = Chans(p)[1];
    // Only the second channel is refused, and the first still goes through the real setter. Undo
    // thus has a channel that could be resized and must end up unchanged all the same.
    ChannelSizeSetter = [](SampleInfo* s, int32_t n) { return s == second ? 0 : SetSampleSize(s, n); };
    EXPECT_EQ(UndoLastEdit(p), 0);
    EXPECT_EQ(Read(p), cut);
    EXPECT_EQ(p->pi_Length, 3000);
    // The failed undo did not use up its step: once resizing works again, the same call brings
    // back all 5000 frames.
    ChannelSizeSetter = &SetSampleSize;
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(Read(p), m);
}

TEST_F(WaveEditTest, InsertThatCannotGrowAChannelChangesNothing)
{
    ProjektInfo* p = Filled("Grow.RAP", MEM_RAM, 2, 5000, 16);
    const Model m = Read(p);
    static SampleInfo* second;
    second = Chans(p)[1];
    // As in the undo test above, the first channel can grow and the second cannot. The insert must
    // leave both at 5000 frames and add no step to the history.
    ChannelSizeSetter = [](SampleInfo* s, int32_t n) { return s == second ? 0 : SetSampleSize(s, n); };
    SetRange(p, 100, 200);
    EXPECT_EQ(InsertSilence(p), 0);
    EXPECT_EQ(Read(p), m);
    EXPECT_EQ(p->pi_Length, 5000);
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
}

// A read-only project: every edit that would change it refuses with the reason, once, and
// nothing changes.
TEST_F(WaveEditTest, ReadOnlyProjectRefusesEveryEditWithItsReason)
{
    RegisterString(IdsReadOnlyProjekt, "Die ist ein Read-Only Projekt!");
    ProjektInfo* p = Filled("Locked.RAP", MEM_RAM, 1, 1000, 16);
    ASSERT_NE(p, nullptr);
    SetRange(p, 0, 10);
    // The clip is filled while the project can still be changed. Without a clip the paste below
    // could be refused for that reason and not for the read-only flags.
    ASSERT_EQ(CopyWaveRangeToClip(p), 1);
    p->pi_ProjektFlags |= PF_READONLY | PF_READONLY2;
    const Model before = Read(p);
    SetRange(p, 100, 300);
    // Lambdas without captures convert to the function pointer type, which lets the edits with an
    // extra argument share the table with the others.
    const std::pair<const char*, int (*)(ProjektInfo*)> edits[] = {
        {"cut", CutWaveRangeToClip},
        {"delete", [](ProjektInfo* q) { return DeleteWaveRange(q, 61378); }},
        {"paste", [](ProjektInfo* q) { return InsertClipIntoWave(q, 1); }},
        {"insert silence", InsertSilence},
        {"extract", ExtractRange},
        {"silence", SilenceRange},
    };
    for (const auto& [name, edit] : edits) {
        ui.ClearEvents();
        EXPECT_EQ(edit(p), 0) << name;
        // Comparing the whole list of boxes checks both the text and that it was shown once, with
        // no other box beside it.
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Die ist ein Read-Only Projekt!"}) << name;
    }
    EXPECT_EQ(Read(p), before);
    EXPECT_EQ(p->pi_Length, 1000);
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
    // Copying reads only.
    EXPECT_EQ(CopyWaveRangeToClip(p), 1);
}

// A full disk: the undo copy of an edit cannot be written. The edit is not done (or taken
// back whole when the copy comes after the samples moved), the project is as before, and one
// box says so.
struct UndoFailureCase {
    // Becomes the last part of the test's name, so it has to be unique within the suite and free
    // of spaces.
    const char* name;
    int (*edit)(ProjektInfo*);
};

// Runs one test body for each edit that makes an undo copy. The parameter carries the edit as a
// plain function pointer.
class UndoCopyFailure : public WaveEditTest, public ::testing::WithParamInterface<UndoFailureCase> {};

TEST_P(UndoCopyFailure, EditIsNotDoneAndSaysSoOnce)
{
    RegisterString(IdsUndoCopyFailed, "Die Undo-Kopie konnte nicht angelegt werden");
    ProjektInfo* p = Filled("Full.HDP", MEM_HD, 2, 30000, 16);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(ClipOf(p, {ChannelValues(2000, 7), ChannelValues(2000, 9)}), nullptr);
    // This range suits every edit in the list: it is not empty, and its left edge leaves room for
    // the crossfade, whose 2000 clip frames cover 3000 to 5000.
    SetRange(p, 5000, 12000);
    const Model before = Read(p);
    static std::string undoPrefix;
    // The prefix matches the undo copies of this project alone. Other files, including the
    // project's own, can still be written during the edit.
    undoPrefix = folder + ".~und_Full_";
    // A result of 1 makes the file operation fail. The path may be null, and rfind with position 0
    // tests whether it begins with the prefix.
    SetFileFaultHook([](const char*, const char* path) {
        return path && std::string(path).rfind(undoPrefix, 0) == 0 ? 1 : 0;
    });
    ui.ClearEvents();
    const int result = GetParam().edit(p);
    // Taken out before the checks, which read the project again and should not run into the
    // simulated fault.
    SetFileFaultHook(nullptr);
    EXPECT_EQ(result, 0);
    // One box, in the program's words: no technical box of each failed write besides it.
    const std::vector<std::string> boxes = ui.BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("Undo-Kopie"), std::string::npos) << boxes[0];
    EXPECT_EQ(p->pi_Length, 30000);
    EXPECT_EQ(Read(p), before);
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, UndoCopyFailure,
    ::testing::Values(UndoFailureCase{"Delete", [](ProjektInfo* p) { return DeleteWaveRange(p, 61378); }},
                      UndoFailureCase{"Cut", CutWaveRangeToClip},
                      UndoFailureCase{"Paste", [](ProjektInfo* p) { return InsertClipIntoWave(p, 1); }},
                      UndoFailureCase{"InsertSilence", InsertSilence},
                      UndoFailureCase{"Extract", ExtractRange},
                      UndoFailureCase{"Silence", SilenceRange},
                      UndoFailureCase{"Overwrite", OverwriteWithClip},
                      UndoFailureCase{"Mix", MixClipIntoWave},
                      UndoFailureCase{"Crossfade",
                                      [](ProjektInfo* p) { return CrossfadeClipAtRange(p, 5000, 12000); }}),
    [](const ::testing::TestParamInfo<UndoFailureCase>& info) { return std::string(info.param.name); });

// An undo copy that cannot be written for another reason than a full disk names the reason: the
// folder it goes to is read-only (the undo copies of RAM projects go to the HD folder), or the
// program's cache folder is full (the copy of a project the program keeps there, as the noise
// sample) while the drive of the user's projects has room. A full disk keeps its own text.
TEST_F(WaveEditTest, AnUndoCopyThatCannotBeWrittenNamesItsCause)
{
    // The cases below look for the opening sentence and for the one saying that the edit was not
    // done. Only the disk-full case also expects the question in brackets; the other two expect a
    // named cause.
    RegisterString(IdsUndoCopyFailed, "Die Undo-Kopie konnte nicht angelegt werden (ist die Festplatte voll?).\nDie "
                                      "Bearbeitung wurde nicht ausgeführt, das Projekt ist unverändert.");
    const std::string cache = ProgramCacheFolder();
    const std::string internal = GetInternalProjektFolder();
    ASSERT_FALSE(internal.empty());
    // A folder of its own for the undo copies, so that making it read-only leaves the project's
    // folder writable.
    const std::string undoFolder = folder + "undo/";
    fs::create_directories(undoFolder);
    static std::string faulted; // the folder whose undo copies cannot be written
    // Makes the undo copies in one folder fail and leaves other files there alone. The prefix is
    // kept in the static because the hook itself cannot capture.
    const auto failUndoWrites = [](const std::string& where) {
        faulted = where + ".~und_";
        SetFileFaultHook([](const char*, const char* path) {
            return path && std::string(path).rfind(faulted, 0) == 0 ? 1 : 0;
        });
    };
    // In each case, arrange sets up the fault, while says and names are two parts of the box that
    // must appear. The fault is kept in a function so that it can be applied after the project has
    // been created.
    const struct {
        const char* name;
        const char* file;
        uint32_t flags;
        std::string where; // the project's folder
        std::function<void()> arrange;
        const char* says;
        std::string names;
    } cases[] = {
        {"undo folder read-only", "Song.RAP", MEM_RAM, folder,
         [&] {
             // The flag and the folder send the undo copy of this RAM project to the undo folder.
             // No fault hook is needed, since the simulated read-only mount makes the write fail.
             Settings.UndoFlags |= kUndoFlagWaveToHd;
             std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", undoFolder.c_str());
             FileSimulateReadOnlyMount(undoFolder.c_str());
         },
         "ist schreibgeschützt.", undoFolder},
        {"cache folder full", "Noise.HDP", MEM_HD, internal,
         [&] {
             // Two things are needed here: the simulated full folder gives the cause, and the hook
             // makes the writing of the copy fail.
             FileSimulateFullFolder(cache.c_str());
             failUndoWrites(internal);
         },
         "Cache-Ordner des Programms", cache + "/"},
        {"disk full", "Full.HDP", MEM_HD, folder, [&] { failUndoWrites(folder); }, "(ist die Festplatte voll?)",
         "Undo-Kopie"},
    };
    const int32_t savedFlags = Settings.UndoFlags;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjektInfo* p = Filled(c.file, c.flags, 2, 20000, 16, c.where.c_str());
        ASSERT_NE(p, nullptr);
        SetRange(p, 5000, 12000);
        const Model before = Read(p);
        // Runs only after the project is filled and read, because its files must be written
        // without faults.
        c.arrange();
        ui.ClearEvents();
        const int result = DeleteWaveRange(p, 61378);
        // Every kind of fault is cleared here whichever case was run, and the undo settings go
        // back as well. The next case starts from the same state, and the checks below read
        // without faults.
        SetFileFaultHook(nullptr);
        FileSimulateReadOnlyMount(nullptr);
        FileSimulateFullFolder(nullptr);
        Settings.UndoFlags = savedFlags;
        std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", folder.c_str());
        EXPECT_EQ(result, 0);
        const std::vector<std::string> boxes = ui.BoxTexts();
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_NE(boxes[0].find("Die Undo-Kopie konnte nicht angelegt werden"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(c.names), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("Die Bearbeitung wurde nicht ausgeführt"), std::string::npos) << boxes[0];
        EXPECT_EQ(Read(p), before);
        EXPECT_EQ(p->pi_UndoHistoryCount, 0);
        CloseProjekt(p);
    }
}

// Two undo copies of one project: within one second their names differ in the millisecond field
// only, and two within one millisecond still get two names.
TEST_F(WaveEditTest, UndoCopiesAreNamedApartByMilliseconds)
{
    ProjektInfo* p = Filled("Names.RAP", MEM_RAM, 1, 100, 16);
    // A pair that falls across the change of a second says nothing about the milliseconds, so it
    // is tried again, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ProjektInfo* a = SaveUndoRange(p, 0, 10, 0, 10, UNDO_REPLACE, 0);
        ProjektInfo* b = SaveUndoRange(p, 0, 10, 0, 10, UNDO_REPLACE, 0);
        ASSERT_TRUE(a && b);
        const std::string x = a->pi_Name, y = b->pi_Name;
        EXPECT_NE(x, y);
        ASSERT_EQ(x.size(), y.size());
        // Names_MM_DD_YY_HH_MM_SS_mmm.RAP: the seconds agree unless the clock passed a second.
        const size_t ms = x.size() - 4 - 3;
        // Compares everything in front of the three millisecond digits. For the 31 characters of
        // such a name this is 31 - 4 - 3 = 24. When that part agrees, the inequality checked above
        // must come from those digits.
        if (x.compare(0, ms, y, 0, ms) == 0) {
            EXPECT_EQ(x.substr(x.size() - 4), ".RAP");
            // One pair made within the same second is enough to pass.
            return;
        }
    }
    ADD_FAILURE() << "every pair of copies straddled a second";
}

// Objects that play the project --------------------------------------------------------------------

class WaveEditObjects : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        // Adds to the flags that the base class set and does not replace them.
        Settings.UndoFlags |= 2;
        Settings.PhysicalUndoLevels = 10;
        RegisterEditStrings();
    }
};

TEST_F(WaveEditObjects, InsertSilenceInsideAnObjectIsRefusedAtItsEdgesAllowed)
{
    PlayListEntry* o = Object(Track(0), 0, 500, 1000);  // plays [1000, 1500) of the source
    // 1200 lies strictly inside the played stretch, so the silence would split what the object
    // plays.
    SetRange(wave, 1200, 1300);
    EXPECT_EQ(InsertSilence(wave), 0);
    EXPECT_TRUE(ui.ShownContaining("von VIP Objekten genutzt"));
    // The end of the stretch is exclusive: silence inserted at 1500 comes after the last played
    // frame, and the object stays as it is.
    SetRange(wave, 1500, 1600);
    ASSERT_EQ(InsertSilence(wave), 1);
    EXPECT_EQ(o->pl_SrcStart, 1000);
    // Silence inserted right at the start goes in front of the object's audio. Its 100 frames move
    // the stretch from 1000-1500 to 1100-1600.
    SetRange(wave, 1000, 1100);
    ASSERT_EQ(InsertSilence(wave), 1);
    EXPECT_EQ(o->pl_SrcStart, 1100);
    EXPECT_EQ(o->pl_SrcEnd, 1600);
    // An empty string means that no broken rule was found.
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(WaveEditObjects, DeleteShiftsLaterObjectsAndDropsTheVipSnapshots)
{
    // Plays frames 5000 to 5500 of the source. Deleting the 2000 frames from 1000 to 3000 must
    // move that to 3000 to 3500.
    PlayListEntry* o = Object(Track(0), 0, 500, 5000);
    // Gives the virtual project an undo snapshot, so that the count of 0 after the delete proves
    // something.
    CreateUndoProjekt(vip, 545);
    ASSERT_GT(vip->pi_UndoCount, 0);
    SetRange(wave, 1000, 3000);
    EXPECT_EQ(DeleteWaveRange(wave, 61378), 0 + 1);
    EXPECT_EQ(o->pl_SrcStart, 3000);
    EXPECT_EQ(o->pl_SrcEnd, 3500);
    EXPECT_EQ(vip->pi_UndoCount, 0);
    // This range lies inside the stretch the object plays after the shift, so the delete is
    // refused.
    SetRange(wave, 3200, 3300);
    EXPECT_EQ(DeleteWaveRange(wave, 61378), 0);
    EXPECT_TRUE(ui.ShownContaining("von VIP Objekten genutzt"));
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(WaveEditObjects, PastingAClipThatObjectsPlayMovesThemOntoThePastedCopy)
{
    SetRange(wave, 0, 1000);
    ASSERT_EQ(CopyWaveRangeToClip(wave), 1);
    ProjektInfo* clip = FindClipProjekt(PK_WAVE);
    ASSERT_NE(clip, nullptr);
    PlayListEntry* o = Object(Track(1), 0, 200, 100);
    // The object is moved onto the clip by hand. The lock on the old sample is released and one on
    // the clip's sample taken, so the user counts stay right. pl_Sample and pl_Projekt must be
    // changed together.
    UnLockSample(o->pl_Sample);
    o->pl_Sample = LockSample(GetProjektSample(clip, 0));
    o->pl_Projekt = clip;
    // The answer has to be queued before the paste, which asks the question while it runs.
    ui.QueueAnswer(1);  // "Ändern"
    SetRange(wave, 50000, 50000);
    ASSERT_EQ(InsertClipIntoWave(wave, 1), 1);
    EXPECT_EQ(o->pl_Projekt, wave);
    EXPECT_EQ(o->pl_Sample, Source());
    // The object played clip frames 100 to 300. The clip now starts at 50000 in the wave, so the
    // same audio lies at 50100 to 50300.
    EXPECT_EQ(o->pl_SrcStart, 50100);
    EXPECT_EQ(o->pl_SrcEnd, 50300);
    // The lock moved with the object, so nothing uses the clip's sample any more.
    EXPECT_EQ(GetProjektSample(clip, 0)->si_Users, 0);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// Random sequences ---------------------------------------------------------------------------------

struct Format {
    // Storage and layout flags. With MEM_STEREO the two sides share one channel, so such a format
    // has a channel count of 1.
    uint32_t flags;
    int32_t bits;
    int32_t channels;
};

std::string FormatName(const ::testing::TestParamInfo<Format>& info)
{
    const Format& f = info.param;
    // Tests the stereo flag before the channel count, because an interleaved format also has one
    // channel and would otherwise be called Mono. A 24-bit interleaved project on disk becomes
    // "Hd24Interleaved". The names must differ between the formats in the list.
    return std::string(f.flags & MEM_HD ? "Hd" : "Ram") + std::to_string(f.bits) +
           (f.flags & MEM_STEREO ? "Interleaved" : f.channels == 2 ? "TwoChannels" : "Mono");
}

class WaveEditRandom : public WaveEditTest, public ::testing::WithParamInterface<Format> {};

// Cut, paste, delete, insert silence, overwrite, undo and redo in a long random sequence; after
// every step the project equals a plain array model. The history keeps five steps.
TEST_P(WaveEditRandom, MatchesArrayModel)
{
    const Format f = GetParam();
    constexpr int32_t kLevels = 5;
    Settings.PhysicalUndoLevels = kLevels;
    // The seed depends on the format alone, so a failing sequence comes back the same on the next
    // run, while different formats get different seeds.
    std::mt19937 rng(uint32_t(f.bits * 131 + f.channels * 7 + int(f.flags)));
    ProjektInfo* p = Filled("Rand.HDP", f.flags, f.channels, 40000, f.bits);
    ASSERT_NE(p, nullptr);
    const int32_t w = Width(p);
    Model model = Read(p);
    Model clip;
    // The undo stack holds whole states with the current one on top. It starts with the initial
    // state, so the number of possible undo steps is its size minus one.
    std::vector<Model> undo{model}, redo;
    auto frames = [&] { return int32_t(model[0].size()) / w; };
    // Returns a number from 0 to n - 1, or 0 when n is not positive, which also avoids a division
    // by zero.
    auto pick = [&](int32_t n) { return n > 0 ? int32_t(rng() % uint32_t(n)) : 0; };
    auto edited = [&](const Model& next) {
        model = next;
        undo.push_back(model);
        // Five steps plus the current state make six entries. The oldest is dropped beyond that,
        // as the project's own history does with a limit of five.
        if (undo.size() > size_t(kLevels) + 1)
            undo.erase(undo.begin());
        // A new edit ends the chance to redo what was undone before it.
        redo.clear();
    };

    for (int step = 0; step < 120; ++step) {
        // When an operation's condition is not met, such as a paste before the first cut, the step
        // changes nothing and just the comparisons at the end run.
        const int op = pick(7);
        const int32_t L = frames();
        // l may equal L, the position behind the last frame. r is then L too, so cut and delete
        // are skipped, while paste and silence append. Otherwise the range has between 1 and 9000
        // frames.
        const int32_t l = pick(L + 1);
        const int32_t r = std::min(L, l + 1 + pick(9000));
        std::string what;
        if (op == 0 && l < r) {  // cut
            what = "cut";
            SetRange(p, l, r);
            ASSERT_EQ(CutWaveRangeToClip(p), 1) << step;
            // The clip is taken from the model before the frames are erased from it.
            clip = Slice(model, l, r, w);
            Model next = model;
            Erase(next, l, r, w);
            edited(next);
        } else if (op == 1 && !clip.empty()) {  // paste
            what = "paste";
            SetRange(p, l, l);
            ASSERT_EQ(InsertClipIntoWave(p, 1), 1) << step;
            Model next = model;
            Insert(next, l, clip, w);
            edited(next);
        } else if (op == 2 && l < r) {  // delete
            what = "delete";
            SetRange(p, l, r);
            ASSERT_EQ(DeleteWaveRange(p, 61378), 1) << step;
            Model next = model;
            Erase(next, l, r, w);
            edited(next);
        } else if (op == 3) {  // insert silence
            what = "silence";
            const int32_t n = 1 + pick(5000);
            // The right edge may lie beyond the end of the project. The inserted length is still
            // the full n.
            SetRange(p, l, l + n);
            ASSERT_EQ(InsertSilence(p), 1) << step;
            Model next = model;
            Insert(next, l, Model{ChannelValues(size_t(n) * size_t(w), 0)}, w);
            edited(next);
        } else if (op == 4 && !clip.empty() && l < L) {  // overwrite
            what = "overwrite";
            SetRange(p, l, l);
            ASSERT_EQ(OverwriteWithClip(p), 1) << step;
            Model next = model;
            // Stops at the end of the project: with L = 10000, l = 9500 and a clip of 2000 frames,
            // 500 are written. The clip was cut from this project, so it has the same channels and
            // width.
            const int32_t n = std::min(int32_t(clip[0].size()) / w, L - l);
            for (size_t c = 0; c < next.size(); ++c)
                std::copy(clip[c].begin(), clip[c].begin() + n * w, next[c].begin() + l * w);
            edited(next);
        } else if (op == 5) {
            what = "undo";
            // Only the current state is left, so the project must have nothing to undo either.
            if (undo.size() <= 1) {
                EXPECT_EQ(UndoLastEdit(p), 0);
            } else {
                ASSERT_EQ(UndoLastEdit(p), 1) << step;
                // The state being left goes to the redo stack first. After the pop, the new top is
                // the state the undo has to restore.
                redo.push_back(model);
                undo.pop_back();
                model = undo.back();
            }
        } else if (op == 6) {
            what = "redo";
            if (redo.empty()) {
                EXPECT_EQ(RedoLastEdit(p), 0);
            } else {
                ASSERT_EQ(RedoLastEdit(p), 1) << step;
                // The opposite of undo: the state moves from the redo stack back to the undo stack
                // and becomes the current one.
                model = redo.back();
                redo.pop_back();
                undo.push_back(model);
            }
        }
        // ASSERT ends the test at the first difference, since later steps would build on states
        // that no longer match.
        ASSERT_EQ(p->pi_Length, frames()) << "step " << step << " " << what;
        ASSERT_EQ(Read(p), model) << "step " << step << " " << what;
        // The clip exists from the first cut on. Only another cut may change it, so pastes, undos
        // and redos must leave its contents alone.
        if (!clip.empty()) {
            ProjektInfo* c = FindClipProjekt(PK_WAVE);
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(Read(c), clip) << "step " << step << " " << what;
        }
    }
}

// Each bit width appears both in RAM and on disk. The interleaved formats are added on top,
// because their two values a frame test the conversion between frames and values.
INSTANTIATE_TEST_SUITE_P(Formats, WaveEditRandom,
                         ::testing::Values(Format{MEM_RAM, 8, 1}, Format{MEM_HD, 8, 2},
                                           Format{MEM_RAM, 16, 2}, Format{MEM_HD, 16, 1},
                                           Format{MEM_RAM, 24, 2}, Format{MEM_HD, 24, 1},
                                           Format{MEM_RAM, 32, 1}, Format{MEM_HD, 32, 2},
                                           Format{MEM_RAM | MEM_STEREO, 16, 1},
                                           Format{MEM_HD | MEM_STEREO, 24, 1},
                                           Format{MEM_HD | MEM_STEREO, 8, 1}),
                         FormatName);

} // namespace
