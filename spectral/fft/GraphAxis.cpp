// The zoom steps and note labels of the spectral graphs' frequency axis.

#include "spectral/fft/GraphAxis.h"

#include <algorithm>
#include <cmath>

void ZoomStepIn(ZoomStepState* z)
{
    z->zs_Toggled = false;
    if (z->zs_Step >= 11.0f) {
        z->zs_Step = 10.0f;
        return;
    }
    z->zs_Step += 1.0f;
}

void ZoomStepOut(ZoomStepState* z)
{
    z->zs_Toggled = false;
    if (z->zs_Step < 0.0f) {
        z->zs_Step = 0.0f;
        return;
    }
    // The step may go one below 0 once; the next "Out" brings it back.
    z->zs_Step -= 1.0f;
}

void ZoomStepToggle(ZoomStepState* z, float target)
{
    if (!z->zs_Toggled) {
        z->zs_Saved = z->zs_Step;
        z->zs_Step = target;
        z->zs_Toggled = true;
    } else {
        z->zs_Step = z->zs_Saved;
        z->zs_Toggled = false;
    }
}

int16_t ZoomxOfStep(float step, int32_t freqLinVsLog)
{
    const double z = std::clamp(static_cast<double>(step), 0.0, 1000.0);
    double zoomx;
    if (freqLinVsLog == 1) {
        zoomx = z * 100.0;
    } else {
        zoomx = std::pow(2.0, std::min(z, 11.0));
        if (zoomx <= 1.0)
            zoomx = 0.0;
    }
    return static_cast<int16_t>(std::clamp(zoomx, 0.0, 1000.0));
}

float ScrollToKeepLeftEdge(const FreqAxis& axis, double leftBin, int32_t n, int32_t zoomx)
{
    if (zoomx == 0)
        return 0.0f;
    double scroll;
    if (!axis.log) {
        const double room = n / 2.0 - axis.V;
        scroll = room > 0.0 ? 1000.0 * leftBin / room : 0.0;
    } else {
        scroll = axis.M > 0.0 ? 1000.0 * (leftBin - 1.0) / axis.M - 1.0 : 0.0;
    }
    return static_cast<float>(std::clamp(scroll, 0.0, 1000.0));
}

std::string NoteLabelFromSemitone(int32_t k)
{
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (k >= -87 && k <= -70)
        return "  ";
    if (k < -69 || k > 72)
        return std::string();
    const int32_t i = k + 69;
    const char* name = kNames[i % 12];
    // The sharp follows the octave number: "C0#".
    std::string s(1, name[0]);
    s += std::to_string(i / 12);
    if (name[1] == '#')
        s += '#';
    return s;
}

std::vector<NoteTick> NoteAxisTicks(const FreqAxis& axis, int32_t sampleRate, int32_t n)
{
    std::vector<NoteTick> ticks;
    if (!axis.log || axis.F0 <= 0.0 || axis.F1 <= axis.F0 || sampleRate <= 0 || n <= 0)
        return ticks;
    const double span = 12.0 * std::log2(axis.F1 / axis.F0);
    const int32_t step = std::max<int32_t>(1, static_cast<int32_t>(span / 12.0));
    const int32_t count = std::max<int32_t>(static_cast<int32_t>(span), 150) + 1;
    // The left-edge bin number is taken as a frequency here, so the loop starts well below the
    // edge and the visible notes are those the step meets.
    int32_t k = static_cast<int32_t>(12.0 * std::log2(axis.F0 / 880.0));
    const GraphRect& r = axis.rect;
    for (int32_t i = 0; i < count; ++i) {
        k += step;
        const double hz = 880.0 * std::pow(2.0, k / 12.0);
        const double x = axis.XOfBin(hz * n / sampleRate);
        if (x > r.left && x <= r.right)
            ticks.push_back({x, k});
    }
    return ticks;
}
