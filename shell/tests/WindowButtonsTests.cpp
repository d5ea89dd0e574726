// Slider value laws and the labels of the track sliders.
#include "shell/WindowButtons.h"

#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/WindowButton.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

WindowButton Slider(int32_t min, int32_t def, int32_t max, int32_t value)
{
    WindowButton s{};
    s.wb_X = 100;
    s.wb_Y = 50;
    s.wb_Width = 160;
    s.wb_Height = 10;
    s.wb_KnobWidth = 10;
    s.wb_Min = min;
    s.wb_Default = def;
    s.wb_Max = max;
    s.wb_Step = 1000;
    PlaceSliderKnob(&s, value);
    return s;
}

TEST(WindowButtons, TrackLabelsInDecibels)
{
    // The volume label reads what the mixer's fader text reads, to the tenth (-2.7 was shown
    // as "V -2 dB" beside a fader reading -2.7).
    struct Case {
        int32_t value;
        const char* label;
    };
    auto project = std::make_unique<ProjektInfo>();
    auto track = std::make_unique<SampleInfo>();
    for (Case c : {Case{32767, "V 0.0 dB"}, Case{0, "V -6.0 dB"}, Case{-32768, "V -90.0 dB"}, Case{16384, "V -2.5 dB"},
                   Case{15293, "V -2.7 dB"}, Case{-16384, "V -12.0 dB"}, Case{98303, "V 6.0 dB"}}) {
        track->si_Volume = c.value;
        FormatTrackVolumeLabel(project.get(), track.get());
        EXPECT_STREQ(track->si_VolumeSlider.wb_Label, c.label) << c.value;
    }
    EXPECT_EQ(TrackPanDbNumber(16384), -6);
    EXPECT_EQ(TrackPanDbNumber(-16384), -6);
    EXPECT_EQ(TrackPanDbNumber(32767), -90);
    EXPECT_EQ(TrackPanDbNumber(40000), -90);   // held to 32767 first
    EXPECT_EQ(TrackPanDbNumber(0), 0);

    track->si_Pan = 50000;
    FormatTrackPanLabel(project.get(), track.get());
    EXPECT_STREQ(track->si_PanSlider.wb_Label, "P -90 dB");
    EXPECT_EQ(track->si_Pan, 32767);
}

TEST(WindowButtons, KnobPositionFollowsTheValue)
{
    WindowButton s = Slider(-32768, 0, 32767, -32768);
    EXPECT_EQ(s.wb_KnobLeft, 100);
    EXPECT_EQ(s.wb_KnobRight, 110);
    PlaceSliderKnob(&s, 32767);
    EXPECT_EQ(s.wb_KnobLeft, 250);
    PlaceSliderKnob(&s, 99999);
    EXPECT_EQ(s.wb_Value, 32767);
    WindowButton flat = Slider(5, 5, 5, 5);
    EXPECT_EQ(flat.wb_KnobLeft, 100);
}

TEST(WindowButtons, ClicksBesideTheKnobStepWithinTheRange)
{
    auto project = std::make_unique<ProjektInfo>();
    auto track = std::make_unique<SampleInfo>();
    WindowButton s = Slider(-32768, 0, 32767, 32000);
    EXPECT_EQ(SliderHitTest(project.get(), track.get(), &s, 259, 55), 2);
    EXPECT_EQ(s.wb_Value, 32767);                 // never past the maximum
    PlaceSliderKnob(&s, 0);
    EXPECT_EQ(SliderHitTest(project.get(), track.get(), &s, 101, 55), 1);
    EXPECT_EQ(s.wb_Value, -1000);
    EXPECT_EQ(SliderHitTest(project.get(), track.get(), &s, 50, 55), 0);
    EXPECT_EQ(SliderHitTest(project.get(), track.get(), &s, 260, 60), 2); // edges included
    PlaceSliderKnob(&s, 0);
    EXPECT_EQ(SliderResetHitTest(project.get(), track.get(), &s, 101, 55), 1);
    EXPECT_EQ(s.wb_Value, -32768);
}

TEST(WindowButtons, ADragOverTheFullTravelMovesOverTheFullRange)
{
    auto project = std::make_unique<ProjektInfo>();
    auto track = std::make_unique<SampleInfo>();
    WindowButton s = Slider(-32768, 0, 32767, -32768);
    ASSERT_EQ(SliderHitTest(project.get(), track.get(), &s, s.wb_KnobLeft + 5, 55), 3);
    EXPECT_EQ(SliderDrag.sd_Slider, &s);
    s.wb_Value = SliderDragStep(&SliderDrag, s.wb_KnobLeft + 5 + 150);
    EXPECT_EQ(s.wb_Value, 32767);
    s.wb_Value = SliderDragStep(&SliderDrag, -1000);   // held to the slider
    EXPECT_EQ(s.wb_Value, -32768);
    SliderDrag = {};
}

TEST(WindowButtons, LinkedVolumeFollowsAndStaysInRange)
{
    // Same ratio of full scale: the partner halves when this track halves.
    EXPECT_EQ(LinkedTrackVolume(32767, 0, 32767, -32768, 98303), 0);
    // From -32768 the old level counts as 1/32768 of full scale ...
    EXPECT_EQ(LinkedTrackVolume(-32768, -32767, -32768, -32768, 98303), -32767);
    // ... and a big step does not overflow: it is held to the slider's maximum.
    EXPECT_EQ(LinkedTrackVolume(-32768, 98303, 32767, -32768, 98303), 98303);
    EXPECT_EQ(LinkedTrackVolume(0, -32768, 0, -32768, 98303), -32767);
}

TEST(WindowButtons, PointsOnTheEdgesHitTheButton)
{
    WindowButton b{};
    b.wb_X = 10;
    b.wb_Y = 20;
    b.wb_Width = 15;
    b.wb_Height = 14;
    EXPECT_TRUE(PtInWindowButton(&b, 10, 20));
    EXPECT_TRUE(PtInWindowButton(&b, 25, 34));
    EXPECT_FALSE(PtInWindowButton(&b, 26, 34));
    EXPECT_FALSE(PtInWindowButton(&b, 10, 19));
}

} // namespace
