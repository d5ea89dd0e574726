#include "shell/ViewKeys.h"

#include "shell/Accel.h"
#include "store/Settings.h"

#include <algorithm>

int32_t PlayWhileHeld = 0;
int32_t KKeyHeld = 0;
int32_t TemporaryToolMode = 0;
int32_t TemporaryToolWaits = 0;
double ScrubSpeed = 1.0;
int32_t ScrubOrigin = 0;

namespace {

constexpr int32_t kRangeMode = 1;
constexpr int32_t kObjectMode = 2;
constexpr int32_t kCurveMode = 4;

bool IsToolKey(uint16_t key)
{
    return key == vk::OemPeriod || key == vk::OemMinus;
}

} // namespace

int HandleViewKeyDown(ProjektInfo*, uint16_t key, int, uint32_t)
{
    if (key != 'K')
        KKeyHeld = 0;
    if (IsToolKey(key)) {
        if (Settings.MouseMode == kRangeMode) {
            Settings.MouseMode = key == vk::OemPeriod ? kObjectMode : kCurveMode;
            TemporaryToolMode = kRangeMode;
            TemporaryToolWaits = 0;
        }
        PlayWhileHeld = 0;
        return 1;
    }
    if (key == 'K') {
        KKeyHeld = 1;
        PlayWhileHeld = 0;
        return 1;
    }
    // Not built yet: Space, Insert and numpad 0 start playback here (they need the engine's
    // play toggle and play-while-held start); until then the keys reach the accelerators.
    if (key == vk::Space || key == vk::Insert || key == vk::Numpad0)
        return 0;
    PlayWhileHeld = 0;
    return 0;
}

int HandleViewKeyUp(ProjektInfo*, uint16_t key, int, uint32_t, bool leftButtonDown)
{
    if (IsToolKey(key) && TemporaryToolMode) {
        if (leftButtonDown) {
            TemporaryToolWaits = 1;
        } else {
            Settings.MouseMode = TemporaryToolMode;
            TemporaryToolMode = 0;
            TemporaryToolWaits = 0;
        }
    }
    if (key == 'K') {
        KKeyHeld = 0;
        return 1;
    }
    KKeyHeld = 0;
    return IsToolKey(key) ? 1 : 0;
}

void EndTemporaryToolAfterDrag()
{
    if (!TemporaryToolWaits)
        return;
    Settings.MouseMode = TemporaryToolMode;
    TemporaryToolMode = 0;
    TemporaryToolWaits = 0;
}

double ScrubSpeedFor(int scrubbingMode, int x, int viewLeft, int viewWidth, bool hasPlayPixel, int playPixel,
                     double current)
{
    double speed = current;
    if (scrubbingMode == 1) {
        const int quarter = viewWidth / 4;
        // A view narrower than four pixels has no scale; the speed stays.
        if (quarter > 0)
            speed = static_cast<double>(x - (viewLeft + viewWidth / 2)) / quarter;
    } else if (scrubbingMode == 0) {
        if (hasPlayPixel)
            speed = (x - playPixel) * 0.02;
    }
    return std::clamp(speed, -2.0, 2.0);
}

WheelOp WheelOperation(bool up, bool ctrl, bool shift, bool vip)
{
    if (ctrl && shift)
        return up ? WheelOp::VScrollHalfUp : WheelOp::VScrollHalfDown;
    if (ctrl)
        return up ? WheelOp::ZoomIn : WheelOp::ZoomOut;
    if (shift) {
        if (vip)
            return up ? WheelOp::ZoomWaveIn : WheelOp::ZoomWaveOut;
        return up ? WheelOp::VZoomIn : WheelOp::VZoomOut;
    }
    return up ? WheelOp::ScrollStepLeft : WheelOp::ScrollStepRight;
}

bool WheelReportsHandled(bool ctrl, bool shift)
{
    return !ctrl && !shift;
}
