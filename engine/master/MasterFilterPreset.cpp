// The master filter's "*.dhf" presets and their curve files.

#include "engine/master/MasterFilterPreset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/master/MasterDehisser.h"
#include "engine/master/MasterFilter.h"
#include "platform/Profile.h"
#include "platform/ProfileNumbers.h"
#include "platform/Riff.h"
#include "store/FilePrim.h"

namespace {

constexpr const char* kSection = "Dehisser";
constexpr int32_t kCurveBytes = static_cast<int32_t>(sizeof(MasterCurveImage));
constexpr float kMaxCurveGain = kDehissMaxCurveGain;

// The key's text, or `def` when the key is missing or empty; counts the keys found.
std::string Text(const char* path, const char* key, const char* def, int* found)
{
    std::string text = ProfileGetString(kSection, key, "", path);
    if (text.empty())
        return def;
    ++*found;
    return text;
}

bool ZeroOrOne(int32_t v)
{
    return v == 0 || v == 1;
}

// The factors SetDehisserGain can leave in Vol2old, with room for the decimals of "%lf".
bool GainFactorFits(double v)
{
    return v >= DehisserGainFactor(-40.0f) * 0.999 && v <= DehisserGainFactor(20.0f) * 1.001;
}

} // namespace

std::string MasterCurveFileName(const char* presetPath)
{
    return std::string(presetPath ? presetPath : "") + "x";
}

MasterFilterPreset CurrentMasterFilterPreset()
{
    const DehisserWorkState& w = DehisserWork;
    MasterFilterPreset p{};
    p.mp_Range = static_cast<int32_t>(w.dw_Range);
    p.mp_Absorption = static_cast<int32_t>(w.dw_Absorption);
    p.mp_LevelFigure = w.dw_LevelFigure;
    p.mp_Mix = static_cast<int32_t>(w.dw_Mix);
    p.mp_Vol2old = w.dw_Vol2old;
    p.mp_BypDehiss = static_cast<int32_t>(w.dw_BypDehiss);
    p.mp_BypFilter = static_cast<int32_t>(w.dw_BypFilter);
    p.mp_HasCurve = 1;
    std::memcpy(p.mp_Curve.mc_Gain, w.dw_Curve, sizeof p.mp_Curve);
    return p;
}

MasterPresetRead ReadMasterFilterPreset(const char* path, MasterFilterPreset* out)
{
    if (!path || !*path || !out)
        return MasterPresetRead::Damaged;
    MasterFilterPreset p{};
    // The curve file first, as it always was read: one that cannot be opened is no fault.
    const std::string curveName = MasterCurveFileName(path);
    if (MMFile* f = MMOpen(curveName.c_str(), MM_READ)) {
        const int32_t got = ReadFileChecked(f, p.mp_Curve.mc_Gain, kCurveBytes, curveName.c_str(), 1);
        char extra = 0;
        const bool longer = got == kCurveBytes && MMRead(f, &extra, 1) > 0;
        MMClose(f);
        if (got != kCurveBytes)
            return MasterPresetRead::CurveShort;
        if (longer)
            return MasterPresetRead::Damaged;
        for (float v : p.mp_Curve.mc_Gain)
            if (!std::isfinite(v) || v < 0.0f || v > kMaxCurveGain)
                return MasterPresetRead::Damaged;
        p.mp_HasCurve = 1;
    }
    int found = 0;
    bool ok = ParseWholeValue(Text(path, "Range", "1", &found), &p.mp_Range);
    ok = ok && ParseWholeValue(Text(path, "Absorption", "20", &found), &p.mp_Absorption);
    ok = ok && ParseRealValue(Text(path, "LevelFigure", "0.0", &found), &p.mp_LevelFigure);
    ok = ok && ParseWholeValue(Text(path, "Mix", "1", &found), &p.mp_Mix);
    ok = ok && ParseRealValue(Text(path, "Vol2old", "1.0", &found), &p.mp_Vol2old);
    ok = ok && ParseWholeValue(Text(path, "BypDehiss", "0", &found), &p.mp_BypDehiss);
    ok = ok && ParseWholeValue(Text(path, "BypFilter", "0", &found), &p.mp_BypFilter);
    if (!ok || found == 0)
        return MasterPresetRead::Damaged;
    if (p.mp_Vol2old == 0.0)
        p.mp_Vol2old = 1.0;
    if (p.mp_Range < 1 || p.mp_Range > 3 || p.mp_Absorption < 0 || p.mp_Absorption > kDehissMaxAbsorption || p.mp_Mix < 0 ||
        p.mp_Mix > 30 || p.mp_LevelFigure < -40.0 || p.mp_LevelFigure > 20.0 || !GainFactorFits(p.mp_Vol2old) ||
        !ZeroOrOne(p.mp_BypDehiss) || !ZeroOrOne(p.mp_BypFilter))
        return MasterPresetRead::Damaged;
    *out = p;
    return MasterPresetRead::Read;
}

int WriteMasterFilterPreset(const char* path, const MasterFilterPreset& p)
{
    if (!path || !*path)
        return 0;
    if (p.mp_HasCurve) {
        SafeSave save;
        MMFile* f = BeginSafeSave(&save, MasterCurveFileName(path).c_str(), 1);
        if (!f)
            return 0;
        if (WriteFileChecked(f, p.mp_Curve.mc_Gain, kCurveBytes, save.ss_Target, 1) != kCurveBytes) {
            AbortSafeSave(&save);
            return 0;
        }
        if (!CommitSafeSave(&save, 1))
            return 0;
    }
    char real[64];
    ProfileBeginBatch(path);
    int ok = 1;
    ok &= ProfileWriteInt(kSection, "Range", p.mp_Range, path);
    ok &= ProfileWriteInt(kSection, "Absorption", p.mp_Absorption, path);
    std::snprintf(real, sizeof real, "%lf", p.mp_LevelFigure);
    ok &= ProfileWriteString(kSection, "LevelFigure", real, path);
    ok &= ProfileWriteInt(kSection, "Mix", p.mp_Mix, path);
    std::snprintf(real, sizeof real, "%lf", p.mp_Vol2old);
    ok &= ProfileWriteString(kSection, "Vol2old", real, path);
    ok &= ProfileWriteInt(kSection, "BypDehiss", p.mp_BypDehiss, path);
    ok &= ProfileWriteInt(kSection, "BypFilter", p.mp_BypFilter, path);
    ok &= ProfileEndBatch();
    return ok;
}

void ApplyMasterFilterPreset(const MasterFilterPreset& p)
{
    DehisserWorkState& w = DehisserWork;
    w.dw_Range = static_cast<float>(p.mp_Range);
    w.dw_Absorption = static_cast<float>(p.mp_Absorption);
    w.dw_Mix = static_cast<float>(p.mp_Mix);
    w.dw_BypFilter = static_cast<float>(p.mp_BypFilter);
    // A loaded preset always plays its dehiss stage: the bypass is a switch of the moment.
    w.dw_BypDehiss = 0.0f;
    // Vol2old says which factor the curve holds, so it comes with the curve file: without one
    // the current curve stays, and so does the factor it was scaled with.
    const float level = static_cast<float>(p.mp_LevelFigure);
    if (p.mp_HasCurve) {
        std::memcpy(w.dw_Curve, p.mp_Curve.mc_Gain, sizeof w.dw_Curve);
        // "%lf" keeps six decimals: a factor that close to the level's is that factor.
        const float factor = DehisserGainFactor(level);
        const bool same = std::fabs(p.mp_Vol2old - factor) <= 1e-6 * std::max(1.0f, factor);
        w.dw_Vol2old = same ? factor : static_cast<float>(p.mp_Vol2old);
    }
    // What follows every load: the master filter runs at its one resolution, so the curve of
    // 1024 factors fits it as it is and only the block sizes are put back (a preset of another
    // resolution has no place in this file); the output gain is applied to the curve, which
    // then holds exactly the preset's level whatever factor it was saved with; and the
    // real-time dehisser starts afresh on the new curve, its blocks of the old one dropped.
    ResetMasterDehisser();
    SetDehisserGain(level);
    w.dw_SettingsChanged = 1;
}
