// The stereo enhancer's "*.ste" presets.

#include "mixer/EnhancerPreset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Profile.h"
#include "platform/ProfileNumbers.h"

namespace {

constexpr const char* kSection = "StereoEnhancer";

// Ties a key to its member, so that one loop in ReadEnhancerPreset can parse, check and store them
// all. Both low and high are allowed values.
struct IntKey {
    const char* name;
    int32_t EnhancerSettings::*field;
    long low, high;
};
// Carries no limits of its own: the reader holds all of these to the same 0 to 200.
struct RealKey {
    const char* name;
    float EnhancerSettings::*field;
};

constexpr IntKey kIntKeys[] = {
    {"Freq_1", &EnhancerSettings::en_Freq1, 20, 22050},
    {"Freq_2", &EnhancerSettings::en_Freq2, 20, 22050},
    {"Quality", &EnhancerSettings::en_Quality, 1, 4},
    {"MuteFlag", &EnhancerSettings::en_MuteFlag, 0, 1},
    {"MuteChannel", &EnhancerSettings::en_MuteChannel, 1, 3},
    {"TwoChannelFlag", &EnhancerSettings::en_TwoChannelFlag, 0, 1},
    {"scalex", &EnhancerSettings::en_ScaleX, 1, 2},
    {"scaley", &EnhancerSettings::en_ScaleY, 1, 2},
    {"EnhancerFlag", &EnhancerSettings::en_EnhancerFlag, 0, 1},
};
// "Enhance" is missing here because the file holds it as a whole number while its member is a
// float; the reader handles it separately.
constexpr RealKey kRealKeys[] = {
    {"Stereo1", &EnhancerSettings::en_Stereo1}, {"Stereo2", &EnhancerSettings::en_Stereo2},
    {"Stereo3", &EnhancerSettings::en_Stereo3}, {"Pan1", &EnhancerSettings::en_Pan1},
    {"Pan2", &EnhancerSettings::en_Pan2},       {"Pan3", &EnhancerSettings::en_Pan3},
};

// Writes six decimals, so 100 is stored as "100.000000". The result is that of the profile write,
// for the caller to combine.
int PutReal(const char* key, float v, const char* path)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    return ProfileWriteString(kSection, key, text, path);
}

} // namespace

EnhancerSettings DefaultEnhancerPreset()
{
    // The braces zero every member that is not set below.
    EnhancerSettings s{};
    s.en_Quality = 1;
    s.en_Freq1 = 500;
    s.en_Freq2 = 10000;
    s.en_FilterFlatness = 100.0f;
    s.en_TwoChannelFlag = 1;
    s.en_MuteFlag = 0;
    s.en_MuteChannel = 1;
    s.en_EnhancerFlag = 1;
    s.en_ScaleX = s.en_ScaleY = 1;
    s.en_Stereo1 = s.en_Stereo2 = s.en_Stereo3 = 100.0f;
    s.en_Enhance = 100.0f;
    s.en_Width = 100;
    s.en_Pan1 = s.en_Pan2 = s.en_Pan3 = 100.0f;
    return s;
}

bool ReadEnhancerPreset(const char* path, const EnhancerSettings& current, EnhancerSettings* out)
{
    if (!path || !*path || !out)
        return false;
    // Values are collected in a copy, so a bad key halfway through returns without having touched
    // *out.
    EnhancerSettings s = current;
    int found = 0;
    for (const IntKey& k : kIntKeys) {
        const std::string text = ProfileGetString(kSection, k.name, "", path);
        // A key without text is treated like a missing one: it keeps the current value and does
        // not count as found.
        if (text.empty())
            continue;
        int32_t v = 0;
        if (!ParseWholeValue(text, &v) || v < k.low || v > k.high)
            return false;
        s.*k.field = v;
        ++found;
    }
    for (const RealKey& k : kRealKeys) {
        const std::string text = ProfileGetString(kSection, k.name, "", path);
        if (text.empty())
            continue;
        double v = 0;
        if (!ParseRealValue(text, &v) || v < 0.0 || v > 200.0)
            return false;
        s.*k.field = static_cast<float>(v);
        ++found;
    }
    const std::string enhance = ProfileGetString(kSection, "Enhance", "", path);
    if (!enhance.empty()) {
        int32_t v = 0;
        if (!ParseWholeValue(enhance, &v) || v < 0 || v > 200)
            return false;
        s.en_Enhance = static_cast<float>(v);
        ++found;
    }
    // Without this, a file holding none of the keys would pass as a preset equal to the current
    // settings. "Filter_Flatness" alone does not count, as it is not looked up.
    if (found == 0)
        return false;
    *out = s;
    return true;
}

int WriteEnhancerPreset(const char* path, const EnhancerSettings& s)
{
    if (!path || !*path)
        return 0;
    // There must be no early return between this call and ProfileEndBatch, or the batch would stay
    // open.
    ProfileBeginBatch(path);
    int ok = PutReal("Pan1", s.en_Pan1, path);
    // &= does not short-circuit: after a failed write the remaining keys are still written, and
    // the final result is nonzero only if no step returned 0.
    ok &= PutReal("Pan2", s.en_Pan2, path);
    ok &= PutReal("Pan3", s.en_Pan3, path);
    ok &= ProfileWriteInt(kSection, "Freq_1", s.en_Freq1, path);
    ok &= ProfileWriteInt(kSection, "Freq_2", s.en_Freq2, path);
    ok &= PutReal("Stereo1", s.en_Stereo1, path);
    ok &= PutReal("Stereo2", s.en_Stereo2, path);
    ok &= PutReal("Stereo3", s.en_Stereo3, path);
    ok &= PutReal("Filter_Flatness", s.en_FilterFlatness, path);
    ok &= ProfileWriteInt(kSection, "Quality", s.en_Quality, path);
    ok &= ProfileWriteInt(kSection, "MuteFlag", s.en_MuteFlag, path);
    ok &= ProfileWriteInt(kSection, "MuteChannel", s.en_MuteChannel, path);
    ok &= ProfileWriteInt(kSection, "TwoChannelFlag", s.en_TwoChannelFlag, path);
    ok &= ProfileWriteInt(kSection, "scalex", s.en_ScaleX, path);
    ok &= ProfileWriteInt(kSection, "scaley", s.en_ScaleY, path);
    ok &= ProfileWriteInt(kSection, "EnhancerFlag", s.en_EnhancerFlag, path);
    // The cast drops the fraction, so 87.9 is stored as 87, which the reader takes back as a whole
    // number.
    ok &= ProfileWriteInt(kSection, "Enhance", static_cast<long>(s.en_Enhance), path);
    ok &= ProfileEndBatch();
    return ok;
}

std::vector<std::string> ListEnhancerPresets(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string ext = e.path().extension().string();
        // Lower-casing lets "A.STE" be listed too. The unsigned char parameter matters because
        // tolower is undefined for negative values other than EOF.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".ste" && e.is_regular_file(ec))
            names.push_back(e.path().stem().string());
    }
    // Compares bytes, so capitals come first: "Zoom" stands before "air".
    std::sort(names.begin(), names.end());
    return names;
}
