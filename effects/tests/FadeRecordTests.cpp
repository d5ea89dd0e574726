// The fade on channel records: the record's values against the value kernel over a range longer
// than one piece, the overview level faded with the same curve, and an Escape that stops the
// record but not its overview.
#include "effects/Fade.h"

#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These tests fade a 16-bit record with FadeRecord and compare it and its overview in si_SubSample
// with Fade16 run on plain vectors. The overview has to be read before the fade, because the fade
// changes it in place. Comparisons are exact, so record and vector must go through the same
// fixed-point steps.
class FadeRecordTest : public StoreFixture {
protected:
    // Builds a project with a single RAM track and fills it sample by sample. It returns nullptr
    // if the project can't be created, so callers check before use. The write pointer is freed
    // before the record is handed out.
    SampleInfo* Record(const std::vector<int16_t>& values)
    {
        NewProjektInfo r{};
        r.np_Length = static_cast<int32_t>(values.size());
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Fade.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p)
            return nullptr;
        SampleInfo* record = ListFirst<SampleInfo>(&p->pi_Samples);
        VPointer* vp = CreateSamplePointer(record, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (int16_t v : values)
            PutNextSample(vp, v);
        FreeVPointer(vp, VP_HERE);
        return record;
    }
    // Works for the overview as well, since the length is taken from whichever record is passed
    // in.
    static std::vector<int16_t> Read(SampleInfo* record)
    {
        std::vector<int16_t> v(static_cast<size_t>(record->si_Length));
        VPointer* vp = CreateSamplePointer(record, 0, VP_READ, VP_HERE, 0);
        for (int16_t& x : v)
            x = static_cast<int16_t>(GetNextSample(vp));
        FreeVPointer(vp, VP_HERE);
        return v;
    }
};

TEST_F(FadeRecordTest, RecordAndOverviewFollowTheCurve)
{
    std::vector<int16_t> in(20000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(i % 2 ? 12000 : -9000);
    SampleInfo* s = Record(in);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->si_SubSample, nullptr);
    const auto overviewBefore = Read(s->si_SubSample);

    // The curve holds no length: Fade16 spreads it over the span it is given. That is why one
    // curve serves both 16640 samples and 130 overview values.
    const FadeCurve curve = FadeSetup(100, 0, 60);
    ContinueFlag = 1;
    FadeRecord(curve, s, 1280, 17920);

    std::vector<int16_t> expect = in;
    // One call over the whole range, so the record only matches if its gain runs on without a jump
    // from piece to piece.
    Fade16(curve, std::span<int16_t>(expect.data() + 1280, 17920 - 1280), -32768, 32767);
    EXPECT_EQ(Read(s), expect);

    std::vector<int16_t> overview = overviewBefore;
    // One overview value stands for 128 samples: 1280 / 128 = 10 and 17920 / 128 = 140, end
    // exclusive.
    Fade16(curve, std::span<int16_t>(overview.data() + 10, 140 - 10), -32768, 32767);
    EXPECT_EQ(Read(s->si_SubSample), overview);
}

TEST_F(FadeRecordTest, EscapeStopsTheRecordButNotItsOverview)
{
    std::vector<int16_t> in(5000, 10000);
    SampleInfo* s = Record(in);
    ASSERT_NE(s, nullptr);
    const auto overviewBefore = Read(s->si_SubSample);
    // The flag is already down when the fade starts, so not even the first sample may change; a
    // fade-in from 0 would turn it from 10000 to 0.
    ContinueFlag = 0;
    FadeRecord(FadeSetup(0, 100, 0), s, 0, 5000);
    EXPECT_EQ(ContinueFlag, 0);
    ContinueFlag = 1;
    EXPECT_EQ(Read(s), in);
    std::vector<int16_t> overview = overviewBefore;
    // 5000 / 128 gives 39 whole overview values, covering 4992 samples. Anything the overview
    // holds for the last 8 samples is expected unchanged.
    Fade16(FadeSetup(0, 100, 0), std::span<int16_t>(overview.data(), 5000 / 128), -32768, 32767);
    EXPECT_EQ(Read(s->si_SubSample), overview);
}

} // namespace
