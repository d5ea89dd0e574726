// The linear fade of the range command against sox's linear fade-in ("fade t"), which scales
// sample i of n by i / n: the fixed-point curve stays within two steps of it over the range.
// Skipped when sox is not installed.
#include "effects/ClassicRange.h"

#include "effects/tests/EffectFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FadeSoxTest : public EffectFixture {};

TEST_F(FadeSoxTest, ALinearFadeInMatchesSox)
{
    if (std::system("sox --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    constexpr int32_t n = 1000;
    const std::string in = folder + "/in.raw", out = folder + "/out.raw";
    {
        std::vector<int16_t> v(n);
        for (int32_t i = 0; i < n; ++i)
            v[i] = static_cast<int16_t>(i % 2 ? 20000 : -12000);
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), n * 2);
    }
    const std::string command = "sox -D -t raw -r 44100 -e signed-integer -b 16 -c 1 -L \"" + in +
                                "\" -t raw -e signed-integer -b 16 -L \"" + out + "\" fade t " +
                                std::to_string(n) + "s 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<int16_t> sox(n);
    std::ifstream(out, std::ios::binary).read(reinterpret_cast<char*>(sox.data()), n * 2);

    ProjektInfo* p = Make("Fade.RAP", Layout::Mono, n, 16);
    ASSERT_NE(p, nullptr);
    Channel c(n);
    for (int32_t i = 0; i < n; ++i)
        c[i] = i % 2 ? 20000.0f : -12000.0f;
    Write(p, {c});
    SetRange(p, 0, n);
    ASSERT_EQ(FadeProjektRange(p, 0, 100, 0), 1);
    const Channel ours = Read(p)[0];
    for (int32_t i = 0; i < n; ++i)
        ASSERT_NEAR(ours[i], sox[i], 2.0f) << i;
}

} // namespace
