/*
 * Builds the default equaliser presets, loads a preset from a profile file and stores one there.
 * Reading starts from the defaults and fills a local copy, which reaches the caller once the last
 * key has been accepted. Writing places its keys between the begin and the end of a profile batch.
 * Both directions derive the section from ep_Bands and number the keys from 1, so a written preset
 * is found again under the same names.
 */
#include "effects/EqPresets.h"

#include "effects/PresetValues.h"
#include "effects/SliderLaws.h"
#include "platform/Profile.h"

#include <cstdio>

namespace {

// Five bands select the graphic section, other counts the parametric one; ReadEqPreset splits its
// defaults the same way.
const char* Section(const EqPreset& p)
{
    return p.ep_Bands == 5 ? "Graf-EQ" : "Para-EQ";
}

} // namespace

EqPreset DefaultParaEqPreset()
{
    EqPreset p;
    p.ep_Bands = 3;
    const float f[3] = {100.0f, 1000.0f, 10000.0f};
    for (int b = 0; b < 3; ++b)
        p.ep_Band[b] = {f[b], 1.0f, 0.0f};
    return p;
}

EqPreset DefaultGraphEqPreset()
{
    EqPreset p;
    p.ep_Bands = 5;
    const float f[5] = {100.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f};
    for (int b = 0; b < 5; ++b)
        p.ep_Band[b] = {f[b], 1.0f, 0.0f};
    return p;
}

bool ReadEqPreset(const char* path, EqPreset* out)
{
    if (!out || !path)
        return false;
    EqPreset p = out->ep_Bands == 5 ? DefaultGraphEqPreset() : DefaultParaEqPreset();
    const char* section = Section(p);
    for (int b = 0; b < p.ep_Bands; ++b) {
        char key[16];
        // These start as the band's defaults, so a key that is absent leaves a usable number to
        // store below.
        double f = p.ep_Band[b].pb_Frequency, q = p.ep_Band[b].pb_Q, g = p.ep_Band[b].pb_Gain;
        std::snprintf(key, sizeof key, "Freq_%d", b + 1);
        if (!ReadPresetValue(section, key, path, kEqMinFreq, kEqMaxFreq, false, &f))
            return false;
        std::snprintf(key, sizeof key, "Q_%d", b + 1);
        if (!ReadPresetValue(section, key, path, kEqMinQ, kEqMaxQ, false, &q))
            return false;
        std::snprintf(key, sizeof key, "Level_%d", b + 1);
        if (!ReadPresetValue(section, key, path, kEqMinGain, kEqMaxGain, false, &g))
            return false;
        p.ep_Band[b] = {static_cast<float>(f), static_cast<float>(q), static_cast<float>(g)};
    }
    double volume = 0.0;
    if (!ReadPresetValue(section, "Volume", path, kEqMinVolume, kEqMaxVolume, true, &volume))
        return false;
    p.ep_Volume = static_cast<int32_t>(volume);
    *out = p;
    return true;
}

int WriteEqPreset(const char* path, const EqPreset& preset)
{
    const char* section = Section(preset);
    ProfileBeginBatch(path);
    // Results are joined with & and not &&, so a failed write skips neither the later keys nor
    // ProfileEndBatch, which has to close the batch.
    int ok = 1;
    for (int b = 0; b < preset.ep_Bands; ++b) {
        // 64 bytes hold the widest finite float under %f: a sign, 39 digits, the point and six
        // decimals, 47 characters plus the terminator.
        char key[16], value[64];
        const EqPresetBand& band = preset.ep_Band[b];
        std::snprintf(key, sizeof key, "Freq_%d", b + 1);
        std::snprintf(value, sizeof value, "%f", band.pb_Frequency);
        ok &= ProfileWriteString(section, key, value, path);
        std::snprintf(key, sizeof key, "Q_%d", b + 1);
        std::snprintf(value, sizeof value, "%f", band.pb_Q);
        ok &= ProfileWriteString(section, key, value, path);
        std::snprintf(key, sizeof key, "Level_%d", b + 1);
        std::snprintf(value, sizeof value, "%lf", static_cast<double>(band.pb_Gain));
        ok &= ProfileWriteString(section, key, value, path);
    }
    ok &= ProfileWriteInt(section, "Volume", preset.ep_Volume, path);
    ok &= ProfileEndBatch();
    return ok;
}
