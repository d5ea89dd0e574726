// The pencil of wave projects: a stroke draws a straight line between the pen positions, the
// volume pen scales by its height, a view too coarse refuses, and without wave undo the question
// at the end can take the stroke back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/StringTable.h"
#include "shell/Pencil.h"
#include "shell/ViewMouse.h"
#include "store/Settings.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

namespace {

// Draws pencil strokes on a mono 16-bit RAM project and reads the samples back. The fixture lays a
// view of one sample per pixel over 2000 samples of value 1000, so a pen x is also a sample index
// and an untouched sample is easy to tell. A stroke runs DrawSamplesWithMouse, PencilMove,
// PencilUp. Since wave undo is off, PencilUp asks whether to keep the drawing, so a test must
// queue its answer before that call.
class PencilTest : public StoreFixture {
protected:
    ProjektInfo* p = nullptr;
    // Taken when the fixture object is built, before SetUp changes the global; gtest builds a new
    // object for each test.
    int32_t savedMode = WaveMouseMode;

    void SetUp() override
    {
        StoreFixture::SetUp();
        Settings.UndoFlags &= ~kUndoFlagWave;
        NewProjektInfo r{};
        r.np_Length = 2000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Pen.rap";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        p = CreateProjekt(&r);
        ASSERT_NE(p, nullptr);
        p->pi_Displays = 1;
        p->pi_VisibleStartChannels[0] = 0;
        p->pi_VisibleEndChannels[0] = 1;
        // 1000 pixels for samples 0..1000: one sample a pixel; values 32767 at the top, -32768
        // at the bottom of 200 rows.
        TrackSectionView& v = View();
        v.tsv_Left = 0;
        v.tsv_Top = 0;
        v.tsv_Width = 1000;
        v.tsv_Height = 200;
        v.tsv_FirstSample = 0;
        v.tsv_LastSample = 1000;
        v.tsv_TopValue = 32767;
        v.tsv_BottomValue = -32768;
        // A value other than 0 lets the tests tell silence, a drawn line and untouched samples
        // apart.
        Fill(1000);
        WaveMouseMode = 8;
    }
    void TearDown() override
    {
        WaveMouseMode = savedMode;
        StoreFixture::TearDown();
    }
    // Returns a reference into the project, so a test that changes the zoom here changes what the
    // pencil sees.
    TrackSectionView& View() { return GetProjektSample(p, 0)->si_DisplayViews[0]; }
    void Fill(int16_t value)
    {
        VPointer* w = CreateShortPointer(GetProjektSample(p, 0), 0, VP_WRITE, VP_HERE, 0);
        for (int i = 0; i < 2000; ++i) {
            vp_detail::Store(w, value);
            vp_detail::Forward(w);
        }
        FreeVPointer(w, VP_HERE);
    }
    std::vector<int> Read(int32_t from, int32_t count)
    {
        std::vector<int> out;
        VPointer* r = CreateShortPointer(GetProjektSample(p, 0), from, VP_READ, VP_HERE, 0);
        for (int i = 0; i < count; ++i) {
            out.push_back(int(PeekSample(r)));
            vp_detail::Forward(r);
        }
        FreeVPointer(r, VP_HERE);
        return out;
    }
    static int32_t Row(int32_t value) { return int32_t((32767.0 - value) * 200 / 65535.0); }
};

TEST_F(PencilTest, AStrokeDrawsAStraightLineIncludingItsEnd)
{
    ui.QueueAnswer(1);  // keep the drawing
    ASSERT_EQ(DrawSamplesWithMouse(p, 100, 100), 1);
    const int start = int(PixelToValue(&View(), 100));
    EXPECT_EQ(Read(100, 1)[0], start);
    PencilMove(p, 110, 0);
    // Twelve samples, 100 to 111: index 10 is the pen's new position and index 11 the first one
    // past it.
    const std::vector<int> line = Read(100, 12);
    EXPECT_EQ(line[10], int(PixelToValue(&View(), 0))) << "the new end is drawn";
    // The pen rises from the middle row to row 0, so the values may only grow.
    for (int i = 1; i < 10; ++i)
        EXPECT_LE(line[size_t(i - 1)], line[size_t(i)]) << i;
    EXPECT_EQ(line[11], 1000) << "nothing past the pen";
    PencilUp(p);
    EXPECT_EQ(Read(105, 1)[0], line[5]);
}

TEST_F(PencilTest, TheVolumePenScalesByItsHeight)
{
    WaveMouseMode = 16;
    ui.QueueAnswer(1);
    ASSERT_EQ(DrawSamplesWithMouse(p, 100, 100), 1);
    PencilMove(p, 120, 200);  // the bottom: silence
    const std::vector<int> v = Read(100, 20);
    // If the gain falls straight from about 1 to 0 over 20 samples, sample 119 keeps about 1000 /
    // 20 = 50.
    EXPECT_LT(v[19], 100) << "near the bottom: almost silence";
    EXPECT_EQ(Read(120, 1)[0], 1000) << "the volume pen leaves its end sample";
    EXPECT_GT(v[0], 900) << "the stroke starts at the pen's middle height: the samples about kept";
    PencilUp(p);
}

TEST_F(PencilTest, ACoarseViewRefusesAndUndoTakesTheStrokeBack)
{
    RegisterString(IdsZoomTooCoarse, "Die Zoomstufe ist zu grob zum Zeichnen");
    // 5001 samples on 1000 pixels is just over five samples a pixel.
    View().tsv_LastSample = 5001;
    EXPECT_EQ(DrawSamplesWithMouse(p, 100, 100), 0);
    EXPECT_TRUE(ui.ShownContaining("Die Zoomstufe ist zu grob"));
    View().tsv_LastSample = 1000;
    ui.QueueAnswer(0);  // "Undo"
    ASSERT_EQ(DrawSamplesWithMouse(p, 100, 0), 1);
    PencilMove(p, 150, 0);
    // Shows that the stroke did change the samples; without it the last check would also pass if
    // nothing had been drawn.
    EXPECT_NE(Read(120, 1)[0], 1000);
    PencilUp(p);
    EXPECT_EQ(Read(100, 60), std::vector<int>(60, 1000));
}

} // namespace
