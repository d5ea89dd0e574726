/*
 * Turns scroll actions into setting values and moves the bars to match. SliderScrollValue does the
 * arithmetic without touching a widget, SliderScroll applies its result, and bar moves end in
 * MoveBar with the bar's signals blocked. No value is kept here: the caller passes in the current
 * one and stores the one returned.
 */
#include "shell/ui/dialogs/Sliders.h"

#include <QAbstractSlider>
#include <QSignalBlocker>

namespace {

constexpr int32_t kPage = 10;

void MoveBar(QAbstractSlider* bar, int32_t position)
{
    if (!bar)
        return;
    // Programmatic moves must not come back as new scroll actions.
    QSignalBlocker block(bar);
    bar->setSliderPosition(position);
    bar->setValue(position);
    bar->update();
}

} // namespace

void InitSlider(QAbstractSlider* bar, int32_t max, int32_t value)
{
    if (!bar)
        return;
    // Changing the range can shift the position and emit a signal, so the block has to start
    // before setRange.
    QSignalBlocker block(bar);
    bar->setRange(0, max);
    bar->setSingleStep(1);
    bar->setPageStep(kPage);
    MoveBar(bar, max - value);
}

void SetSliderPos(QAbstractSlider* bar, int32_t max, int32_t value)
{
    MoveBar(bar, max - value);
}

int32_t SliderScrollValue(int code, int32_t thumb, int32_t max, int32_t value, int32_t* position)
{
    int32_t v = value;
    int32_t pos = -1;
    switch (code) {
    case SB_LINEUP:
        if (v < max)
            ++v;
        pos = max - v;
        break;
    case SB_LINEDOWN:
        if (v > 0)
            --v;
        pos = max - v;
        break;
    case SB_PAGEUP:
        // With max 100, a value of 95 stays 95 because it exceeds 90; position 5 is still
        // reported.
        if (v <= max - kPage)
            v += kPage;
        pos = max - v;
        break;
    case SB_PAGEDOWN:
        if (v >= kPage)
            v -= kPage;
        pos = max - v;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        v = max - thumb;
        pos = thumb;
        break;
    case SB_TOP:
        v = max;
        pos = 0;
        break;
    case SB_BOTTOM:
        v = 0;
        pos = max;
        break;
    default:
        break;
    }
    if (position)
        *position = pos;
    return v;
}

int32_t SliderScroll(int code, int32_t thumb, QAbstractSlider* bar, int32_t max, int32_t value)
{
    int32_t position = -1;
    int32_t v = SliderScrollValue(code, thumb, max, value, &position);
    if (position >= 0)
        MoveBar(bar, position);
    return v;
}
