// The inverted sliders of the settings dialogs: every scroll code, the ends, and the bar.
#include "shell/ui/dialogs/Sliders.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

TEST(Sliders, ScrollCodesOnMax127)
{
    struct Case {
        int code;
        int32_t thumb, value;
        int32_t newValue, position; // position -1: bar not touched
    } cases[] = {
        {SB_PAGEUP, 0, 120, 120, 7},   // would cross the top: nothing changes
        {SB_PAGEUP, 0, 117, 127, 0},
        {SB_PAGEUP, 0, 50, 60, 67},
        {SB_LINEUP, 0, 120, 121, 6},
        {SB_LINEUP, 0, 127, 127, 0},   // stops at the top
        {SB_LINEDOWN, 0, 1, 0, 127},
        {SB_LINEDOWN, 0, 0, 0, 127},   // stops at the bottom
        {SB_PAGEDOWN, 0, 9, 9, 118},   // would cross the bottom: nothing changes
        {SB_PAGEDOWN, 0, 10, 0, 127},
        {SB_THUMBTRACK, 27, 5, 100, 27},
        {SB_THUMBPOSITION, 127, 5, 0, 127},
        {SB_TOP, 0, 3, 127, 0},
        {SB_BOTTOM, 0, 100, 0, 127},
        {SB_ENDSCROLL, 40, 64, 64, -1},
        {99, 40, 64, 64, -1},
    };
    for (const Case& c : cases) {
        int32_t position = -2;
        EXPECT_EQ(SliderScrollValue(c.code, c.thumb, 127, c.value, &position), c.newValue)
            << "code " << c.code << " value " << c.value;
        EXPECT_EQ(position, c.position) << "code " << c.code << " value " << c.value;
    }
}

TEST(Sliders, BarKeepsTopAsMaximum)
{
    QScrollBar bar(Qt::Vertical);
    InitSlider(&bar, 127, 120);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 127);
    EXPECT_EQ(bar.value(), 7);
    SetSliderPos(&bar, 127, 0);
    EXPECT_EQ(bar.value(), 127);

    int32_t value = 120;
    value = SliderScroll(SB_TOP, 0, &bar, 127, value);
    EXPECT_EQ(value, 127);
    EXPECT_EQ(bar.value(), 0); // thumb at the top

    bar.setValue(55); // the end-scroll of a drag leaves the bar where it is
    value = SliderScroll(SB_ENDSCROLL, 0, &bar, 127, value);
    EXPECT_EQ(value, 127);
    EXPECT_EQ(bar.value(), 55);
}

TEST(Sliders, ProgrammaticMovesSendNoScrollActions)
{
    QScrollBar bar(Qt::Vertical);
    int actions = 0;
    int changes = 0;
    QObject::connect(&bar, &QAbstractSlider::actionTriggered, [&](int) { ++actions; });
    QObject::connect(&bar, &QAbstractSlider::valueChanged, [&](int) { ++changes; });
    InitSlider(&bar, 100, 30);
    SetSliderPos(&bar, 100, 10);
    SliderScroll(SB_LINEUP, 0, &bar, 100, 10);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bar.value(), 89);
}

} // namespace
