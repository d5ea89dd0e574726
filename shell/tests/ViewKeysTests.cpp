// The view's own keys: the temporary tool switches of '.' and '-', the K state, the scrub speed
// from the pointer, and the wheel's table.

#include "shell/Accel.h"
#include "store/Settings.h"
#include "shell/ViewKeys.h"

#include <gtest/gtest.h>

namespace {

class ViewKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMode = Settings.MouseMode;
        Settings.MouseMode = 1;
        TemporaryToolMode = 0;
        TemporaryToolWaits = 0;
        KKeyHeld = 0;
    }
    void TearDown() override { Settings.MouseMode = savedMode; }
    int32_t savedMode = 0;
};

} // namespace

TEST_F(ViewKeysTest, PeriodAndMinusSwitchOnlyFromRangeModeWhileHeld)
{
    EXPECT_EQ(HandleViewKeyDown(nullptr, vk::OemPeriod, 0, 0), 1);
    EXPECT_EQ(Settings.MouseMode, 2);
    // Auto-repeat keeps the switch.
    HandleViewKeyDown(nullptr, vk::OemPeriod, 1, kKeyRepeatFlag);
    EXPECT_EQ(Settings.MouseMode, 2);
    HandleViewKeyUp(nullptr, vk::OemPeriod, 1, 0, false);
    EXPECT_EQ(Settings.MouseMode, 1);

    HandleViewKeyDown(nullptr, vk::OemMinus, 0, 0);
    EXPECT_EQ(Settings.MouseMode, 4);
    HandleViewKeyUp(nullptr, vk::OemMinus, 1, 0, false);
    EXPECT_EQ(Settings.MouseMode, 1);

    // From any other tool the keys do nothing.
    Settings.MouseMode = 8;
    HandleViewKeyDown(nullptr, vk::OemMinus, 0, 0);
    EXPECT_EQ(Settings.MouseMode, 8);
    HandleViewKeyUp(nullptr, vk::OemMinus, 1, 0, false);
    EXPECT_EQ(Settings.MouseMode, 8);
}

TEST_F(ViewKeysTest, ReleasedDuringADragTheSwitchWaitsForTheButton)
{
    HandleViewKeyDown(nullptr, vk::OemPeriod, 0, 0);
    HandleViewKeyUp(nullptr, vk::OemPeriod, 1, 0, true);
    EXPECT_EQ(Settings.MouseMode, 2);
    EndTemporaryToolAfterDrag();
    EXPECT_EQ(Settings.MouseMode, 1);
    // Without a waiting switch the button's release changes nothing.
    Settings.MouseMode = 2;
    EndTemporaryToolAfterDrag();
    EXPECT_EQ(Settings.MouseMode, 2);
}

TEST_F(ViewKeysTest, KIsHeldUntilAnyOtherKey)
{
    EXPECT_EQ(HandleViewKeyDown(nullptr, 'K', 0, 0), 1);
    EXPECT_EQ(KKeyHeld, 1);
    HandleViewKeyDown(nullptr, 'A', 0, 0);
    EXPECT_EQ(KKeyHeld, 0);
    HandleViewKeyDown(nullptr, 'K', 0, 0);
    HandleViewKeyUp(nullptr, 'K', 1, 0, false);
    EXPECT_EQ(KKeyHeld, 0);
}

TEST(ScrubSpeed, FollowsThePointerByScrubbingMode)
{
    // Absolute: the middle of a 400-pixel view at 100 is 300; a quarter width is 1.0.
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(1, 300, 100, 400, false, 0, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(1, 400, 100, 400, false, 0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(1, 250, 100, 400, false, 0, 0.0), -0.5);
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(1, 100000, 100, 400, false, 0, 0.0), 2.0);
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(1, -100000, 100, 400, false, 0, 0.0), -2.0);
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(1, 50, 0, 3, false, 0, 0.7), 0.7);
    // Relative: 0.02 per pixel from the play position.
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(0, 150, 0, 400, true, 100, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(0, 150, 0, 400, false, 100, 0.3), 0.3);
    // From the pointer: unchanged, but still limited.
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(2, 150, 0, 400, true, 100, 0.4), 0.4);
    EXPECT_DOUBLE_EQ(ScrubSpeedFor(2, 150, 0, 400, true, 100, 9.0), 2.0);
}

TEST(Wheel, TableByKeysAndProjectKind)
{
    struct Case {
        bool ctrl, shift, vip;
        WheelOp up, down;
    } cases[] = {
        {false, false, false, WheelOp::ScrollStepLeft, WheelOp::ScrollStepRight},
        {true, false, true, WheelOp::ZoomIn, WheelOp::ZoomOut},
        {false, true, true, WheelOp::ZoomWaveIn, WheelOp::ZoomWaveOut},
        {false, true, false, WheelOp::VZoomIn, WheelOp::VZoomOut},
        {true, true, false, WheelOp::VScrollHalfUp, WheelOp::VScrollHalfDown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WheelOperation(true, c.ctrl, c.shift, c.vip), c.up);
        EXPECT_EQ(WheelOperation(false, c.ctrl, c.shift, c.vip), c.down);
        EXPECT_EQ(WheelReportsHandled(c.ctrl, c.shift), !c.ctrl && !c.shift);
    }
}
