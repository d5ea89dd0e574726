// The filter on a file-backed record: reading ahead and writing behind through two pointers
// on the same channel file, across many pages of a small cache, must give what it gives in RAM.
#include <gtest/gtest.h>

#include <cmath>

#include "spectral/fft/FftFilter.h"
#include "spectral/SpectralParams.h"
#include "store/SystemBase.h"
#include "store/testing/ConvTestSupport.h"

namespace {

class FileBackedFilter : public StoreTempTest {};

TEST_F(FileBackedFilter, SameResultAsInRam)
{
    SysBase->sb_MaxPages = 4;
    WorkingSpectralParams = {};
    SetFftFilterDefaults(&WorkingSpectralParams);
    WorkingSpectralParams.s.FirstUse = 1;
    ResizeFilterCurves();
    for (int32_t k = 0; k < 1024; ++k)
        WorkingSpectralParams.s.Curves[0].FilterCurve[k] = k < 100 ? 1.0f : 0.25f;
    const int32_t frames = 120000;
    std::vector<std::vector<float>> results;
    for (uint32_t storage : {MEM_RAM, MEM_HD}) {
        ProjektInfo* p = MakeWave(storage == MEM_HD ? "Filter.HDP" : "Filter.RAP", storage | MEM_STEREO, 1, frames, 16);
        ASSERT_NE(p, nullptr);
        SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
        VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
        for (int32_t i = 0; i + 1 < s->si_Length; ++i)
            PutNextSample(vp, static_cast<float>(6000.0 * std::sin(i * 0.031) + 3000.0 * std::sin(i * 0.7)));
        DeleteVPointer(vp, VP_HERE);
        ASSERT_EQ(FftFilterRange(1, s, nullptr, 5000, 100000, 0, 2, 2, 2, 0, 0), 1);
        results.push_back(Values(s));
        DeleteProjekt(p);
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_TRUE(results[0] == results[1]);
    FreeFftFilterRt();
}

} // namespace
