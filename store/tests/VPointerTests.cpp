/*
 * Exercises sample pointers, which read and write a record value by value or in blocks while the
 * page under them changes. A typical test makes a record in RAM or on disk, walks a write pointer
 * over it, frees that pointer, reads the record back and compares the result with values worked
 * out in the test. The page limit is set to two, so longer disk records exercise eviction and
 * write-back as well. The later tests cover what hangs on a page change: the level-1 peaks, the
 * question asked when Escape is held, and the progress display. Settings, the noise table and the
 * abort flags are globals that outlive a test, so set-up or the test itself puts them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "store/testing/StoreFixture.h"
#include "store/Dither.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

// Where a record's values are kept; Make turns this into MEM_RAM or MEM_HD, and Name into the text
// of a failure trace.
enum class Storage { Ram, Hd };

const char* Name(Storage s) { return s == Storage::Ram ? "RAM" : "HD"; }

// Shared ground for the pointer tests: it makes records, fills them, reads them back and counts
// page users. Records made through Make belong to the fixture and are deleted in TearDown, so a
// test must not delete them itself, but it must free its own pointers.
class VPointerTest : public StoreFixture {
protected:
    // Held in the order of creation, which TearDown relies on to delete them backwards.
    std::vector<SampleInfo*> samples;
    // Gives each record of a test its own file name, so that two disk records never share a file.
    int fileCounter = 0;

    // The base set-up comes first because SysBase is used straight after it. The rest resets
    // globals that an earlier test in the same process may have left changed.
    void SetUp() override
    {
        StoreFixture::SetUp();
        SysBase->sb_MaxPages = 2; // few pages: walks evict and write back all the time
        // Some tests end with a table full of noise such as -255, which would shift the dithered
        // stores of whichever test runs next.
        std::fill(std::begin(DitherTable), std::end(DitherTable), 0.0f);
        // A confirmed abort leaves one of these flags at 0, and a walk that tests the flag would
        // then stop before its first value.
        ContinueFlag = ContinueFlag2 = 1;
        AbortCheckOn = AbortWarningKind = AbortWarningOff = AbortUseFlag2 = AbortQuestionOpen = 0;
        // The two button texts, then one distinct text per warning number, so that a test can tell
        // from the question shown which number was chosen.
        RegisterString(IdsWeiter, "Weiter");
        RegisterString(IdsAbbruch, "Abbruch");
        RegisterString(305, "Warnung 305");
        RegisterString(306, "Warnung 306");
        RegisterString(307, "Warnung 307");
        RegisterString(308, "Warnung 308");
        RegisterString(309, "Warnung 309");
        RegisterString(318, "Warnung 318");
        RegisterString(339, "Warnung 339");
        RegisterString(343, "Warnung 343");
        RegisterString(344, "Warnung 344");
        RegisterString(345, "Warnung 345");
        RegisterString(346, "Warnung 346");
        RegisterString(61303, "Kopiere");
    }

    void TearDown() override
    {
        // Backwards, so that a level-1 record, made after the channel that points to it, is
        // deleted before that channel.
        for (auto it = samples.rbegin(); it != samples.rend(); ++it)
            DeleteSample(nullptr, *it);
        AbortCheckOn = 0;
        if (SysBase)
            SysBase->sb_PlayState = 0;
        // Last, because the records above have to be deleted while the base fixture's store still
        // stands.
        StoreFixture::TearDown();
    }

    // A record of `length` values (frames for stereo) of `bits` bits.
    SampleInfo* Make(Storage storage, int32_t bits, int32_t length, uint32_t layout = 0)
    {
        // For stereo the request counts frames while si_Length counts single values: 128 stereo
        // frames give a record with si_Length 256.
        NewProjektInfo request{};
        request.np_Length = length;
        request.np_Bits = bits;
        request.np_Flags = (storage == Storage::Ram ? MEM_RAM : MEM_HD) | layout;
        request.np_Count = 1;
        request.np_SampleRate = 44100;
        std::string path = (dir / ("ch" + std::to_string(fileCounter++) + ".S0")).string();
        SampleInfo* s = CreateSample(&request, path.c_str(), 1);
        // A failed creation is handed on as null and not remembered, so TearDown meets real
        // records only.
        if (s)
            samples.push_back(s);
        return s;
    }

    // A channel with a level-1 overview record of length / 128 values.
    SampleInfo* MakeWithOverview(Storage storage, int32_t bits, int32_t frames, uint32_t layout = 0)
    {
        SampleInfo* s = Make(storage, bits, frames, layout);
        if (!s)
            return nullptr;
        // Whole groups only. A mono record of 33768 values gets 33768 / 128 = 263 overview values,
        // and its last 104 values have no peak of their own. For stereo the count is halved again,
        // because Make wants frames: 256 values give 2 peaks, which is 1 frame.
        int32_t subValues = s->si_Length / kOverviewRatio;
        SampleInfo* level1 = Make(storage, bits, (layout & MEM_STEREO) ? subValues / 2 : subValues, layout);
        if (!level1)
            return nullptr;
        // Links the peaks to their channel. If the second record could not be made, the first one
        // is still in the list and TearDown deletes it.
        level1->si_SubLevel = 1;
        s->si_SubSample = level1;
        return s;
    }

    // Writes value(i) to each position from the front and frees the pointer, so that a later read
    // finds the data in the record. A failed ASSERT leaves this function only; the calling test
    // carries on.
    void Fill(SampleInfo* s, const std::function<float(int32_t)>& value)
    {
        VPointer* p = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < s->si_Length; ++i)
            PutNextSample(p, value(i));
        FreeVPointer(p, VP_HERE);
    }

    // Reads the record with a fresh pointer of its own. If no pointer can be made the result is
    // empty, which is why several callers check the size before they index into it.
    std::vector<float> ReadAll(SampleInfo* s)
    {
        std::vector<float> out;
        VPointer* p = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
        if (!p)
            return out;
        for (int32_t i = 0; i < s->si_Length; ++i)
            out.push_back(GetNextSample(p));
        FreeVPointer(p, VP_HERE);
        return out;
    }

    // Sums the users of the pages in the cache list. It comes to 0 once each pointer has given its
    // page back, so a pointer that was not freed shows up here.
    int PageUsers()
    {
        int users = 0;
        for (Node* n = FirstNode(&SysBase->sb_Pages); n; n = NextNode(n))
            users += FromNode<PageEntry>(n)->pe_Users;
        return users;
    }
};

// A value pattern that fits every sample width and differs from page to page.
float Pattern(int32_t i, int32_t bits)
{
    // The remainder runs from 0 to 250, so v lies between -125 and 125 and fits a signed byte. The
    // i / 1000 term shifts the sequence every thousand values: i = 1000 gives 7001 % 251 - 125 =
    // 99.
    int32_t v = (i * 7 + i / 1000) % 251 - 125;
    // The wide formats get fractions below 1 in magnitude. Dividing by 128 is exact in a float, so
    // the pattern itself adds no rounding error.
    return bits == 32 || bits == 24 ? v / 128.0f : static_cast<float>(v);
}

// Pins down which start positions are taken: a position equal to the length or one beyond it is
// moved back to the last value, while anything further out, or negative, gives null and a message.
TEST_F(VPointerTest, CreationPositionsAndTheirErrors)
{
    // A block holds 16384 values of 16 bits, so 40000 values need three blocks, the last one
    // partly filled.
    SampleInfo* s = Make(Storage::Ram, 16, 40000);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->si_Blocks, 3);

    for (int32_t position : {40000, 40001}) {
        VPointer* p = CreateShortPointer(s, position, VP_READ, VP_HERE, 7);
        ASSERT_NE(p, nullptr) << position;
        EXPECT_EQ(GetPointerPosition(p), 39999);
        EXPECT_EQ(p->vp_Tag, 7);
        EXPECT_EQ(s->si_VPointerCount, 1);
        FreeVPointer(p, VP_HERE);
        EXPECT_EQ(s->si_VPointerCount, 0);
    }
    EXPECT_TRUE(ui.Events().empty());

    // In an empty record position 0 equals the length too, but there is no last value to fall back
    // to, so even that is refused.
    SampleInfo* empty = Make(Storage::Ram, 16, 0);
    ASSERT_NE(empty, nullptr);
    struct Bad {
        SampleInfo* sample;
        int32_t position;
        const char* text;
    } bad[] = {
        {s, 40002, "AdressError in CreateVPointer 40002"},
        {s, -1, "AdressError in CreateVPointer -1"},
        {empty, 0, "AdressError in CreateVPointer 0"},
    };
    for (const Bad& b : bad) {
        // Without this, a message left by the case before could satisfy the check.
        ui.ClearEvents();
        EXPECT_EQ(CreateShortPointer(b.sample, b.position, VP_READ, VP_HERE, 0), nullptr);
        EXPECT_TRUE(ui.ShownContaining(b.text)) << b.text;
    }
    // A refused creation must not leave the record counted as in use.
    EXPECT_EQ(s->si_VPointerCount, 0);

    // Each typed creator accepts its own width only, and its message names the pointer kind asked
    // for, not the width of the record.
    ui.ClearEvents();
    EXPECT_EQ(CreateBytePointer(s, 0, VP_READ, VP_HERE, 0), nullptr);
    EXPECT_TRUE(ui.ShownContaining("Cannot allocate BytePointer for other sample"));
    EXPECT_EQ(CreateFloatPointer(s, 0, VP_READ, VP_HERE, 0), nullptr);
    EXPECT_TRUE(ui.ShownContaining("Cannot allocate FloatPointer for other sample"));
    SampleInfo* bytes = Make(Storage::Ram, 8, 10);
    EXPECT_EQ(CreateShortPointer(bytes, 0, VP_READ, VP_HERE, 0), nullptr);
    EXPECT_TRUE(ui.ShownContaining("Cannot allocate ShortPointer for other sample"));
}

// Every width, in RAM and through the page cache (two pages for three or more
// blocks, so pages are evicted and written back during the walks).
// A scoped pointer gives its page back on every way out of its scope, and a written page is
// in the record when the scope has ended; a moved owner frees once.
TEST_F(VPointerTest, AScopedPointerIsFreedOnEveryWayOut)
{
    // Three full pages of 16-bit values and ten more, so a complete write goes through three page
    // changes with only two pages in the cache.
    SampleInfo* s = Make(Storage::Hd, 16, 3 * kPageSize / 2 + 10);
    ASSERT_NE(s, nullptr);
    // Writes up to index stop and returns false there, or writes the whole record for -1, an index
    // the loop never meets. The pointer is local, so both returns free it by leaving the scope.
    auto writeUntil = [&](int32_t stop) {
        ScopedVPointer p(CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0));
        if (!p)
            return false;
        for (int32_t i = 0; i < s->si_Length; ++i) {
            if (i == stop)
                return false; // an early return, as an abort takes it
            PutNextSample(p, Pattern(i, 16));
        }
        return true;
    };
    // Stops three values into the second page: a page change has already happened, and the page
    // held at the return is not the first one.
    EXPECT_FALSE(writeUntil(kPageSize / 2 + 3));
    EXPECT_EQ(PageUsers(), 0);
    EXPECT_TRUE(writeUntil(-1));
    EXPECT_EQ(PageUsers(), 0);
    const std::vector<float> back = ReadAll(s);
    ASSERT_EQ(back.size(), size_t(s->si_Length));
    for (int32_t i = 0; i < s->si_Length; ++i)
        ASSERT_EQ(back[size_t(i)], Pattern(i, 16)) << i;
    {
        ScopedVPointer first(CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0));
        ScopedVPointer second(std::move(first));
        // The moved-from owner is empty, so at the end of the scope only the second one has a
        // pointer to free.
        EXPECT_EQ(first.get(), nullptr);
        // The move must hand the page over, not give it back.
        EXPECT_GT(PageUsers(), 0);
        // The new pointer is made before Reset runs, so for a moment the old and the new one both
        // exist.
        second.Reset(CreateSamplePointer(s, s->si_Length - 1, VP_READ, VP_HERE, 0));
        EXPECT_EQ(GetPointerPosition(second), s->si_Length - 1);
    }
    EXPECT_EQ(PageUsers(), 0);
    EXPECT_TRUE(ui.Events().empty());
}

// Walks each width over three full pages and a short fourth one, first forward, then backward from
// the last value, and expects the same values both ways. With two cached pages the backward walk
// on disk has to fetch earlier blocks again.
TEST_F(VPointerTest, WalksForwardAndBackOverEveryBlock)
{
    for (Storage storage : {Storage::Ram, Storage::Hd}) {
        for (int32_t bits : {8, 16, 24, 32}) {
            SCOPED_TRACE(std::string(Name(storage)) + " " + std::to_string(bits) + " bits");
            const int32_t length = 3 * kPageSize / BytesPerSample(bits) + 333;
            SampleInfo* s = Make(storage, bits, length);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->si_Blocks, 4);
            Fill(s, [&](int32_t i) { return Pattern(i, bits); });

            // 24-bit channel files hold packed integers: one step of 2^-23 either way.
            const float tolerance = bits == 24 && storage == Storage::Hd ? 1.5e-7f : 0.0f;
            std::vector<float> forward = ReadAll(s);
            ASSERT_EQ(forward.size(), size_t(length));
            for (int32_t i = 0; i < length; ++i)
                ASSERT_NEAR(forward[i], Pattern(i, bits), tolerance) << i;

            // A backward read returns the value under the pointer and then steps back, so the walk
            // starts on the last value, not behind it.
            VPointer* p = CreateSamplePointer(s, length - 1, VP_READ, VP_HERE, 0);
            ASSERT_NE(p, nullptr);
            for (int32_t i = length - 1; i >= 0; --i)
                ASSERT_NEAR(GetPrevSample(p), Pattern(i, bits), tolerance) << i;
            EXPECT_EQ(GetPointerPosition(p), 0);
            EXPECT_EQ(p->vp_Overruns, 1); // the last step tried to leave the first block
            FreeVPointer(p, VP_HERE);
            EXPECT_EQ(PageUsers(), 0);
            EXPECT_TRUE(ui.Events().empty());
        }
    }
}

// The backward store also writes first and steps afterwards. The record ends ten values into a
// third page, so the walk starts in a short block and crosses two page ends towards the front.
TEST_F(VPointerTest, BackwardWritesLandWhereForwardReadsFindThem)
{
    SampleInfo* s = Make(Storage::Hd, 16, 2 * 16384 + 10);
    ASSERT_NE(s, nullptr);
    VPointer* p = CreateShortPointer(s, s->si_Length - 1, VP_WRITE, VP_HERE, 0);
    for (int32_t i = s->si_Length - 1; i >= 0; --i)
        PutPrevSample(p, static_cast<float>(i % 30000));
    FreeVPointer(p, VP_HERE);
    std::vector<float> values = ReadAll(s);
    for (int32_t i = 0; i < s->si_Length; ++i)
        ASSERT_EQ(values[i], static_cast<float>(i % 30000)) << i;
}

// Two hundred steps beyond an end pass without a word; the next one brings a report. Meanwhile the
// pointer stays on the end value and keeps returning it.
TEST_F(VPointerTest, ReadingPastEitherEndRepeatsTheEndSampleAndCountsOverruns)
{
    // The last value is 19999 % 1000 = 999, which is what each read past the end must repeat.
    SampleInfo* s = Make(Storage::Ram, 16, 20000);
    Fill(s, [](int32_t i) { return static_cast<float>(i % 1000); });

    // The report depends on the mode: with both bits set the write wording is used, and with
    // neither the mode itself is reported. Reading the values works in each of these modes.
    struct Case {
        uint32_t mode;
        int reads;
        const char* report; // null: none
    } cases[] = {
        {VP_READ, 200, nullptr},
        {VP_READ, 201, "ReadErrors in NextPage"},
        {VP_WRITE | VP_READ, 201, "WriteErrors in NextPage"},
        {0, 201, "Bad Mode in NextPage"},
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        VPointer* p = CreateShortPointer(s, 19999, c.mode, VP_HERE, 0);
        for (int i = 0; i < c.reads; ++i)
            ASSERT_EQ(GetNextSample(p), 999.0f);
        EXPECT_EQ(GetPointerPosition(p), 19999);
        FreeVPointer(p, VP_HERE);
        if (c.report)
            EXPECT_TRUE(ui.ShownContaining(c.report)) << c.report;
        else
            EXPECT_TRUE(ui.Events().empty());
    }

    // The same limit holds in front of the record, where the value at position 0 is repeated.
    ui.ClearEvents();
    VPointer* p = CreateShortPointer(s, 0, VP_READ, VP_HERE, 0);
    for (int i = 0; i < 201; ++i)
        ASSERT_EQ(GetPrevSample(p), 0.0f);
    FreeVPointer(p, VP_HERE);
    EXPECT_TRUE(ui.ShownContaining("ReadErrors in NextPage"));
}

// Stores round to the nearest integer (halves to the even one, like every other
// float-to-integer conversion of the store) and clip to the element's range.
TEST_F(VPointerTest, StoresRoundAndClipToTheValueRange)
{
    // The halves show the rounding to even: 2.5 becomes 2, 3.5 becomes 4 and -127.5 becomes -128.
    // 32767.9 would round to 32768 and is held at 32767, NaN is stored as 0, and 32-bit records
    // take the value unrounded and unclipped.
    struct Case {
        int32_t bits;
        float value;
        float stored;
    } cases[] = {
        {16, 40000.0f, 32767.0f},     {16, -40000.0f, -32768.0f}, {16, 32767.9f, 32767.0f},
        {16, -1.9f, -2.0f},           {16, 1.9f, 2.0f},           {16, 1.4f, 1.0f},
        {16, -1.4f, -1.0f},           {16, 2.5f, 2.0f},           {16, -0.5f, 0.0f},
        {16, 3.5f, 4.0f},             {16, -32768.4f, -32768.0f}, {8, -200.0f, -128.0f},
        {8, 200.0f, 127.0f},          {8, -127.5f, -128.0f},      {8, 126.6f, 127.0f},
        {8, 126.4f, 126.0f},          {16, 3e38f, 32767.0f},
        {16, std::numeric_limits<float>::quiet_NaN(), 0.0f},      {32, 1.5f, 1.5f},
        {32, -40000.0f, -40000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.value));
        SampleInfo* s = Make(Storage::Ram, c.bits, 4);
        VPointer* p = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
        // The first store fills position 0 and moves on; the poke then fills position 1 and stays,
        // so one pass checks both forms.
        PutNextSample(p, c.value);
        PokeSample(p, c.value);
        EXPECT_EQ(GetPointerPosition(p), 1); // poke does not move
        FreeVPointer(p, VP_HERE);
        std::vector<float> values = ReadAll(s);
        EXPECT_EQ(values[0], c.stored);
        EXPECT_EQ(values[1], c.stored);
    }
    // A null pointer is ignored by the forward forms.
    PutNextSample(nullptr, 1.0f);
    PokeSample(nullptr, 1.0f);
    PokeSampleDithered(nullptr, 1.0f);
    PutNextSampleDithered(nullptr, 1.0f);
    EXPECT_EQ(GetNextSample(nullptr), 0.0f);
}

TEST_F(VPointerTest, DitheredStoresAddTheNoiseAndShift)
{
    // The noise counts in 1/256 of a step. With noise 128, 100.5 gives 25728 + 128 = 25856, which
    // shifted down by eight bits is 101; 100.4 gives 25830 and so 100. The shift rounds downwards,
    // so -100.6 gives -25625 and ends at -101, and noise -1 alone turns 0 into -1.
    struct Case {
        float noise;
        float value;
        float stored;
    } cases[] = {
        {128.0f, 0.0f, 0.0f},      {-1.0f, 0.0f, -1.0f},       {128.0f, 100.5f, 101.0f},
        {128.0f, 100.4f, 100.0f},  {128.0f, -100.6f, -101.0f}, {0.0f, -0.5f, -1.0f},
        {255.0f, 32767.0f, 32767.0f}, {128.0f, 40000.0f, 32767.0f}, {128.0f, -40000.0f, -32768.0f},
    };
    SampleInfo* s = Make(Storage::Ram, 16, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.noise) + " / " + std::to_string(c.value));
        // The same noise in each entry makes the result independent of which entry a store picks.
        std::fill(std::begin(DitherTable), std::end(DitherTable), c.noise);
        VPointer* p = CreateShortPointer(s, 0, VP_WRITE, VP_HERE, 0);
        // The poke stays on position 0, the two forward stores fill 0 and 1, and the backward
        // store fills 2, so the three values of the record are all written.
        PokeSampleDithered(p, c.value);
        PutNextSampleDithered(p, c.value);
        PutNextSampleDithered(p, c.value);
        PutPrevSampleDithered(p, c.value);
        FreeVPointer(p, VP_HERE);
        EXPECT_EQ(ReadAll(s), std::vector<float>(3, c.stored));
    }
    // Bytes and floats are stored as by the undithered forms.
    std::fill(std::begin(DitherTable), std::end(DitherTable), -255.0f);
    // With noise -255 a dithered 5.0 would come out as (1280 - 255) / 256, cut to 4; reading back
    // 5 proves that the noise was not used for these widths.
    for (int32_t bits : {8, 32}) {
        SampleInfo* t = Make(Storage::Ram, bits, 1);
        VPointer* p = CreateSamplePointer(t, 0, VP_WRITE, VP_HERE, 0);
        PokeSampleDithered(p, 5.0f);
        FreeVPointer(p, VP_HERE);
        EXPECT_EQ(ReadAll(t)[0], 5.0f) << bits;
    }
}

// Asked for at start-up, the noise table is filled once, by the first user that adds noise;
// readers and conversions without dither leave it as it is.
TEST_F(VPointerTest, TheDitherTableAskedForAtStartIsFilledWhenNoiseIsFirstAdded)
{
    // Settings is global, so the two values changed here are kept and put back at the end.
    const int32_t savedFlags = Settings.DitherFlags;
    const float savedBits = Settings.DitherBits;
    Settings.DitherFlags = DITHER_TRIANGULAR;
    Settings.DitherBits = 0.0f;
    // Each case first marks the table with -1 throughout, so a table that is still -1 everywhere
    // has not been filled.
    auto untouched = [] {
        return std::all_of(std::begin(DitherTable), std::end(DitherTable), [](float v) { return v == -1.0f; });
    };
    // Written before the table is reset: writers take it.
    SampleInfo* recorded = Make(Storage::Hd, 16, 3 * kPageSize);
    Fill(recorded, [](int32_t i) { return static_cast<float>(i % 200); });
    // Each row is one way to use the store, with the expected answer to whether it causes the
    // table to be filled.
    struct Case {
        const char* user;
        std::function<void()> use;
        bool fills;
    } cases[] = {
        {"a reader over every page", [&] { ReadAll(recorded); }, false},
        {"an undithered 16-bit conversion", [] {
             // Switched off for this one conversion and back on at once, because the later rows
             // need dithering to be on.
             Settings.DitherFlags = DITHER_NONE;
             int16_t out[4];
             const float in[4] = {0.1f, 0.2f, 0.3f, 0.4f};
             FloatToPcm16(out, in, 4);
             Settings.DitherFlags = DITHER_TRIANGULAR;
         }, false},
        {"a 24-bit conversion that does not dither", [] {
             uint8_t out[12];
             const float in[4] = {0.1f, 0.2f, 0.3f, 0.4f};
             FloatToPcm24(out, in, 4, false);
         }, false},
        {"a writer", [&] {
             SampleInfo* s = Make(Storage::Ram, 16, 8);
             VPointer* p = CreateShortPointer(s, 0, VP_WRITE, VP_HERE, 0);
             PutNextSampleDithered(p, 3.0f);
             FreeVPointer(p, VP_HERE);
         }, true},
        {"a dithered 16-bit conversion", [] {
             int16_t out[4];
             const float in[4] = {0.1f, 0.2f, 0.3f, 0.4f};
             FloatToPcm16(out, in, 4);
         }, true},
        {"the table asked for by name", [] { GetDitherTable(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // The order matters: mark the table, ask for it, then use it. Asking must leave the marks
        // alone, otherwise the rows that expect an untouched table would fail.
        std::fill(std::begin(DitherTable), std::end(DitherTable), -1.0f);
        BuildDitherTableWhenFirstUsed();
        c.use();
        EXPECT_EQ(untouched(), !c.fills);
        // Once filled, it stays as it is for the next user.
        if (c.fills) {
            // A copy of the first filling. A second filling with other random values would show up
            // in the exact comparison below.
            const std::vector<float> filled(std::begin(DitherTable), std::end(DitherTable));
            // A mean of 128 is half of a 256-part step, so cutting the sum down rounds correctly
            // on average. The sum starts from 0.0 to be added up in double; an integer start would
            // drop the fractions of each entry.
            EXPECT_NEAR(std::accumulate(filled.begin(), filled.end(), 0.0) / DitherTableSize, 128.0, 0.01);
            GetDitherTable();
            EXPECT_TRUE(std::equal(filled.begin(), filled.end(), std::begin(DitherTable)));
        }
    }
    // Two threads that need it first at the same moment fill it once, both seeing it whole.
    std::fill(std::begin(DitherTable), std::end(DitherTable), -1.0f);
    BuildDitherTableWhenFirstUsed();
    // Each thread writes its own element, and both are read only after the joins, so the test
    // itself needs no lock.
    double sums[2] = {};
    std::thread first([&] { sums[0] = std::accumulate(GetDitherTable(), GetDitherTable() + DitherTableSize, 0.0); });
    std::thread second([&] { sums[1] = std::accumulate(GetDitherTable(), GetDitherTable() + DitherTableSize, 0.0); });
    first.join();
    second.join();
    // A thread that saw a half-filled table, or a second filling while it was adding, would arrive
    // at a different sum.
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_NEAR(sums[0] / DitherTableSize, 128.0, 0.01);
    Settings.DitherFlags = savedFlags;
    Settings.DitherBits = savedBits;
    std::fill(std::begin(DitherTable), std::end(DitherTable), 0.0f);
}

// A block at a time reads what one value at a time reads, over page ends and up to the record's
// end, and leaves the pointer where the single steps leave it (the end's overrun counted).
TEST_F(VPointerTest, BlockReadsEqualSingleReadsOverPagesAndToTheEnd)
{
    // Two pointers start at the same place in the same record, one stepping singly and one in
    // blocks. Values, final position and overrun count must all agree.
    for (Storage storage : {Storage::Ram, Storage::Hd}) {
        for (int32_t bits : {8, 16, 32}) {
            SCOPED_TRACE(std::string(Name(storage)) + " " + std::to_string(bits) + " bits");
            const int32_t length = 3 * kPageSize / BytesPerSample(bits) + 333;
            SampleInfo* s = Make(storage, bits, length);
            ASSERT_NE(s, nullptr);
            Fill(s, [&](int32_t i) { return Pattern(i, bits); });
            // The third start lies in the third page and leads over its end into the short last
            // one: for 16 bits, 49485 - 16384 - 5 = 33096, where the third page runs from 32768 to
            // 49151.
            for (const int32_t from : {0, 17, length - kPageSize / BytesPerSample(bits) - 5}) {
                const int64_t count = length - from;
                ScopedVPointer one(CreateSamplePointer(s, from, VP_READ, VP_HERE, 0));
                ScopedVPointer block(CreateSamplePointer(s, from, VP_READ, VP_HERE, 0));
                std::vector<float> single, blocks(size_t(count) + 2);
                // Two reads more than the record has left, so both ways of reading also have to
                // repeat the last value.
                for (int64_t i = 0; i < count + 2; ++i)
                    single.push_back(GetNextSample(one));
                // In uneven pieces, the last two past the end.
                for (int64_t at = 0; at < count + 2;) {
                    // Pieces of 1000 to 1006 values, beginning with 1000, 1006 and 1004, so page
                    // ends fall at different places within a piece. The minimum keeps the last
                    // piece inside the buffer.
                    const int64_t n = std::min<int64_t>(count + 2 - at, 1000 + at % 7);
                    GetNextSamples(block, blocks.data() + at, n);
                    at += n;
                }
                EXPECT_EQ(blocks, single) << from;
                EXPECT_EQ(GetPointerPosition(block), GetPointerPosition(one));
                EXPECT_EQ(block->vp_Overruns, one->vp_Overruns);
            }
        }
    }
}

// The 16-bit dithered store: the value in 1/256 steps plus the noise, made an integer (towards
// zero), shifted down by eight bits and clamped; NaN stores 0.
float Dithered(float value, float noise)
{
    // Taken out first, because a NaN would pass through trunc, floor and clamp unchanged.
    if (std::isnan(value))
        return 0.0f;
    // In double, so that adding the noise does not lose low bits of large values. Infinities stay
    // infinite here and are brought into range by the clamp.
    const double t = std::trunc(double(value) * 256.0 + noise);
    // floor stands in for the arithmetic shift: a sum of -1 has to become -1, where a plain
    // integer division would give 0.
    return float(std::clamp(std::floor(t / 256.0), -32768.0, 32767.0));
}

// A block of dithered 16-bit stores adds each value's own noise entry of the page's stretch,
// shifts and clamps (as the single store does), over page ends; other widths store undithered.
TEST_F(VPointerTest, BlockDitheredStoresUseEachValuesNoiseAndCrossPages)
{
    for (Storage storage : {Storage::Ram, Storage::Hd}) {
        SCOPED_TRACE(Name(storage));
        const int32_t length = 2 * kPageSize / 2 + 100;
        SampleInfo* s = Make(storage, 16, length);
        ASSERT_NE(s, nullptr);
        // Whole parts run from -35000 to 35000 and so pass both ends of the 16-bit range; the
        // added tenths give the noise something to round. Index 0 gives -35000, which is stored as
        // -32768.
        auto value = [](int64_t i) { return float((i * 131) % 70001 - 35000) + float(i % 10) / 10.0f; };
        // Within one page, from its middle: the noise of each element is the stretch's entry for it.
        for (size_t j = 0; j < std::size(DitherTable); ++j)
            DitherTable[j] = float((j * 37) % 256);
        // Positions 1001 to 6000 all lie in the first page, so a single stretch of noise covers
        // them.
        const int32_t from = 1001, n = 5000;
        std::vector<float> in(n);
        for (int32_t i = 0; i < n; ++i)
            in[size_t(i)] = value(i);
        // Values no sample holds: NaN stores 0, the rest clamp.
        const float inf = std::numeric_limits<float>::infinity();
        for (const auto& [at, v] : {std::pair{40, std::numeric_limits<float>::quiet_NaN()}, std::pair{41, inf},
                                    std::pair{42, -inf}, std::pair{43, 3e9f}, std::pair{44, -3e9f}})
            in[size_t(at)] = v;
        {
            ScopedVPointer p(CreateShortPointer(s, from, VP_WRITE, VP_HERE, 0));
            ASSERT_NE(p->vp_Dither, nullptr);
            // Copied now, because the pointer is freed before the expected values are worked out.
            const float* noise = p->vp_Dither;
            // The byte distance from the start of the block, halved for 16-bit values, is the
            // index of the first noise entry used: 1001 here.
            const ptrdiff_t first = (p->vp_Pos - p->vp_BlockStart) / 2;
            PutNextSamplesDithered(p, in.data(), n);
            EXPECT_EQ(GetPointerPosition(p), from + n);
            // Freed first, so that ReadAll finds the stored page in the record.
            p.Reset();
            std::vector<float> want(n);
            for (int32_t i = 0; i < n; ++i)
                want[size_t(i)] = Dithered(in[size_t(i)], noise[first + i]);
            const std::vector<float> all = ReadAll(s);
            EXPECT_EQ(std::vector<float>(all.begin() + from, all.begin() + from + n), want);
        }
        // Over page ends, with the same noise everywhere.
        std::fill(std::begin(DitherTable), std::end(DitherTable), 128.0f);
        // From position 7 to the end of the record, over two page ends. The uniform noise spares
        // the test from knowing which stretch each page was given.
        std::vector<float> whole(size_t(length) - 7);
        for (size_t i = 0; i < whole.size(); ++i)
            whole[i] = value(int64_t(i));
        ScopedVPointer p(CreateShortPointer(s, 7, VP_WRITE, VP_HERE, 0));
        PutNextSamplesDithered(p, whole.data(), int64_t(whole.size()));
        p.Reset();
        const std::vector<float> all = ReadAll(s);
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(all[i + 7], Dithered(whole[i], 128.0f)) << i;
    }
    // This noise would turn a dithered 5 into 4, so an unchanged 5 shows that the block form
    // leaves it out for bytes and floats.
    std::fill(std::begin(DitherTable), std::end(DitherTable), -255.0f);
    for (int32_t bits : {8, 32}) {
        SampleInfo* t = Make(Storage::Ram, bits, 3);
        VPointer* p = CreateSamplePointer(t, 0, VP_WRITE, VP_HERE, 0);
        const float five[3] = {5.0f, 5.0f, 5.0f};
        PutNextSamplesDithered(p, five, 3);
        FreeVPointer(p, VP_HERE);
        EXPECT_EQ(ReadAll(t), std::vector<float>(3, 5.0f)) << bits;
    }
}

// A block of 16-bit values stores as many single stores do: across page ends, on RAM and hard
// disk, and in a record of another width (each value converted).
TEST_F(VPointerTest, BlockSixteenBitStoresMatchSingleStoresOverPageEnds)
{
    for (Storage storage : {Storage::Ram, Storage::Hd})
        for (int32_t bits : {16, 32}) {
            SCOPED_TRACE(std::string(Name(storage)) + " " + std::to_string(bits));
            // The length is in values, not bytes: four full pages and a rest at 16 bits, twice as
            // many pages at 32 bits.
            const int32_t length = 2 * kPageSize + 333;
            SampleInfo* s = Make(storage, bits, length);
            ASSERT_NE(s, nullptr);
            std::vector<int16_t> in(size_t(length) - 5);
            // 7919 is odd, so the products run through all 65536 possible 16-bit values, both
            // extremes included, before they repeat.
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = int16_t((int64_t(i) * 7919) % 65536 - 32768);
            ScopedVPointer p(CreateSamplePointer(s, 5, VP_WRITE, VP_HERE, 0));
            // In uneven pieces, so that some end on a page end and some across it.
            for (size_t at = 0; at < in.size();) {
                const size_t n = std::min(in.size() - at, size_t(kPageSize / 2 - 1 + at % 3));
                PutNextSamples16(p, in.data() + at, int64_t(n));
                at += n;
            }
            p.Reset();
            // The 32-bit record holds the same plain numbers: a stored 16-bit value becomes a
            // float without being scaled.
            const std::vector<float> all = ReadAll(s);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(all[i + 5], float(in[i])) << i;
        }
}

// Moves go to an absolute position, skips count from the current one. Neither may change the
// position when a move is refused, and a skip that is too long stops on the last value.
TEST_F(VPointerTest, MovePointerAndSkipSamples)
{
    SampleInfo* s = Make(Storage::Hd, 16, 50000);
    Fill(s, [](int32_t i) { return static_cast<float>(i % 20000); });
    VPointer* p = CreateShortPointer(s, 0, VP_READ, VP_HERE, 0);
    // Jumps both ways, to either side of the first block end (16383 and 16384), to the first value
    // of the third block (32768) and to both ends of the record.
    for (int32_t position : {45000, 3, 16383, 16384, 49999, 0, 32768}) {
        ASSERT_EQ(MovePointer(p, position), 1);
        EXPECT_EQ(PeekSample(p), static_cast<float>(position % 20000)) << position;
    }
    ASSERT_EQ(MovePointer(p, 100), 1);
    EXPECT_EQ(SkipSamples(p, 40000), 1);
    EXPECT_EQ(GetPointerPosition(p), 40100);
    // 40100 + 9899 = 49999 is exactly the last value, so this skip still counts as complete.
    EXPECT_EQ(SkipSamples(p, 9899), 1);
    EXPECT_EQ(GetPointerPosition(p), 49999);
    EXPECT_EQ(SkipSamples(p, 1000000), 0); // stops at the end instead of counting overruns
    EXPECT_EQ(GetPointerPosition(p), 49999);
    EXPECT_TRUE(ui.Events().empty());

    // A move is stricter than a creation: 50001 fails the range check, while 50000, equal to the
    // length, passes it and then finds no block. Creating a pointer at these two positions would
    // put it on the last value.
    EXPECT_EQ(MovePointer(p, 50001), 0);
    EXPECT_TRUE(ui.ShownContaining("AdressError in MovePointer"));
    EXPECT_EQ(MovePointer(p, 50000), 0);
    EXPECT_TRUE(ui.ShownContaining("No BlockEntry for adress in MovePointer"));
    EXPECT_EQ(MovePointer(p, -1), 0);
    EXPECT_EQ(GetPointerPosition(p), 49999); // a refused move leaves the pointer where it was
    FreeVPointer(p, VP_HERE);
    EXPECT_EQ(PageUsers(), 0);
}

// The largest magnitude of each group of 128 values (per channel), limited to the
// largest value of the record: what level 1 must hold after any walk in rebuild mode.
std::vector<float> ExpectedPeaks(const std::vector<float>& values, int channels, float maxValue,
                                 int32_t subLength)
{
    std::vector<float> peaks;
    // Stereo values are interleaved, so a group covers 256 of them, 128 for each side.
    const size_t group = size_t(kOverviewRatio) * channels;
    // Ends at subLength as well, because an incomplete last group has no place in the overview.
    for (size_t start = 0; start < values.size() && peaks.size() < size_t(subLength); start += group) {
        for (int ch = 0; ch < channels && peaks.size() < size_t(subLength); ++ch) {
            float peak = 0.0f;
            // Steps from value to value of one channel. The limit matters for the minimum: -32768
            // has magnitude 32768, which a 16-bit peak cannot hold, so it counts as 32767.
            for (size_t i = start + ch; i < std::min(values.size(), start + group); i += channels)
                peak = std::max(peak, std::min(std::fabs(values[i]), maxValue));
            peaks.push_back(peak);
        }
    }
    return peaks;
}

TEST_F(VPointerTest, RebuildModeLeavesACurrentOverviewAfterAWalk)
{
    struct Case {
        Storage storage;
        int32_t bits;
        uint32_t layout;
        bool backward;
    } cases[] = {
        {Storage::Ram, 16, 0, false},         {Storage::Hd, 16, 0, false},
        {Storage::Hd, 16, 0, true},           {Storage::Ram, 8, 0, false},
        {Storage::Hd, 24, 0, false},          {Storage::Hd, 16, MEM_STEREO, false},
        {Storage::Ram, 16, MEM_STEREO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.storage)) + " " + std::to_string(c.bits) + " bits" +
                     (c.layout ? " stereo" : "") + (c.backward ? " backward" : ""));
        // Two full pages and a rest for mono. The rest is not a multiple of 128, so the walk also
        // ends in an incomplete group.
        const int32_t frames = 2 * kPageSize / BytesPerSample(c.bits) + 1000;
        SampleInfo* s = MakeWithOverview(c.storage, c.bits, frames, c.layout);
        ASSERT_NE(s, nullptr);
        const float full = c.bits == 8 ? 127.0f : c.bits == 16 ? 32767.0f : 1.0f;
        const float minimum = c.bits == 8 ? -128.0f : c.bits == 16 ? -32768.0f : -1.0f;
        // Mixes three kinds of content: i = 997 lies in group 7 and gives the minimum, i = 1994
        // lies in group 15 and stays 0 because the zero test comes first, and other values change
        // sign and size. A group here is 128 values of the array, which for stereo is 64 frames.
        auto value = [&](int32_t i) {
            int32_t group = i / kOverviewRatio;
            if (group % 5 == 0)
                return 0.0f;                          // an all-zero group
            if (i % 997 == 0)
                return minimum;                       // the minimum: the peak is the top value
            return (i % 3 ? 1.0f : -1.0f) * full * float(i % 89) / 89.0f;
        };
        // A backward walk has to start on the last value; the peaks must come out the same in both
        // directions.
        VPointer* p = CreateSamplePointer(s, c.backward ? s->si_Length - 1 : 0,
                                          VP_WRITE | VP_REBUILD, VP_HERE, 0);
        ASSERT_NE(p, nullptr);
        if (c.backward)
            for (int32_t i = s->si_Length - 1; i >= 0; --i)
                PutPrevSample(p, value(i));
        else
            for (int32_t i = 0; i < s->si_Length; ++i)
                PutNextSample(p, value(i));
        FreeVPointer(p, VP_HERE);

        std::vector<float> values = ReadAll(s);
        std::vector<float> peaks = ReadAll(s->si_SubSample);
        // Worked out from the values read back, not from value(), so the rounding done when
        // storing is already in the expected peaks.
        std::vector<float> expected =
            ExpectedPeaks(values, s->si_Channels, float(s->si_MaxValue), s->si_SubSample->si_Length);
        ASSERT_EQ(peaks.size(), expected.size());
        const float tolerance = c.bits == 24 ? 3e-7f : 0.0f; // packed 24-bit files round
        for (size_t i = 0; i < peaks.size(); ++i)
            ASSERT_NEAR(peaks[i], expected[i], tolerance) << i;
        EXPECT_TRUE(ui.Events().empty());
    }
}

TEST_F(VPointerTest, OverviewGroupsOfTheEdgeCases)
{
    // Mono: a group holding -32768 peaks at 32767; an all-zero group at 0.
    SampleInfo* mono = MakeWithOverview(Storage::Ram, 16, 256);
    // 256 values are two groups within one page. The page is never left for another one, yet its
    // peaks must be there once the pointer is freed.
    VPointer* p = CreateShortPointer(mono, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    for (int32_t i = 0; i < 256; ++i)
        PutNextSample(p, i == 5 ? -32768.0f : i < 128 ? 7.0f : 0.0f);
    FreeVPointer(p, VP_HERE);
    EXPECT_EQ(ReadAll(mono->si_SubSample), (std::vector<float>{32767.0f, 0.0f}));

    // Stereo: left 100 and -300, right 50 and 20 give left 300 and right 50.
    SampleInfo* stereo = MakeWithOverview(Storage::Ram, 16, 128, MEM_STEREO);
    p = CreateShortPointer(stereo, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    const float frames[][2] = {{100.0f, 50.0f}, {-300.0f, 20.0f}};
    for (int32_t f = 0; f < 128; ++f) {
        PutNextSample(p, f < 2 ? frames[f][0] : 0.0f);
        PutNextSample(p, f < 2 ? frames[f][1] : 0.0f);
    }
    FreeVPointer(p, VP_HERE);
    EXPECT_EQ(ReadAll(stereo->si_SubSample), (std::vector<float>{300.0f, 50.0f}));

    // Without the rebuild bit the overview is left alone.
    p = CreateShortPointer(mono, 0, VP_WRITE, VP_HERE, 0);
    // Current peaks would now be 1000 and 1000; the old 32767 and 0 show that nothing was
    // recomputed.
    for (int32_t i = 0; i < 256; ++i)
        PutNextSample(p, 1000.0f);
    FreeVPointer(p, VP_HERE);
    EXPECT_EQ(ReadAll(mono->si_SubSample), (std::vector<float>{32767.0f, 0.0f}));
}

// Building the overview once with 1 as the second argument leaves a level-1 pointer in
// vp_SubPointer. The page changes that follow must go on using it instead of opening more, and
// freeing the main pointer must release it too.
TEST_F(VPointerTest, AKeptLevelOnePointerServesEveryPage)
{
    SampleInfo* s = MakeWithOverview(Storage::Hd, 16, 3 * 16384 + 500);
    SampleInfo* level1 = s->si_SubSample;
    VPointer* p = CreateShortPointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    ASSERT_EQ(BuildSubSampleForPage(p, 1), 1);
    ASSERT_NE(p->vp_SubPointer, nullptr);
    EXPECT_EQ(level1->si_VPointerCount, 1);
    for (int32_t i = 0; i < s->si_Length; ++i)
        PutNextSample(p, static_cast<float>(i % 20000 - 10000));
    EXPECT_EQ(level1->si_VPointerCount, 1); // the page changes reused it
    FreeVPointer(p, VP_HERE);
    EXPECT_EQ(level1->si_VPointerCount, 0);
    EXPECT_EQ(ReadAll(level1), ExpectedPeaks(ReadAll(s), 1, 32767.0f, level1->si_Length));
    EXPECT_EQ(PageUsers(), 0);
    EXPECT_TRUE(ui.Events().empty());
}

// Starts each test with the check switched on and Escape held down, so that the next page change
// asks. Answers are queued beforehand: 1 stands for "Weiter", 0 for "Abbruch".
class AbortTest : public VPointerTest {
protected:
    // Three full pages in RAM; owned by the samples list like any record from Make.
    SampleInfo* s = nullptr;

    void SetUp() override
    {
        // Has to run first, since it switches the check off and prepares the store that Make
        // needs.
        VPointerTest::SetUp();
        s = Make(Storage::Ram, 16, 3 * 16384);
        AbortCheckOn = 1;
        ui.escapeDown = true;
    }
    // Walks over one page boundary (the check runs there).
    void CrossPage()
    {
        // 16383 is the last value of the first block, so a single read is enough to step into the
        // second.
        VPointer* p = CreateShortPointer(s, 16383, VP_READ, VP_HERE, 0);
        GetNextSample(p);
        FreeVPointer(p, VP_HERE);
    }
    // Picks out the two-button questions and leaves other recorded events aside, in the order they
    // were asked.
    std::vector<std::string> Questions()
    {
        std::vector<std::string> q;
        for (const UiEvent& e : ui.Events())
            if (e.kind == UiEvent::Kind::Question2)
                q.push_back(e.text);
        return q;
    }
};

TEST_F(AbortTest, ConfirmedAbortClearsTheContinueFlag)
{
    ui.QueueAnswer(0); // "Abbruch"
    ui.QueueAnswer(0); // "Abbruch" again, after the warning
    CrossPage();
    EXPECT_EQ(Questions(), (std::vector<std::string>{"Abort?", "Warnung 305"}));
    EXPECT_EQ(ui.Events().at(0).buttons, (std::vector<std::string>{"Weiter", "Abbruch"}));
    EXPECT_EQ(ui.EscapeReleaseWaits(), 1); // the second question waits for the key to come up
    EXPECT_EQ(ContinueFlag, 0);
    // Were this left at 1, no later press of Escape could bring up a question.
    EXPECT_EQ(AbortQuestionOpen, 0);
}

TEST_F(AbortTest, WeiterGoesOnAndALaterPressAsksAgain)
{
    ui.QueueAnswer(1);
    CrossPage();
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_EQ(AbortQuestionOpen, 0);
    // Stands for a second press; the first question has already been answered with "Weiter".
    ui.escapeDown = true;
    ui.QueueAnswer(0);
    ui.QueueAnswer(1); // thinks better of it at the warning
    CrossPage();
    // One question from the first crossing and two from the second. Declining at the warning still
    // leaves the work running.
    EXPECT_EQ(Questions(), (std::vector<std::string>{"Abort?", "Abort?", "Warnung 305"}));
    EXPECT_EQ(ContinueFlag, 1);
}

TEST_F(AbortTest, NoQuestionWhenTheCheckMayNotRun)
{
    // Each row takes away a single condition that the question needs.
    struct Case {
        const char* why;
        std::function<void()> arrange;
    } cases[] = {
        {"check off", [] { AbortCheckOn = 0; }},
        {"escape up", [this] { ui.escapeDown = false; }},
        {"other program in front", [this] { ui.programInFront = false; }},
        {"playing", [] { SysBase->sb_PlayState = 1; }},
        {"question already open", [] { AbortQuestionOpen = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // All conditions are put right before each row, so only the one changed by arrange can be
        // what prevents the question.
        AbortCheckOn = 1;
        AbortQuestionOpen = 0;
        ui.escapeDown = true;
        ui.programInFront = true;
        SysBase->sb_PlayState = 0;
        c.arrange();
        ui.ClearEvents();
        // Both ways into the check are tried: the page change and the direct call.
        CrossPage();
        CheckUserAbortSimple();
        EXPECT_TRUE(ui.Events().empty());
        EXPECT_EQ(ContinueFlag, 1);
    }
    AbortQuestionOpen = 0;
}

TEST_F(AbortTest, TheWarningFollowsKindSwitchesAndChannelLayout)
{
    // An open two-channel wave project makes its channels "L&R".
    std::unique_ptr<ProjektInfo> project{new ProjektInfo()};
    NewList(&project->pi_Samples);
    // With this mode and two channels in its list the project makes the crossing ask the "L&R"
    // variant of the warning.
    project->pi_Mode = 2;
    SampleInfo* right = Make(Storage::Ram, 16, 10);

    // The first ten rows pair each kind from 0 to 4 with both layouts. In the last two, off
    // replaces the warning with the plain question, and flag2 brings its own warning, which wins
    // even though off is set.
    struct Case {
        int kind, off, flag2;
        bool lr;
        const char* warning;
    } cases[] = {
        {0, 0, 0, false, "Warnung 305"}, {0, 0, 0, true, "Warnung 306"},
        {1, 0, 0, false, "Warnung 307"}, {1, 0, 0, true, "Warnung 308"},
        {2, 0, 0, false, "Warnung 309"}, {2, 0, 0, true, "Warnung 318"},
        {3, 0, 0, false, "Warnung 339"}, {3, 0, 0, true, "Warnung 343"},
        {4, 0, 0, false, "Warnung 344"}, {4, 0, 0, true, "Warnung 345"},
        {2, 1, 0, false, "Abort?"},      {0, 1, 1, true, "Warnung 346"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        AbortWarningKind = c.kind;
        AbortWarningOff = c.off;
        AbortUseFlag2 = c.flag2;
        if (c.lr) {
            // The lists link nodes inside the records and the project themselves, so these can be
            // in a list only while they exist.
            AddTail(&project->pi_Samples, ToNode(s));
            AddTail(&project->pi_Samples, ToNode(right));
            AddTail(&SysBase->sb_Projekts, ToNode(project.get()));
        }
        ContinueFlag = ContinueFlag2 = 1;
        ui.ClearEvents();
        ui.escapeDown = true;
        ui.QueueAnswer(0);
        ui.QueueAnswer(0);
        CrossPage();
        if (c.lr) {
            // Taken out again after each row. The project is destroyed at the end of the test and
            // the records in TearDown, and SysBase must not be left with a link to a project that
            // is gone.
            RemoveNode(ToNode(project.get()));
            RemoveNode(ToNode(s));
            RemoveNode(ToNode(right));
        }
        EXPECT_EQ(Questions(), (std::vector<std::string>{"Abort?", c.warning}));
        // flag2 chooses the flag that a confirmed abort clears; the other one must keep its 1.
        EXPECT_EQ(ContinueFlag, c.flag2 ? 1 : 0);
        EXPECT_EQ(ContinueFlag2, c.flag2 ? 0 : 1);
    }
}

TEST_F(AbortTest, SimpleCheckAsksTwiceWithoutWarnings)
{
    // In the page-change check this kind would bring up warning 339; the simple check has to
    // ignore it.
    AbortWarningKind = 3;
    ui.QueueAnswer(0);
    ui.QueueAnswer(0);
    CheckUserAbortSimple();
    EXPECT_EQ(Questions(), (std::vector<std::string>{"Abort?", "Abort?"}));
    EXPECT_EQ(ContinueFlag, 0);
    EXPECT_EQ(AbortQuestionOpen, 0);
    EXPECT_EQ(ui.EscapeReleaseWaits(), 1);

    ContinueFlag = 1;
    ui.ClearEvents();
    ui.escapeDown = true;
    // "Weiter" at the first question ends the matter, so no second one is asked.
    ui.QueueAnswer(1);
    CheckUserAbortSimple();
    EXPECT_EQ(Questions().size(), 1u);
    EXPECT_EQ(ContinueFlag, 1);
}

TEST_F(AbortTest, AWalkStopsWhenTheAbortIsConfirmed)
{
    ui.QueueAnswer(0);
    ui.QueueAnswer(0);
    VPointer* p = CreateShortPointer(s, 0, VP_READ, VP_HERE, 0);
    int32_t read = 0;
    // Confirming the abort clears the flag and nothing more; the loop has to test it itself in
    // order to stop.
    while (ContinueFlag && read < s->si_Length) {
        GetNextSample(p);
        ++read;
    }
    FreeVPointer(p, VP_HERE);
    EXPECT_EQ(read, 16384); // stopped at the first page boundary
}

// Progress is tied to the pointer given at the start: it moves on when the pointer enters a new
// page and ends when that pointer is freed.
TEST_F(VPointerTest, ProgressFollowsThePointerAndEndsWithIt)
{
    RegisterString(600, "Rechne");
    SampleInfo* s = Make(Storage::Ram, 16, 4 * 16384);
    VPointer* p = CreateShortPointer(s, 0, VP_READ, VP_HERE, 0);
    StartProgress(p, 0, s->si_Length, 600);
    EXPECT_EQ(ProgressActive, 1);
    EXPECT_EQ(ui.StatusText(StatusPaneMessage), "Rechne");
    std::vector<double> seen;
    // One read short of the length, so the pointer comes to rest on the last value without
    // stepping past the end.
    for (int32_t i = 0; i < s->si_Length - 1; ++i) {
        GetNextSample(p);
        // Keeps changes only. With four pages the display moves three times after its first value,
        // and the last one, 49152 / 65536 = 0.75, is reached on entering the fourth page.
        if (seen.empty() || seen.back() != ui.LastProgress())
            seen.push_back(ui.LastProgress());
    }
    EXPECT_EQ(seen, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    int clears = ui.ProgressClears();
    FreeVPointer(p, VP_HERE);
    EXPECT_EQ(ProgressActive, 0);
    EXPECT_GT(ui.ProgressClears(), clears);

    // Backward: from the end to the start.
    p = CreateShortPointer(s, s->si_Length - 1, VP_READ, VP_HERE, 0);
    // A start above the end makes the display count downwards. After 16384 backward reads the
    // pointer is on 49151, the last value of the third block, with a quarter of the way done.
    StartProgress(p, s->si_Length, 0, 600);
    for (int32_t i = 0; i < 16384 + 1; ++i)
        GetPrevSample(p);
    EXPECT_DOUBLE_EQ(ui.LastProgress(), 0.25); // the walk entered the third block
    FreeVPointer(p, VP_HERE);

    // Without a pointer the caller reports positions itself: (150 - 100) / (300 - 100) = 0.25, and
    // 1000 lies beyond the end and is held at 1.0.
    StartProgressGlobal(100, 300, 600);
    SetProgress(150);
    EXPECT_DOUBLE_EQ(ui.LastProgress(), 0.25);
    SetProgress(1000);
    EXPECT_DOUBLE_EQ(ui.LastProgress(), 1.0);
    // No pointer is attached whose release could end the display, so it has to be stopped
    // explicitly.
    StopProgress();
    EXPECT_EQ(ProgressActive, 0);
}

} // namespace
