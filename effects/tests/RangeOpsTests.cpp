// The range operations on every width and channel layout, held against their rules computed
// here value by value, and undo bringing back every sample exactly.
#include "effects/RangeOps.h"

#include "effects/EffectLauncher.h"
#include "effects/tests/EffectFixture.h"
#include "store/SampleInfo.h"
#include "store/WaveUndo.h"
#include "edit/WaveEdits.h"
#include "platform/Files.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace {

// Runs each range operation on a freshly filled project and compares the result, sample by sample,
// with a second plain implementation kept here. In the parameterised test one Op goes both to
// RunOp, which calls the real code, and to Expected, which works from the model saved beforehand,
// so a new enumerator needs a branch in each. The operations take their range from the project, so
// the samples and SetRange have to be in place before the call. The remaining tests use small
// fixed inputs for refusals, for the mixing kernels and for an undo copy that cannot be written.
enum class Op { AmpUp, AmpDown, InvertBoth, InvertLeft, InvertRight, Reverse, Differentiate, DcRemoval, Halve, Double };

const char* OpName(Op op)
{
    // Indexed by the enumerator's value, so the strings must stay in the order of Op; a new
    // operation inserted in only one of the two lists would mislabel the tests or read past the
    // end.
    static const char* names[] = {"AmpUp",    "AmpDown",       "InvertBoth", "InvertLeft", "InvertRight",
                                  "Reverse",  "Differentiate", "DcRemoval",  "Halve",      "Double"};
    return names[static_cast<int>(op)];
}

const char* LayoutName(Layout l)
{
    return l == Layout::Mono ? "Mono" : l == Layout::TwoRecords ? "TwoRecords" : "Interleaved";
}

constexpr int32_t kFrames = 70000;  // more than one block of the kernels and two pages
// Both bounds are frames, the right one exclusive, giving 68000 frames. For an interleaved record
// they are multiplied by two to become value indices.
constexpr int32_t kLeft = 1001;
constexpr int32_t kRight = 69001;

struct Format {
    int32_t bits;
    float lo, hi;
    bool isFloat() const { return bits >= 24; }
    // Integer widths saturate: inverting -32768 gives 32768, which becomes 32767. At 24 and 32
    // bits samples are handled as floats and pass unbounded, so the zero limits FormatOf gives
    // them are never used.
    float Clamp(double v) const { return isFloat() ? static_cast<float>(v) : static_cast<float>(std::clamp<double>(v, lo, hi)); }
};

Format FormatOf(int32_t bits)
{
    if (bits == 8)
        return {8, -128.0f, 127.0f};
    if (bits == 16)
        return {16, -32768.0f, 32767.0f};
    return {bits, 0.0f, 0.0f};
}

// The expected samples of every record after the operation, from the rules of the operations.
Model Expected(Op op, const Model& before, Layout layout, const Format& f)
{
    Model out = before;
    const int32_t c = layout == Layout::Interleaved ? 2 : 1;
    for (size_t r = 0; r < out.size(); ++r) {
        const Channel& in = before[r];
        Channel& x = out[r];
        // Scaling by the channel count makes the first index even in an interleaved record, which
        // is why the parity of i tells left from right further down.
        const int32_t a = kLeft * c, b = kRight * c;
        switch (op) {
        case Op::AmpUp:
            for (int32_t i = a; i < b; ++i)
                x[i] = f.isFloat() ? in[i] * 2.0f : f.Clamp(2.0 * in[i]);
            break;
        case Op::AmpDown:
            for (int32_t i = a; i < b; ++i)
                x[i] = f.isFloat() ? in[i] * 0.5f : static_cast<float>(std::floor(in[i] / 2.0));
            break;
        case Op::InvertBoth:
        case Op::InvertLeft:
        case Op::InvertRight: {
            const int mask = op == Op::InvertBoth ? 3 : op == Op::InvertLeft ? 1 : 2;
            for (int32_t i = a; i < b; ++i) {
                bool inverted;
                if (layout == Layout::Interleaved)
                    inverted = mask == 3 || (mask == 1 && i % 2 == 0) || (mask == 2 && i % 2 == 1);
                else
                    inverted = mask == 3 || (r == 0 && (mask & 1)) || (r == 1 && (mask & 2));
                if (inverted)
                    x[i] = f.Clamp(-static_cast<double>(in[i]));
            }
            break;
        }
        case Op::Reverse:
            for (int32_t fr = kLeft; fr < kRight; ++fr)
                for (int32_t ch = 0; ch < c; ++ch)
                    x[fr * c + ch] = in[(kLeft + kRight - 1 - fr) * c + ch];
            break;
        case Op::Differentiate:
            if (f.bits == 8)
                break;
            for (int32_t i = a; i < b; ++i)
                x[i] = f.Clamp(static_cast<double>(in[i]) - (i == a ? in[a] : in[i - 1]));
            break;
        case Op::DcRemoval:
            // Each channel gets its own mean, so the step is c while the divisor counts frames,
            // not values.
            for (int32_t ch = 0; ch < c; ++ch) {
                double sum = 0.0;
                for (int32_t i = a + ch; i < b; i += c)
                    sum += in[i];
                const double mean = sum / (kRight - kLeft);
                for (int32_t i = a + ch; i < b; i += c)
                    x[i] = f.isFloat() ? static_cast<float>(in[i] - mean) : f.Clamp(std::round(in[i] - mean));
            }
            break;
        case Op::Halve: {
            // Halving covers the whole record and ignores the range: 70000 frames become 35000,
            // each the average of a pair.
            const int32_t half = kFrames / 2;
            x.assign(half * c, 0.0f);
            for (int32_t k = 0; k < half; ++k)
                for (int32_t ch = 0; ch < c; ++ch) {
                    const float p = in[2 * k * c + ch], q = in[(2 * k + 1) * c + ch];
                    // The integer average truncates towards zero, unlike AmpDown: -3 and 0 give
                    // -1.
                    x[k * c + ch] = f.isFloat() ? (p + q) * 0.5f : static_cast<float>((int32_t(p) + int32_t(q)) / 2);
                }
            break;
        }
        case Op::Double:
            x.assign(2 * kFrames * c, 0.0f);
            for (int32_t k = 0; k < kFrames; ++k)
                for (int32_t ch = 0; ch < c; ++ch) {
                    // Every source frame lands on an odd output frame, with the average of it and
                    // its predecessor just before it. Frame 0 has no predecessor and is averaged
                    // with itself, so it appears twice.
                    const float cur = in[k * c + ch], prev = in[(k > 0 ? k - 1 : 0) * c + ch];
                    x[(2 * k + 1) * c + ch] = cur;
                    x[2 * k * c + ch] =
                        f.isFloat() ? (prev + cur) * 0.5f : static_cast<float>((int32_t(prev) + int32_t(cur)) / 2);
                }
            break;
        }
    }
    return out;
}

void RunOp(Op op, ProjektInfo* p)
{
    switch (op) {
    case Op::AmpUp: ScaleAmplitude2(p, +1); break;
    case Op::AmpDown: ScaleAmplitude2(p, -1); break;
    case Op::InvertBoth: InvertPhase(p, 3); break;
    case Op::InvertLeft: InvertPhase(p, 1); break;
    case Op::InvertRight: InvertPhase(p, 2); break;
    case Op::Reverse: ReverseRange(p); break;
    case Op::Differentiate: DifferentiateRange(p); break;
    case Op::DcRemoval: {
        // DC removal runs through the launcher, which takes its undo copy.
        const EffectTypeInfo* info = FindEffectType(EFFECT_DC_REMOVAL);
        // A failing ASSERT leaves only this helper; the calling test carries on to its
        // comparisons.
        ASSERT_NE(info, nullptr);
        RunEffectSteps(p, *info, nullptr);
        break;
    }
    case Op::Halve: HalveSampleCount(p); break;
    case Op::Double: DoubleSampleCount(p); break;
    }
}

using Case = std::tuple<int32_t, Layout, Op>;

class RangeOpTest : public EffectFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(RangeOpTest, GivesTheRuleAndUndoRestoresEverySample)
{
    const auto [bits, layout, op] = GetParam();
    const Format f = FormatOf(bits);
    ProjektInfo* p = Make("Ops.RAP", layout, kFrames, bits);
    ASSERT_NE(p, nullptr);
    const Model before = Pattern(p);
    Write(p, before);
    SetRange(p, kLeft, kRight);

    RunOp(op, p);
    const Model want = Expected(op, before, layout, f);
    const Model got = Read(p);
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < got.size(); ++r) {
        ASSERT_EQ(got[r].size(), want[r].size()) << "record " << r;
        // Equality is exact even for floats, so Expected has to do its arithmetic in a way that
        // rounds identically to the operation.
        for (size_t i = 0; i < got[r].size(); ++i)
            ASSERT_EQ(got[r][i], want[r][i]) << "record " << r << " value " << i;
    }
    // An 8-bit record is not differentiated, and a lone mono record has no right channel.
    if (!(op == Op::Differentiate && bits == 8) && !(op == Op::InvertRight && layout == Layout::Mono))
        EXPECT_NE(got, before) << "the operation changed nothing";
    if (op == Op::Halve)
        EXPECT_EQ(p->pi_SampleRate, 22050);
    if (op == Op::Double)
        EXPECT_EQ(p->pi_SampleRate, 88200);
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_EQ(AbortCheckOn, 0);

    ASSERT_EQ(UndoLastEdit(p), 1);
    // Halve and Double change the length, so undo has to bring back the frame count as well as the
    // values.
    EXPECT_EQ(p->pi_Length, kFrames);
    EXPECT_EQ(Read(p), before);
}

// Four widths, three layouts and ten operations make 120 cases. The name generator must give each
// a unique name of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    EveryWidthAndLayout, RangeOpTest,
    ::testing::Combine(::testing::Values(8, 16, 24, 32),
                       ::testing::Values(Layout::Mono, Layout::TwoRecords, Layout::Interleaved),
                       ::testing::Values(Op::AmpUp, Op::AmpDown, Op::InvertBoth, Op::InvertLeft, Op::InvertRight,
                                         Op::Reverse, Op::Differentiate, Op::DcRemoval, Op::Halve, Op::Double)),
    [](const ::testing::TestParamInfo<Case>& info) {
        return "Bits" + std::to_string(std::get<0>(info.param)) + "_" + LayoutName(std::get<1>(info.param)) + "_" +
               OpName(std::get<2>(info.param));
    });

class RangeOpEdgeTest : public EffectFixture {};

TEST_F(RangeOpEdgeTest, EmptyRangeAsksForARangeAndChangesNothing)
{
    ProjektInfo* p = Make("Empty.RAP", Layout::Mono, 100, 16);
    ASSERT_NE(p, nullptr);
    const Model before = Pattern(p);
    Write(p, before);
    // Equal bounds select zero frames; both operations must return 0 without leaving an undo
    // entry.
    SetRange(p, 40, 40);
    EXPECT_EQ(ScaleAmplitude2(p, +1), 0);
    EXPECT_EQ(ReverseRange(p), 0);
    EXPECT_EQ(Read(p), before);
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
}

TEST_F(RangeOpEdgeTest, DoublingAProjektThatAVipUsesIsRefused)
{
    ProjektInfo* p = Make("Used.RAP", Layout::Mono, 100, 16);
    ASSERT_NE(p, nullptr);
    SampleInfo* s = Chans(p)[0];
    // Raises the user count by hand to stand for a use elsewhere. The check after it is an EXPECT,
    // so the count is lowered again even when it fails.
    ++s->si_Users;
    EXPECT_EQ(DoubleSampleCount(p), 0);
    --s->si_Users;
    EXPECT_EQ(p->pi_Length, 100);
}

TEST_F(RangeOpEdgeTest, MixKernelsAverageAddAndMeasure)
{
    ProjektInfo* a = Make("A.RAP", Layout::Mono, 8, 16);
    ProjektInfo* b = Make("B.RAP", Layout::Mono, 8, 16);
    ASSERT_TRUE(a && b);
    Write(a, {{-3, 5, 32767, -32768, 10, 10, 10, 10}});
    Write(b, {{0, 4, 32767, -32768, -32768, 1, 2, 3}});
    MixSampleInto(Chans(a)[0], Chans(b)[0], 0, 6);
    // The average rounds down: -3 and 0 give -2, 10 and -32768 give -16379. The last two values
    // lie beyond the end 6 and stay.
    EXPECT_EQ(Read(b)[0], (Channel{-2, 4, 32767, -32768, -16379, 5, 2, 3}));
    MixWithClip(Chans(a)[0], Chans(b)[0], 2, 0, 3);
    // Reading starts at index 2 of the source and writing at 0: -2 + 32767 = 32765, 4 - 32768 =
    // -32764, and 32767 + 10 saturates at 32767.
    EXPECT_EQ(Read(b)[0], (Channel{32765, -32764, 32767, -32768, -16379, 5, 2, 3}));
    EXPECT_DOUBLE_EQ(GetMeanValue(Chans(a)[0], 4, 8, 2), 10.0);
    AddOffset(Chans(a)[0], 0, 4, 10.0, 2);
    // The step of 2 touches indices 0 and 2 only: -3 becomes 7, and 32767 is held at its limit.
    EXPECT_EQ(Read(a)[0], (Channel{7, 5, 32767, -32768, 10, 10, 10, 10}));
}

} // namespace

// A full disk: when the undo copy of an operation cannot be written, the operation is not done
// and one box says so, as for the range edits.
TEST_F(RangeOpEdgeTest, AnOperationWhoseUndoCopyFailsIsNotDone)
{
    RegisterString(IdsUndoCopyFailed, "Die Undo-Kopie konnte nicht angelegt werden");
    const int32_t savedFlags = Settings.UndoFlags;
    Settings.UndoFlags |= kUndoFlagWaveToHd;
    ProjektInfo* p = Make("Full.RAP", Layout::TwoRecords, 1000, 16);
    ASSERT_NE(p, nullptr);
    const Model before = Pattern(p);
    Write(p, before);
    SetRange(p, 100, 600);
    // Installed after the project is made and filled, so that setup is unaffected; only paths
    // containing "Full_" fail.
    SetFileFaultHook([](const char*, const char* path) {
        return path && std::string(path).find("Full_") != std::string::npos ? 1 : 0;
    });
    ui.ClearEvents();
    const int result = ReverseRange(p);
    // The hook and the global setting are put back before the checks, so neither can disturb the
    // reads below or later tests.
    SetFileFaultHook(nullptr);
    Settings.UndoFlags = savedFlags;
    EXPECT_EQ(result, 0);
    int boxes = 0;
    for (const std::string& t : ui.BoxTexts())
        boxes += t.find("Undo-Kopie") != std::string::npos ? 1 : 0;
    // Exactly one box is expected although the project has two records. The search text is part of
    // the string registered at the start.
    EXPECT_EQ(boxes, 1) << ui.LastText();
    EXPECT_EQ(Read(p), before);
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
}
