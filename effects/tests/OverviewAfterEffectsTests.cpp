// The window draws a zoomed-out project from its overview: after an effect that rewrites
// samples in place (declipping, the generator's fill) the overview is the one a fresh
// scan of the new samples gives, not the picture of the old ones. (A fade fades the overview
// along with the samples, which is near but not equal to a scan.)
#include "effects/Declip.h"
#include "effects/Generator.h"
#include "effects/tests/EffectFixture.h"
#include "store/Overview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr int32_t kFrames = 4000;

struct Case {
    const char* name;
    std::function<int(ProjektInfo*)> effect;
};

class OverviewAfterEffectTest : public EffectFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(OverviewAfterEffectTest, TheOverviewShowsTheNewSamples)
{
    gDeclipSettings = DeclipSettings{};
    gGeneratorSettings = GeneratorSettings{};
    ProjektInfo* p = Make("Shown.RAP", Layout::Mono, kFrames, 16);
    ASSERT_NE(p, nullptr);
    // A loud tone clipped at full scale, with room for a repair above it.
    Channel c(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        c[i] = static_cast<float>(std::clamp(40000.0 * std::sin(i * 0.01), -32767.0, 32767.0));
    Write(p, {c});
    SetRange(p, 0, kFrames);
    SampleInfo* s = Chans(p)[0];
    ASSERT_NE(s->si_SubSample, nullptr);
    const Channel before = ReadChannel(s->si_SubSample);

    ASSERT_EQ(GetParam().effect(p), 1);
    const Channel shown = ReadChannel(s->si_SubSample);
    BuildSubSamplesForRange(p, 0, kFrames);
    const Channel fresh = ReadChannel(s->si_SubSample);
    EXPECT_NE(fresh, before) << "the effect changed nothing the overview shows";
    EXPECT_EQ(shown, fresh);
    gDeclipSettings = DeclipSettings{};
    gGeneratorSettings = GeneratorSettings{};
}

INSTANTIATE_TEST_SUITE_P(
    InPlaceWriters, OverviewAfterEffectTest,
    ::testing::Values(Case{"Declip", [](ProjektInfo* p) { return ApplyDeclip(p, 0, kFrames); }},
                      Case{"Generator", [](ProjektInfo* p) { return FillGeneratorProjekt(p, WAVE_SQUARE, 100.0); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
