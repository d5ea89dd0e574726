/*
 * Steps the buffer settings and works out a project's grid, without a window. StepSystemBuffer
 * looks the button up in kBufferButtons and changes the global Settings in place. The grid
 * functions check their input first and return false before touching the project, so a refusal
 * leaves the old grid whole.
 */
#include "shell/SystemSettings.h"

#include <cmath>

#include "store/Projekt.h"
#include "store/Settings.h"

namespace {

struct BufferButton {
    int button;
    int32_t SettingsBlock::*setting;
    int step;            // -1 halves or subtracts 1, +1 doubles or adds 1
    bool additive;       // the buffer count moves by 1
    int32_t limit;       // the button works while the value is within it
    bool limitInclusive; // >= / <= (else > / <)
};

// "+" on "Test-Puffer:" doubles while the value is at most 16738, not 16384: the program has
// always let it reach 33476.
constexpr BufferButton kBufferButtons[] = {
    {123, &SettingsBlock::RamBuffer, -1, false, 512, true},
    {124, &SettingsBlock::RamBuffer, +1, false, 32768, true},
    {125, &SettingsBlock::TestBuffer, -1, false, 512, true},
    {126, &SettingsBlock::TestBuffer, +1, false, 131072, true},
    {127, &SettingsBlock::StudioBuffer, -1, false, 512, true},
    {128, &SettingsBlock::StudioBuffer, +1, false, 131072, true},
    {133, &SettingsBlock::RecordBuffer, -1, false, 512, true},
    {134, &SettingsBlock::RecordBuffer, +1, false, 131072, true},
    {142, &SettingsBlock::RealTimeBufferSize, -1, false, 4095, false},
    {143, &SettingsBlock::RealTimeBufferSize, +1, false, 16738, true},
    {136, &SettingsBlock::BufferNumber, -1, true, 2, false},
    {137, &SettingsBlock::BufferNumber, +1, true, 8, true},
};

// A reversed range counts as well; only equal ends mean that there is no range.
bool HasRange(const ProjektInfo* project)
{
    return project->pi_RangeInfo.ri_Left != project->pi_RangeInfo.ri_Right;
}

} // namespace

bool StepSystemBuffer(int button, int32_t** setting)
{
    for (const BufferButton& b : kBufferButtons) {
        if (b.button != button)
            continue;
        int32_t& value = Settings.*(b.setting);
        // Handed out before the limit test, so the caller can show the value even when it does not
        // change. An unknown button leaves the pointer untouched.
        if (setting)
            *setting = &value;
        // The test looks at the value before the step, so the result may pass the limit: at 512
        // "-" still halves to 256, and only the next press is refused.
        bool within;
        if (b.step < 0)
            within = b.limitInclusive ? value >= b.limit : value > b.limit;
        else
            within = b.limitInclusive ? value <= b.limit : value < b.limit;
        if (!within)
            return false;
        if (b.additive)
            value += b.step;
        else
            value = b.step < 0 ? value / 2 : value * 2;
        return true;
    }
    return false;
}

bool ApplyGridTempo(ProjektInfo* project, double tempo)
{
    // Written as !(tempo > 1.0) so that NaN is refused too; infinity would give a step of 0.
    if (!project || !(tempo > 1.0) || !std::isfinite(tempo))
        return false;
    project->pi_GridOffset = 0;
    // Samples per beat: 44100 Hz at 120 BPM gives 22050.
    project->pi_GridSpacing = project->pi_SampleRate * 60.0 / tempo;
    project->pi_Tempo = tempo;
    return true;
}

bool RangeGridFromRange(ProjektInfo* project)
{
    if (!project || !HasRange(project))
        return false;
    const RangeInfo& r = project->pi_RangeInfo;
    double length = static_cast<double>(r.ri_Right) - r.ri_Left;
    if (length == 0.0)
        length = 1.0;
    project->pi_GridSpacing = std::fabs(length);
    const int64_t step = static_cast<int64_t>(project->pi_GridSpacing);
    // A range from 1000 to 1300 gives step 300 and offset 1000 % 300 = 100, so a grid line falls
    // on its start. The test avoids a modulo by zero.
    project->pi_GridOffset = step > 0 ? static_cast<int32_t>(r.ri_Left % step) : 0;
    return true;
}

bool FreeBarGridFromRange(ProjektInfo* project, int32_t beats)
{
    if (!project || !HasRange(project))
        return false;
    // A beat count of 0 would divide by zero; one beat is the nearest sensible reading.
    if (beats < 1)
        beats = 1;
    const RangeInfo& r = project->pi_RangeInfo;
    double length = (static_cast<double>(r.ri_Right) - r.ri_Left) / beats;
    if (length == 0.0)
        length = 1.0;
    length = std::fabs(length);
    project->pi_GridSpacing = length;
    // With 100000 to 188200, 4 beats and 44100 Hz, length is 22050, k is 4, the offset 100000 -
    // 88200 = 11800 and the tempo 120.
    const int64_t k = static_cast<int64_t>(r.ri_Left / length);
    project->pi_GridOffset = static_cast<int32_t>(r.ri_Left - static_cast<int64_t>(k * length));
    project->pi_Tempo = project->pi_SampleRate * 60.0 / length;
    return true;
}
