// The dehisser's "*.deh" presets.

#include "spectral/noise/DehisserPreset.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/Profile.h"
#include "spectral/fft/FftFilter.h"
#include "platform/ProfileNumbers.h"
#include "spectral/SpectralParams.h"

namespace {

// Both the reader and the writer use this name, so a written preset is found again under the same
// section.
constexpr const char* kSection = "Dehisser";

// Ties a key of the file to the member that holds its value. Reading and writing both loop over
// one table of these, so a row there serves both directions; CurrentDehisserPreset and
// ApplyDehisserPreset copy their members by hand and must be kept in step.
struct PresetKey {
    const char* name;
    int32_t DehisserPreset::*field;
};

// In the order the file holds them.
constexpr PresetKey kKeys[] = {
    {"Resolution", &DehisserPreset::dh_Resolution},
    {"Drawmode", &DehisserPreset::dh_Drawmode},
    {"Freq_lin_vs_log", &DehisserPreset::dh_FreqLinVsLog},
    {"dB_lin_vs_log", &DehisserPreset::dh_DbLinVsLog},
    {"Filter_Precision_Realtime", &DehisserPreset::dh_FilterPrecisionRealtime},
    {"Absorption", &DehisserPreset::dh_Absorption},
    {"Mix", &DehisserPreset::dh_Mix},
};

bool OneOrTwo(int32_t v)
{
    return v == 1 || v == 2;
}

} // namespace

DehisserPreset CurrentDehisserPreset()
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    DehisserPreset d{};
    d.dh_Resolution = p.Resolution;
    d.dh_Drawmode = p.Drawmode;
    d.dh_FreqLinVsLog = p.Freq_lin_vs_log;
    d.dh_DbLinVsLog = p.dB_lin_vs_log;
    d.dh_FilterPrecisionRealtime = p.Filter_Precision_Realtime;
    d.dh_Absorption = static_cast<int32_t>(p.Vol);
    d.dh_Mix = static_cast<int32_t>(p.Mix);
    return d;
}

bool ReadDehisserPreset(const char* path, const DehisserPreset& current, DehisserPreset* out)
{
    if (!path || !*path || !out)
        return false;
    DehisserPreset d = current;
    int found = 0;
    for (const PresetKey& k : kKeys) {
        const std::string text = ProfileGetString(kSection, k.name, "", path);
        // A missing key and an empty one both arrive as empty text because the default is empty;
        // neither counts as found.
        if (text.empty())
            continue;
        // Parses straight into the local copy. Giving up halfway is harmless to the caller, since
        // *out is assigned only after the last check.
        if (!ParseWholeValue(text, &(d.*k.field)))
            return false;
        ++found;
    }
    if (found == 0)
        return false;
    // The dehisser's template has no button for the noise removal's overlap code.
    if (d.dh_FilterPrecisionRealtime == 8)
        d.dh_FilterPrecisionRealtime = 3;
    // From here on the merged values are checked, so an unsuitable number taken over from
    // `current` rejects the preset too.
    const int32_t n = d.dh_Resolution;
    if (n != 1024 && n != 2048 && n != 4096)
        return false;
    if (!OneOrTwo(d.dh_Drawmode) || !OneOrTwo(d.dh_FreqLinVsLog) || !OneOrTwo(d.dh_DbLinVsLog))
        return false;
    // Codes below 3 belong to the short-overlap engine, which does not run in real time.
    if (d.dh_FilterPrecisionRealtime < 3 || !LookUpPrecision(d.dh_FilterPrecisionRealtime, n, nullptr))
        return false;
    *out = d;
    return true;
}

int WriteDehisserPreset(const char* path, const DehisserPreset& preset)
{
    if (!path || !*path)
        return 0;
    ProfileBeginBatch(path);
    // A failed write does not end the loop: the remaining keys are still tried and the batch is
    // closed in either case, while one 0 holds the result at 0.
    int ok = 1;
    for (const PresetKey& k : kKeys)
        ok &= ProfileWriteInt(kSection, k.name, preset.*k.field, path);
    ok &= ProfileEndBatch();
    return ok;
}

void ApplyDehisserPreset(const DehisserPreset& d)
{
    SpectralParams& w = WorkingSpectralParams;
    w.p.Resolution = d.dh_Resolution;
    w.p.Drawmode = static_cast<int16_t>(d.dh_Drawmode);
    w.p.Freq_lin_vs_log = static_cast<int16_t>(d.dh_FreqLinVsLog);
    w.p.dB_lin_vs_log = static_cast<int16_t>(d.dh_DbLinVsLog);
    w.p.Filter_Precision_Realtime = d.dh_FilterPrecisionRealtime;
    w.p.Vol = static_cast<float>(d.dh_Absorption);
    w.p.Mix = static_cast<float>(d.dh_Mix);
    w.s.DisplayedResolution = w.p.Resolution;
    const int32_t index = ResolutionIndexOf(w.p.Resolution);
    // An unknown resolution leaves the former index standing rather than storing a negative one.
    if (index >= 0)
        w.s.ResolutionIndex = static_cast<int16_t>(index);
    w.p.BypDehiss = 0;
    // The call takes no size, so the new Resolution has to be in the working settings before it.
    ResizeFilterCurves();
}
