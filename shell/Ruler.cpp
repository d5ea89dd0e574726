/*
 * Computes where ruler ticks, time labels and level marks go, without drawing. RulerPositions
 * lists candidate positions for one view and says whether they need rounding mode; the caller
 * resets a RulerPlacement and feeds the positions in ascending order to PlaceRulerTick, which
 * appends marks. In rounding mode PositionRoundness picks the label among nearby candidates, and
 * the state carried between calls holds the best one so far and, later, the repeat period.
 */
#include "shell/Ruler.h"

#include "engine/EngineState.h"
#include "engine/display/PositionText.h"
#include "store/Projekt.h"
#include "store/TrackView.h"

#include <algorithm>
#include <cmath>

namespace {

// A fixed minimum spacing between labels placed by roundness.
constexpr int32_t kRoundLabelSpacing = 80;

// Rounds down to the leading digit's step, so from 1 upward the result never exceeds n: 226 has
// power 100 and lead 2 and gives 200, while 7300 gives 5000.
int32_t LeadingDigitStep(int64_t n)
{
    if (n < 1)
        return 1;
    int64_t power = 1;
    while (n / power >= 10)
        power *= 10;
    const int64_t lead = n / power;
    const int64_t step = lead == 1 ? 1 : lead < 5 ? 2 : 5;
    return static_cast<int32_t>(std::min<int64_t>(step * power, INT32_MAX));
}

} // namespace

int32_t NiceStep125(int32_t n)
{
    return LeadingDigitStep(n);
}

// Converts samples to the project's unit, rounds there and converts back. At 44100 Hz in
// milliseconds, 10000 samples are 226 ms, rounded to 200 ms, which is 8820 samples. Units without
// a case, and a rate of 0, keep n.
int32_t NiceStep(const ProjektInfo* project, int32_t n)
{
    const double rate = project->pi_SampleRate;
    int64_t result = n;
    if (rate > 0) {
        switch (project->pi_TimeUnit) {
        case TU_SAMPLES:
            result = NiceStep125(n);
            break;
        case TU_MILLISECONDS: {
            const int32_t e = NiceStep125(static_cast<int32_t>(n * 1000.0 / rate));
            result = static_cast<int64_t>(rate * e * 0.001);
            break;
        }
        case 3:
        case 4:
        case 5: {
            const double fps = TimeCodeFps > 0 ? TimeCodeFps : TimeCodeFpsStart;
            // A count truncated to 0 becomes 1, so the step is never finer than one frame: at
            // 44100 Hz and 25 fps, 1000 samples give 1764.
            const int32_t frames = NiceStep125(static_cast<int32_t>(n * fps / rate));
            result = static_cast<int64_t>(rate * frames / fps);
            break;
        }
        case TU_CDTIME: {
            const int32_t frames = NiceStep125(static_cast<int32_t>(n * 75.0 / rate));
            result = static_cast<int64_t>(rate * frames * 0.013333333333333334);
            break;
        }
        default:
            break;
        }
    }
    // A step of 0 would never move on.
    return static_cast<int32_t>(std::clamp<int64_t>(result, 1, INT32_MAX));
}

// Each digit's cost is below 16 and its weight grows 16-fold, so among the first eight digits a
// cost further right outweighs everything to its left. In samples, "100" scores 5 and "105" scores
// 5 + 1 * 256 = 261. Separators carry no weight.
uint32_t PositionRoundness(const ProjektInfo* project, const char* text, int fromZero)
{
    const int32_t unit = project->pi_TimeUnit;
    const bool bars = unit == TU_BARS;
    const bool timeLike = unit == TU_MILLISECONDS || (unit >= 3 && unit <= 5) || unit == TU_CDTIME;
    uint32_t score = 0;
    uint32_t weight = 1;
    int group = 0;
    int inGroup = 0;
    bool seenNonZero = false;
    for (const char* c = text; *c; ++c) {
        if (*c == ':' || *c == '.') {
            ++group;
            inGroup = 0;
            continue;
        }
        uint32_t cost = 4;
        switch (*c) {
        case '0': cost = 0; break;
        case '1':
            if (bars)
                cost = group == 1 ? (fromZero ? 4 : 0) : group == 0 ? (seenNonZero ? 4 : 1) : 4;
            else
                cost = seenNonZero ? 4 + 4 : 1 + 4;
            break;
        case '2':
        case '4': cost = 2; break;
        // As the first digit of a group in time units, 3 is rounder than 5: "1:30" scores 21 and
        // "1:50" scores 69. Elsewhere the two swap.
        case '3': cost = timeLike && inGroup == 0 ? 1 : 4; break;
        case '5': cost = timeLike && inGroup == 0 ? 4 : 1; break;
        case '6':
        case '8': cost = timeLike ? 4 : 2; break;
        default: cost = 4; break;
        }
        if (*c >= '1' && *c <= '9')
            seenNonZero = true;
        score += cost * weight;
        weight *= 16;
        ++inGroup;
    }
    return score;
}

std::vector<double> RulerPositions(const ProjektInfo* project, const TrackSectionView* view,
                                   bool* rounding)
{
    std::vector<double> positions;
    *rounding = false;
    const int32_t w = view->tsv_Width;
    const int64_t first = view->tsv_FirstSample;
    const int64_t last = view->tsv_LastSample;
    const int64_t span = last - first;
    if (w < 3 || span <= 0)
        return positions;
    const double third = w / 3;
    if (project->pi_GridOn && project->pi_GridType >= 2 && project->pi_GridType <= 4
        && project->pi_GridSpacing > 0) {
        double u = project->pi_GridSpacing;
        // Doubling drops every second grid line until at most one position per three pixels is
        // left. With 300 pixels, 48000 samples and a spacing of 100, u grows to 800. The width
        // check above keeps third at 1 or more, so the loop ends.
        while (span / u > third)
            u *= 2;
        double p = static_cast<double>(static_cast<int64_t>(u * static_cast<int64_t>(first / u)))
                   + project->pi_GridOffset;
        if (p < first)
            p += static_cast<int64_t>(u);
        for (; p < last; p += u)
            positions.push_back(p);
        *rounding = true;
    } else if (project->pi_TimeUnit == TU_BARS && project->pi_Tempo > 0 && project->pi_SampleRate > 0) {
        // The beat length stays fractional, so a step that is not a whole number of samples does
        // not drift along the ruler.
        double step = project->pi_SampleRate * 60.0 / project->pi_Tempo;
        while (span / step > third)
            step *= 2;
        double p = static_cast<double>(static_cast<int64_t>(step * static_cast<int64_t>(first / step)));
        if (p < first)
            p += step;
        for (; p < last; p += step)
            positions.push_back(p);
        *rounding = true;
    } else {
        // Aims at 150 pixels per step before rounding: 48000 samples over 600 pixels ask for
        // 12000, which becomes 10000 in samples. The first position lies strictly after the view's
        // start, so a view starting at 0 gets no mark at 0 here.
        const int64_t m = NiceStep(project, static_cast<int32_t>(std::max<int64_t>(1, span * 150 / w)));
        for (int64_t p = m * (first / m + 1); p < last; p += m)
            positions.push_back(static_cast<double>(p));
    }
    return positions;
}

std::vector<int32_t> LevelScaleValues(const TrackSectionView* view)
{
    std::vector<int32_t> values;
    const int32_t h = view->tsv_Height;
    if (h < 3)
        return values;
    const int64_t top = static_cast<int64_t>(view->tsv_TopValue);
    const int64_t bottom = static_cast<int64_t>(view->tsv_BottomValue);
    // Aims at 60 pixels per step: a band of 32767..-32768 over 600 pixels asks for 6553 and gets
    // 5000. Counting outward from 0 keeps marks on multiples of m; values on the far side of a
    // band that excludes 0 are not filtered out.
    const int64_t m = NiceStep125(static_cast<int32_t>(std::clamp<int64_t>((top - bottom) * 60 / h, 1, INT32_MAX)));
    for (int64_t v = 0; v < view->tsv_TopValue; v += m)
        values.push_back(static_cast<int32_t>(v));
    for (int64_t v = -m; v >= view->tsv_BottomValue; v -= m)
        values.push_back(static_cast<int32_t>(v));
    return values;
}

void ResetRulerPlacement(RulerPlacement* state, int32_t left)
{
    state->rp_NextFreeX = left;
    // The highest score lets the first real candidate win, and a period of 0 puts rounding mode
    // back into its search.
    state->rp_BestScore = 0xFFFFFFFFu;
    state->rp_BestX = 0;
    state->rp_BestPosition = 0;
    state->rp_BestText.clear();
    state->rp_LastLabelled = -1.0;
    state->rp_Period = 0;
}

void PlaceRulerTick(RulerPlacement* state, const TrackSectionView* view, double position,
                    const ProjektInfo* project, int lines, int labels, int rounding,
                    const LabelWidthFn& width, std::vector<RulerMark>* out)
{
    const int32_t p = static_cast<int32_t>(position);
    if (p < view->tsv_FirstSample || p > view->tsv_LastSample)
        return;
    const int32_t x = SampleToPixel(view, p);
    const int32_t room = view->tsv_Left + view->tsv_Width - 2;
    auto label = [&](int32_t at, const std::string& text) {
        out->push_back({RulerMark::Label, at, text});
        return width(text, room - at);
    };
    auto format = [&](double pos, int fromZero) {
        char text[kPositionTextChars] = "";
        FormatPosition(project, static_cast<int32_t>(pos), fromZero, text);
        return std::string(text);
    };
    bool ownTick = true;
    if (labels) {
        // Once the period is known, scoring stops and labels repeat at the exact multiple, not at
        // the tick that reached it.
        if (rounding && state->rp_Period != 0) {
            const double next = state->rp_LastLabelled + state->rp_Period;
            if (position >= next) {
                const int32_t at = SampleToPixel(view, static_cast<int32_t>(next));
                const int32_t w = label(at, format(next, 0));
                state->rp_LastLabelled = next;
                state->rp_NextFreeX = at + w + 10;
                if (lines)
                    out->push_back({RulerMark::LabelledTick, at, {}});
                // A tick within one pixel of the labelled one is dropped, so the same line is not
                // asked for twice.
                ownTick = x > at + 1;
            }
        } else if (state->rp_Period == 0 && x >= state->rp_NextFreeX) {
            if (rounding) {
                // After the first label the distance from it is scored instead of the position,
                // because that distance becomes the period. The label still shows the absolute
                // position.
                const bool relative = state->rp_LastLabelled >= 0;
                const std::string scored = relative ? format(position - state->rp_LastLabelled, 1)
                                                    : format(position, 0);
                const uint32_t score = PositionRoundness(project, scored.c_str(), relative ? 1 : 0);
                // The strict comparison keeps the earliest of equally round candidates.
                if (score < state->rp_BestScore) {
                    state->rp_BestScore = score;
                    state->rp_BestText = format(position, 0);
                    state->rp_BestX = x;
                    state->rp_BestPosition = position;
                }
                // The choice waits until a tick lies 80 pixels past the free edge. With the edge
                // at 0 and ticks every 30 pixels, those at 0, 30, 60 and 90 compete, and the call
                // for 90 places the winner.
                if (x >= state->rp_NextFreeX + kRoundLabelSpacing) {
                    const int32_t at = state->rp_BestX;
                    const int32_t w = label(at, state->rp_BestText);
                    state->rp_NextFreeX = at + w + 10;
                    state->rp_BestScore = 0xFFFFFFFFu;
                    // The first label has no predecessor, so only the second one fixes the period.
                    if (state->rp_LastLabelled >= 0)
                        state->rp_Period = state->rp_BestPosition - state->rp_LastLabelled;
                    state->rp_LastLabelled = state->rp_BestPosition;
                    if (lines)
                        out->push_back({RulerMark::LabelledTick, at, {}});
                    return;
                }
            } else {
                const int32_t w = label(x, format(position, 0));
                state->rp_NextFreeX = x + w + 20;
                if (lines)
                    out->push_back({RulerMark::LabelledTick, x, {}});
                return;
            }
        }
    }
    if (lines && ownTick)
        out->push_back({RulerMark::Tick, x, {}});
}
