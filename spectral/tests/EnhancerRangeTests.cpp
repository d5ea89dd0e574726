// The stereo enhancer's range mode over stereo wave projects (one interleaved record and two
// records): widths and pans of 100 give the range back, width 0 and 200 give the mono sum and the
// difference at 2/3 and 4/3, results beyond 16 bits clamp to ±32767, the solo middle band passes
// a tone between the crossovers and holds back one below them, the single-band mode works
// without the split; the frames outside the range stay, undo gives the range back, and a mono
// project or an empty range is refused without a change.
#include "spectral/room/EnhancerRange.h"

#include "engine/master/StereoEnhancer.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/Lists.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int32_t kEnhanceFrames = 20000;
// The range is half open: frame 1500 is the first one changed, 18999 the last, and 19000 must
// already be untouched.
constexpr int32_t kLeft = 1500, kRight = 19000;  // two block edges inside

// Widths and pans of 100 leave the signal as it is, so each test changes only the settings it is
// about. The braces set en_MuteFlag to 0, which leaves en_MuteChannel without a solo until a test
// sets the flag.
EnhancerSettings Neutral()
{
    EnhancerSettings s{};
    s.en_Quality = 1;
    s.en_Freq1 = 500;
    s.en_Freq2 = 10000;
    s.en_FilterFlatness = 100.0f;
    s.en_TwoChannelFlag = 1;
    s.en_MuteChannel = 1;
    s.en_EnhancerFlag = 1;
    s.en_ScaleX = s.en_ScaleY = 1;
    s.en_Stereo1 = s.en_Stereo2 = s.en_Stereo3 = 100.0f;
    s.en_Enhance = 100.0f;
    s.en_Width = 100;
    s.en_Pan1 = s.en_Pan2 = s.en_Pan3 = 100.0f;
    return s;
}

// The values are rounded to whole numbers so that 16-bit storage keeps them exactly. The peak is
// at most 11000 here and 8500 on the right, so even the widest case, 4/3 of the difference, stays
// within 26000 and never reaches the clamp.
float Left(int32_t i)
{
    return std::round(8000.0f * std::sin(0.031f * i) + 3000.0f * std::sin(0.27f * i));
}

// Other frequencies and a phase shift keep this channel apart from the left one, so swapped or
// mixed channels are noticed.
float Right(int32_t i)
{
    return std::round(6000.0f * std::sin(0.017f * i + 1.0f) - 2500.0f * std::sin(0.41f * i));
}

class EnhancerRangeTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The tests take runs back with UndoLastEdit, so undo is set up here and does not depend
        // on what the settings held before.
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        // The progress text is registered so that the kernel test can look for it among the texts
        // shown.
        RegisterString(IdsEnhancerProgress, "Beim Stereo-Enhancing");
    }
    void TearDown() override
    {
        FreeRtFxBuffers();
        StoreFixture::TearDown();
    }
    // A stereo project as one interleaved record or as two records.
    ProjektInfo* Stereo(bool twoRecords, const std::function<float(int32_t, int)>& value)
    {
        if (!twoRecords)
            return MakeWave(kEnhanceFrames, 2, value);
        // Two records of one channel each stand for the stereo pair; the first becomes the left
        // channel and the second the right.
        NewProjektInfo r{};
        r.np_Length = kEnhanceFrames;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "Two.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p)
            return nullptr;
        int c = 0;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
            for (int32_t i = 0; i < s->si_Length; ++i) {
                // The last sample is written without the step to a next one, so the pointer is not
                // moved past the end of the record.
                if (i + 1 < s->si_Length)
                    PutNextSample(vp, value(i, c));
                else
                    PokeSample(vp, value(i, c));
            }
            FreeVPointer(vp, VP_HERE);
            ++c;
        }
        return p;
    }
    // Frame i, channel c of a project of either layout.
    static std::vector<std::vector<float>> Channels(ProjektInfo* p)
    {
        // The result is indexed by channel first and frame second, which lets the tests compare
        // both layouts with the same code. A single record is taken to be interleaved stereo, so
        // the mono test reads its samples directly instead.
        std::vector<std::vector<float>> out(2);
        std::vector<SampleInfo*> records;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            records.push_back(s);
        if (records.size() == 1) {
            const std::vector<float> v = ReadSamples(records[0]);
            // The bound asks for a complete pair, so an odd value at the end would be dropped
            // rather than read past.
            for (size_t i = 0; i + 1 < v.size(); i += 2) {
                out[0].push_back(v[i]);
                out[1].push_back(v[i + 1]);
            }
        } else {
            out[0] = ReadSamples(records[0]);
            out[1] = ReadSamples(records[1]);
        }
        return out;
    }
};

struct KernelCase {
    const char* name;
    float width, pan;
    // This goes into en_EnhancerFlag, which chooses how the levels are scaled; width and pan are
    // given to all three bands alike.
    int32_t mode;
    // The expected left and right of a frame (L, R).
    std::function<std::pair<float, float>(float, float)> expect;
};

TEST_F(EnhancerRangeTest, TheBandsGiveBackTheKernelOfTheRangeInBothLayouts)
{
    // For a frame of 3000 left and 1500 right, width 0 in mode 0 gives 4500 * 2 / 3 = 3000 on both
    // sides, width 200 in mode 1 gives 1500 * 4 / 3 = 2000 and -2000, and pan 200 in mode 0 gives
    // 3000 and 0.
    const KernelCase cases[] = {
        {"identity", 100.0f, 100.0f, 1, [](float l, float r) { return std::pair{l, r}; }},
        {"mono mode 0", 0.0f, 100.0f, 0,
         [](float l, float r) { return std::pair{(l + r) * 2.0f / 3.0f, (l + r) * 2.0f / 3.0f}; }},
        {"widest mode 1", 200.0f, 100.0f, 1,
         [](float l, float r) { return std::pair{(l - r) * 4.0f / 3.0f, -(l - r) * 4.0f / 3.0f}; }},
        {"pan 200 mode 0", 100.0f, 200.0f, 0, [](float l, float) { return std::pair{l, 0.0f}; }},
    };
    for (bool twoRecords : {false, true})
        for (const KernelCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (twoRecords ? ", two records" : ", interleaved"));
            ProjektInfo* p = Stereo(twoRecords, [](int32_t i, int ch) { return ch == 0 ? Left(i) : Right(i); });
            ASSERT_NE(p, nullptr);
            EnhancerSettings s = Neutral();
            // With equal settings in every band, the bands must add up to the plain formula
            // applied to the unsplit frame. A delay or a gap between the bands would show as a
            // difference.
            s.en_Stereo1 = s.en_Stereo2 = s.en_Stereo3 = c.width;
            s.en_Pan1 = s.en_Pan2 = s.en_Pan3 = c.pan;
            s.en_EnhancerFlag = c.mode;
            // The flag is set beforehand so that the check after the run can tell that
            // EnhanceRange cleared it.
            gEnhancer.ew_Designed = 1;
            const auto before = Channels(p);
            ASSERT_EQ(EnhanceRange(p, s, kLeft, kRight), 1);
            EXPECT_EQ(gEnhancer.ew_Designed, 0) << "the master chain designs anew";
            const auto after = Channels(p);
            int bad = 0;
            for (int32_t i = 0; i < kEnhanceFrames; ++i) {
                const float l = before[0][size_t(i)], r = before[1][size_t(i)];
                // Outside the range the frame is expected as it was, so a run that starts or stops
                // at the wrong frame fails at the edges.
                auto [el, er] = i >= kLeft && i < kRight ? c.expect(l, r) : std::pair{l, r};
                // The tolerance of 2 leaves room for the rounding of the band split and of the
                // 16-bit result.
                if (std::fabs(after[0][size_t(i)] - el) > 2.0f || std::fabs(after[1][size_t(i)] - er) > 2.0f) {
                    // Only the first three bad frames are printed, but all of them are counted, so
                    // a complete failure does not flood the log with thousands of lines.
                    if (bad++ < 3)
                        ADD_FAILURE() << "frame " << i << ": " << after[0][size_t(i)] << " " << after[1][size_t(i)]
                                      << " expected " << el << " " << er;
                }
            }
            EXPECT_EQ(bad, 0);
            ASSERT_EQ(UndoLastEdit(p), 1);
            // Undo is compared without a tolerance, because it has to bring back the very values.
            EXPECT_EQ(Channels(p), before);
            DeleteProjekt(p);
        }
    EXPECT_TRUE(ui.Shown("Beim Stereo-Enhancing"));
}

// Width 0 in mode 0 of a loud frame gives 2/3 of 60000: the result clamps to ±32767, never
// -32768.
TEST_F(EnhancerRangeTest, SixteenBitResultsClampTo32767)
{
    // The level changes sign every 3000 frames: frame 1000 lies in a positive stretch and frame
    // 4000 in a negative one. Both channels are equal, so the sum reaches 60000 and its 2/3,
    // 40000, exceeds 16 bits in both directions.
    ProjektInfo* p = MakeWave(kEnhanceFrames, 2, [](int32_t i, int) { return (i / 3000) % 2 ? -30000.0f : 30000.0f; });
    EnhancerSettings s = Neutral();
    s.en_Stereo1 = s.en_Stereo2 = s.en_Stereo3 = 0.0f;
    s.en_EnhancerFlag = 0;
    ASSERT_EQ(EnhanceRange(p, s, 0, kEnhanceFrames), 1);
    const auto after = Channels(p);
    // The extremes are taken over the whole left channel, so a single -32768 anywhere in it would
    // fail the test.
    float most = 0.0f, least = 0.0f;
    for (float v : after[0]) {
        most = std::max(most, v);
        least = std::min(least, v);
    }
    EXPECT_EQ(most, 32767.0f);
    EXPECT_EQ(least, -32767.0f);
    EXPECT_EQ(after[0][1000], 32767.0f);
    EXPECT_EQ(after[1][4000], -32767.0f);
}

// The solo middle band (quality 4, crossovers 500 Hz and 10 kHz): a 3 kHz tone passes, a 100 Hz
// tone is held back.
TEST_F(EnhancerRangeTest, TheSoloMiddleBandKeepsOnlyTheMiddleFrequencies)
{
    // The level is measured over frames 4000 to 15999 only, away from both ends of the range,
    // where the filters have no full signal around them.
    auto rms = [](const std::vector<float>& v, int32_t from, int32_t to) {
        double sum = 0.0;
        for (int32_t i = from; i < to; ++i)
            sum += double(v[size_t(i)]) * v[size_t(i)];
        return std::sqrt(sum / (to - from));
    };
    for (double hz : {3000.0, 100.0}) {
        SCOPED_TRACE(hz);
        ProjektInfo* p = MakeWave(kEnhanceFrames, 2, [hz](int32_t i, int) {
            // Both channels carry the same tone, so measuring the left one is enough.
            return std::round(10000.0f * float(std::sin(2.0 * M_PI * hz * i / 44100.0)));
        });
        EnhancerSettings s = Neutral();
        s.en_Quality = 4;
        // The flag turns the solo on and the channel number picks the band, 2 being the middle
        // one.
        s.en_MuteFlag = 1;
        s.en_MuteChannel = 2;
        const double in = rms(Channels(p)[0], 4000, 16000);
        ASSERT_EQ(EnhanceRange(p, s, 0, kEnhanceFrames), 1);
        const double out = rms(Channels(p)[0], 4000, 16000);
        // The passed tone may deviate by 2 percent, about 0.17 dB; the blocked one must fall below
        // a hundredth, which is 40 dB down.
        if (hz == 3000.0)
            EXPECT_NEAR(out / in, 1.0, 0.02);
        else
            EXPECT_LT(out / in, 0.01);
        DeleteProjekt(p);
    }
}

// Without the multiband mode the middle width acts on the whole signal, centred, at once.
TEST_F(EnhancerRangeTest, TheSingleBandModeNeedsNoSplit)
{
    ProjektInfo* p = MakeWave(kEnhanceFrames, 2, [](int32_t i, int ch) { return ch == 0 ? Left(i) : Right(i); });
    const auto before = Channels(p);
    EnhancerSettings s = Neutral();
    s.en_TwoChannelFlag = 0;
    // Only the middle width is changed. The outer two stay at 100, so a run that still split the
    // signal would leave the low and high parts wide and miss the expected mono sum.
    s.en_Stereo2 = 0.0f;
    s.en_Pan2 = 200.0f;  // not used: the single band is centred
    s.en_EnhancerFlag = 0;
    ASSERT_EQ(EnhanceRange(p, s, kLeft, kRight), 1);
    const auto after = Channels(p);
    // The frames on both sides of each edge are checked: 1499 and 19000 stay, while 1500 and 18999
    // already carry the full result, so there is no run-in and no delay.
    for (int32_t i : {0, kLeft - 1, kLeft, 9000, kRight - 1, kRight, kEnhanceFrames - 1}) {
        const float l = before[0][size_t(i)], r = before[1][size_t(i)];
        const bool in = i >= kLeft && i < kRight;
        // The expected value is cut toward zero, as with 3001 * 2 / 3 = 2000.67, which becomes
        // 2000; the tolerance of 1 allows for a result rounded the other way.
        EXPECT_NEAR(after[0][size_t(i)], in ? std::trunc((l + r) * 2.0f / 3.0f) : l, 1.0f) << i;
        EXPECT_NEAR(after[1][size_t(i)], in ? std::trunc((l + r) * 2.0f / 3.0f) : r, 1.0f) << i;
    }
}

TEST_F(EnhancerRangeTest, AMonoProjectOrAnEmptyRangeIsRefusedUnchanged)
{
    ProjektInfo* mono = MakeWave(kEnhanceFrames, 1, [](int32_t i, int) { return Left(i); });
    const std::vector<float> monoBefore = ReadSamples(ListFirst<SampleInfo>(&mono->pi_Samples));
    EXPECT_EQ(EnhanceRange(mono, Neutral(), 0, kEnhanceFrames), 0);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&mono->pi_Samples)), monoBefore);
    ProjektInfo* stereo = MakeWave(kEnhanceFrames, 2, [](int32_t i, int ch) { return ch ? Right(i) : Left(i); });
    const auto before = Channels(stereo);
    // The undo count is kept because a refused run must not leave an empty step behind, which the
    // next undo would use up.
    const int32_t undoSteps = stereo->pi_UndoHistoryCount;
    EXPECT_EQ(EnhanceRange(stereo, Neutral(), 500, 500), 0);
    // The last frame is 19999, so a range that begins at 20000 holds no frame of the project
    // although its length is 100.
    EXPECT_EQ(EnhanceRange(stereo, Neutral(), kEnhanceFrames, kEnhanceFrames + 100), 0);
    EXPECT_EQ(Channels(stereo), before);
    EXPECT_EQ(stereo->pi_UndoHistoryCount, undoSteps);
    // A null project is refused with 0 like the other cases.
    EXPECT_EQ(EnhanceRange(nullptr, Neutral(), 0, 10), 0);
}

} // namespace
