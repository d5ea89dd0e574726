/*
 * Carries the master's multiband, stereo enhancer and dehisser settings to and from named sections
 * of a profile file the caller chooses. Each loader reads the same keys its saver writes, so a
 * renamed key must change in both. The loaders return 0 only for a null section, file or settings
 * pointer; the savers also return 0 when a write fails. The dehisser's curve travels apart from
 * the keys, as raw floats in a companion file, and only when a project is passed.
 */
#include "engine/master/MasterSetup.h"

#include "engine/master/MasterFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "engine/mix/MixRecords.h"
#include "platform/Profile.h"
#include "platform/Riff.h"
#include "store/FilePrim.h"
#include "store/Projekt.h"

namespace {

// Builds a per-band key, so Key("Ratio", 3) gives "Ratio3". Callers pass c_str() of the temporary
// straight into a profile call, which is valid because the string lives until that full expression
// ends; don't store the pointer.
std::string Key(const char* name, int band)
{
    return std::string(name) + std::to_string(band);
}

// Reals are read as text and converted, as the files were always read.
double GetReal(const char* section, const char* key, const char* def, const char* file)
{
    const std::string text = ProfileGetString(section, key, def, file);
    // Text that doesn't start with a number converts to 0, not to def, and trailing text is
    // ignored: "12 dB" gives 12. Words such as "nan" and "inf" convert too, which is why the
    // dehisser loader tests for finite values.
    return std::strtod(text.c_str(), nullptr);
}

int PutF(const char* section, const char* key, double value, const char* file)
{
    // "%f" keeps six decimals, so 100 is stored as "100.000000". The longest float needs under 50
    // characters in this form, which fits the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return ProfileWriteString(section, key, text, file);
}

std::string CurveFile(const char* file)
{
    // The letter is appended to the whole name, extension included: "setup.ini" gets its curve in
    // "setup.inix".
    return std::string(file) + "x";
}

constexpr int32_t kCurveBytes = kMasterCurvePoints * 4;
// The companion file has no header or version, so its length is its format. This stops the build
// if a change to the number of points would alter that length: 1024 points of 4 bytes make 4096.
static_assert(kCurveBytes == 4096);

} // namespace

// Fills the four bands and the common multiband settings of master. This changes the records only:
// MasterMultibandStage hands them to the engine while MasterMarks.MultibandReady is 0, so a
// running chain needs that mark cleared to take them up.
int LoadMultibandSettings(const char* section, const char* file, MixMaster* master)
{
    if (!section || !file || !master)
        return 0;
    for (int b = 1; b <= 4; ++b) {
        // Bands count from 1 in the key names and from 0 in the array, so "Threshold4" lands in
        // mm_Bands[3].
        DynamicsSection& d = master->mm_Bands[b - 1];
        d.ds_Typ = static_cast<int32_t>(ProfileGetInt(section, Key("Type", b).c_str(), 1, file));
        d.ds_Thres = static_cast<float>(GetReal(section, Key("Threshold", b).c_str(), "-6.0", file));
        d.ds_Ratio = static_cast<float>(GetReal(section, Key("Ratio", b).c_str(), "1.0", file));
        d.ds_Attack = static_cast<float>(GetReal(section, Key("Attack", b).c_str(), "1.0", file));
        d.ds_Release = static_cast<float>(GetReal(section, Key("Release", b).c_str(), "1.0", file));
        d.ds_Gate = static_cast<float>(GetReal(section, Key("Gate", b).c_str(), "-100", file));
        d.ds_Volband = static_cast<float>(GetReal(section, Key("Volband", b).c_str(), "0.0", file));
    }
    MultibandSettings& m = master->mm_Multiband;
    m.mb_Band = static_cast<int32_t>(ProfileGetInt(section, "Band", 1, file));
    m.mb_Freq1 = static_cast<int32_t>(ProfileGetInt(section, "Freq_1", 700, file));
    m.mb_Freq2 = static_cast<int32_t>(ProfileGetInt(section, "Freq_2", 3000, file));
    m.mb_Freq3 = static_cast<int32_t>(ProfileGetInt(section, "Freq_3", 10000, file));
    m.mb_Filtertype = static_cast<int32_t>(ProfileGetInt(section, "Filtertype", 2, file));
    m.mb_Quality = static_cast<int32_t>(ProfileGetInt(section, "Quality", 1, file));
    m.mb_MuteFlag = static_cast<int32_t>(ProfileGetInt(section, "MuteFlag", 0, file));
    m.mb_MuteChannel = static_cast<int32_t>(ProfileGetInt(section, "MuteChannel", 1, file));
    m.mb_ScaleX = static_cast<int32_t>(ProfileGetInt(section, "scalex", 2, file));
    m.mb_ScaleY = static_cast<int32_t>(ProfileGetInt(section, "scaley", 1, file));
    m.mb_Vol = static_cast<float>(GetReal(section, "Vol", "0.0", file));
    m.mb_LinkFlag = static_cast<int32_t>(ProfileGetInt(section, "LinkFlag", 1, file));
    m.mb_DisPrev = static_cast<int32_t>(ProfileGetInt(section, "DisPrev", 1, file));
    // The master being filled need not be the current one, yet the current one is updated here as
    // well. When both are the same record, the mute flag read above is replaced by 0.
    if (CurrentMixMaster) {
        // Guards the array index only; mb_Band itself keeps the value read. A stored Band of 7
        // uses the ratio of band 1.
        const int band = m.mb_Band >= 1 && m.mb_Band <= 4 ? m.mb_Band : 1;
        CurrentMixMaster->mm_Dynamics.ds_Ratio = master->mm_Bands[band - 1].ds_Ratio;
        CurrentMixMaster->mm_Multiband.mb_MuteFlag = 0;
    }
    return 1;
}

int SaveMultibandSettings(const char* section, const char* file, const MixMaster* master)
{
    if (!section || !file || !master)
        return 0;
    // A 0 from any write clears ok for good, but &= doesn't short-circuit, so the remaining keys
    // are still written after a failure.
    int ok = 1;
    for (int b = 1; b <= 4; ++b) {
        const DynamicsSection& d = master->mm_Bands[b - 1];
        ok &= ProfileWriteInt(section, Key("Type", b).c_str(), d.ds_Typ, file);
        ok &= ProfileWriteDouble(section, Key("Threshold", b).c_str(), d.ds_Thres, file);
        ok &= ProfileWriteDouble(section, Key("Ratio", b).c_str(), d.ds_Ratio, file);
        ok &= ProfileWriteDouble(section, Key("Attack", b).c_str(), d.ds_Attack, file);
        ok &= ProfileWriteDouble(section, Key("Release", b).c_str(), d.ds_Release, file);
        // The fourth band was always written with its volume before its gate.
        if (b == 4) {
            // Loading finds each value by its key, so the order matters only to how the file
            // looks.
            ok &= ProfileWriteDouble(section, Key("Volband", b).c_str(), d.ds_Volband, file);
            ok &= ProfileWriteDouble(section, Key("Gate", b).c_str(), d.ds_Gate, file);
        } else {
            ok &= ProfileWriteDouble(section, Key("Gate", b).c_str(), d.ds_Gate, file);
            ok &= ProfileWriteDouble(section, Key("Volband", b).c_str(), d.ds_Volband, file);
        }
    }
    const MultibandSettings& m = master->mm_Multiband;
    ok &= ProfileWriteInt(section, "Band", m.mb_Band, file);
    ok &= ProfileWriteInt(section, "Freq_1", m.mb_Freq1, file);
    ok &= ProfileWriteInt(section, "Freq_2", m.mb_Freq2, file);
    ok &= ProfileWriteInt(section, "Freq_3", m.mb_Freq3, file);
    ok &= ProfileWriteInt(section, "Filtertype", m.mb_Filtertype, file);
    ok &= ProfileWriteInt(section, "Quality", m.mb_Quality, file);
    ok &= ProfileWriteInt(section, "MuteFlag", m.mb_MuteFlag, file);
    ok &= ProfileWriteInt(section, "MuteChannel", m.mb_MuteChannel, file);
    ok &= ProfileWriteInt(section, "scalex", m.mb_ScaleX, file);
    ok &= ProfileWriteInt(section, "scaley", m.mb_ScaleY, file);
    ok &= ProfileWriteDouble(section, "Vol", m.mb_Vol, file);
    ok &= ProfileWriteInt(section, "LinkFlag", m.mb_LinkFlag, file);
    ok &= ProfileWriteInt(section, "DisPrev", m.mb_DisPrev, file);
    return ok;
}

// Uses several key names the multiband settings use too, among them Freq_1, Quality, MuteFlag and
// scalex. Within one file the two therefore need different sections, or each save would overwrite
// part of the other.
int LoadEnhancerSettings(const char* section, const char* file, EnhancerSettings* s)
{
    if (!section || !file || !s)
        return 0;
    s->en_Freq1 = static_cast<int32_t>(ProfileGetInt(section, "Freq_1", 500, file));
    s->en_Freq2 = static_cast<int32_t>(ProfileGetInt(section, "Freq_2", 10000, file));
    s->en_Stereo1 = static_cast<float>(GetReal(section, "Stereo1", "100.0", file));
    s->en_Stereo2 = static_cast<float>(GetReal(section, "Stereo2", "100.0", file));
    s->en_Stereo3 = static_cast<float>(GetReal(section, "Stereo3", "100.0", file));
    s->en_FilterFlatness = static_cast<float>(GetReal(section, "Filter_Flatness", "100.0", file));
    s->en_Quality = static_cast<int32_t>(ProfileGetInt(section, "Quality", 1, file));
    s->en_MuteFlag = static_cast<int32_t>(ProfileGetInt(section, "MuteFlag", 0, file));
    s->en_MuteChannel = static_cast<int32_t>(ProfileGetInt(section, "MuteChannel", 1, file));
    // Decides which path the effects chain takes when the enhancer is on: 0 selects the plain
    // width blend, other values the enhancer engine. SetupMasterEnhancer makes the buffers ahead
    // of time only for 1, the default here.
    s->en_TwoChannelFlag = static_cast<int32_t>(ProfileGetInt(section, "TwoChannelFlag", 1, file));
    s->en_ScaleX = static_cast<int32_t>(ProfileGetInt(section, "scalex", 1, file));
    s->en_ScaleY = static_cast<int32_t>(ProfileGetInt(section, "scaley", 1, file));
    s->en_EnhancerFlag = static_cast<int32_t>(ProfileGetInt(section, "EnhancerFlag", 1, file));
    s->en_Enhance = static_cast<float>(ProfileGetInt(section, "Enhance", 100, file));
    s->en_Pan1 = static_cast<float>(GetReal(section, "Pan1", "100.0", file));
    s->en_Pan2 = static_cast<float>(GetReal(section, "Pan2", "100.0", file));
    s->en_Pan3 = static_cast<float>(GetReal(section, "Pan3", "100.0", file));
    return 1;
}

int SaveEnhancerSettings(const char* section, const char* file, const EnhancerSettings* s)
{
    if (!section || !file || !s)
        return 0;
    int ok = 1;
    ok &= ProfileWriteInt(section, "Freq_1", s->en_Freq1, file);
    ok &= ProfileWriteInt(section, "Freq_2", s->en_Freq2, file);
    ok &= PutF(section, "Stereo1", s->en_Stereo1, file);
    ok &= PutF(section, "Stereo2", s->en_Stereo2, file);
    ok &= PutF(section, "Stereo3", s->en_Stereo3, file);
    ok &= PutF(section, "Filter_Flatness", s->en_FilterFlatness, file);
    ok &= ProfileWriteInt(section, "Quality", s->en_Quality, file);
    ok &= ProfileWriteInt(section, "MuteFlag", s->en_MuteFlag, file);
    ok &= ProfileWriteInt(section, "MuteChannel", s->en_MuteChannel, file);
    ok &= ProfileWriteInt(section, "TwoChannelFlag", s->en_TwoChannelFlag, file);
    ok &= ProfileWriteInt(section, "scalex", s->en_ScaleX, file);
    ok &= ProfileWriteInt(section, "scaley", s->en_ScaleY, file);
    ok &= ProfileWriteInt(section, "EnhancerFlag", s->en_EnhancerFlag, file);
    // The field is a float but the key holds a whole number, so the fraction is dropped: 99.7 is
    // stored as 99 and comes back as 99.
    ok &= ProfileWriteInt(section, "Enhance", static_cast<long>(s->en_Enhance), file);
    ok &= PutF(section, "Pan1", s->en_Pan1, file);
    ok &= PutF(section, "Pan2", s->en_Pan2, file);
    ok &= PutF(section, "Pan3", s->en_Pan3, file);
    return ok;
}

// Returns 1 even when the curve file is absent or refused, so the result says nothing about the
// curve.
int LoadDehissSettings(const char* section, const char* file, DehisserSettings* s, ProjektInfo* project)
{
    if (!section || !file || !s)
        return 0;
    // A set-up file is edited by hand and copied about: each value is brought into what the
    // dialogs can set before the engine sees it (the *.dhf presets, which share these keys,
    // refuse such a file whole; a set-up holds the whole mixer, so only the value is mended).
    const auto whole = [&](const char* key, long def, long lo, long hi) {
        // Out-of-range values move to the nearer limit: a Mix of 45 becomes 30. std::clamp needs
        // one common type, so the bounds are long like the value read, and narrowing comes after
        // the clamp.
        return static_cast<int32_t>(std::clamp(ProfileGetInt(section, key, def, file), lo, hi));
    };
    const auto flag = [&](const char* key, long def) {
        return ProfileGetInt(section, key, def, file) != 0 ? 1 : 0;
    };
    s->dh_Absorption = whole("Absorption", 20, 0, kDehissMaxAbsorption);
    const double level = GetReal(section, "LevelFigure", "0.0", file);
    // The finite test has to come first, because clamp would pass a NaN through and converting
    // that to an integer is undefined. The cast cuts toward zero, so -6.5 becomes -6.
    s->dh_LevelFigure = std::isfinite(level) ? static_cast<int32_t>(std::clamp(level, -40.0, 20.0)) : 0;
    // The factor the stored curve holds: one the gain control cannot leave there is taken as
    // the curve's own, so the next gain change rescales from 1.
    const double vol = GetReal(section, "Vol2old", "1.0", file);
    // The 0.1 percent of slack at each end lets a factor at the very limit of the gain range pass
    // despite rounding on its way through text.
    const bool volFits = std::isfinite(vol) && vol >= DehisserGainFactor(-40.0f) * 0.999 &&
                         vol <= DehisserGainFactor(20.0f) * 1.001;
    s->dh_Vol2old = volFits ? static_cast<float>(vol) : 1.0f;
    s->dh_Mix = whole("Mix", 1, 0, 30);
    s->dh_BypDehiss = flag("BypDehiss", 0);
    s->dh_BypFilter = flag("BypFilter", 0);
    const long range = ProfileGetInt(section, "Range", 1, file);
    // Unlike the clamped values, a range outside 1 to 3 falls back to 1, so 7 gives 1 and not 3.
    s->dh_Range = range >= 1 && range <= 3 ? static_cast<int32_t>(range) : 1;
    if (project) {
        // The curve file: exactly the curve, every factor finite and within what the graph can
        // draw; anything else leaves the project's curve as it was.
        if (MMFile* f = MMOpen(CurveFile(file).c_str(), MM_READ)) {
            // Read into a local array first, so a refused file never touches the project's curve.
            float curve[kMasterCurvePoints];
            char extra = 0;
            // The second read asks for one byte past the curve and must get none, so a file of
            // 4097 bytes is refused just like a short one.
            const bool complete = MMRead(f, curve, kCurveBytes) == kCurveBytes && MMRead(f, &extra, 1) <= 0;
            MMClose(f);
            const bool fits = std::all_of(std::begin(curve), std::end(curve), [](float v) {
                return std::isfinite(v) && v >= 0.0f && v <= kDehissMaxCurveGain;
            });
            if (complete && fits) {
                std::copy(std::begin(curve), std::end(curve), project->pi_MasterCurve);
                LoadDehisserCurve(project);
            }
        }
    }
    // Comes last so that it receives the mended values, and runs with or without a project or an
    // accepted curve.
    LoadDehisserWork(*s);
    return 1;
}

int SaveDehissSettings(const char* section, const char* file, const DehisserSettings* s, const ProjektInfo* project)
{
    if (!section || !file || !s)
        return 0;
    int ok = 1;
    ok &= ProfileWriteInt(section, "Absorption", s->dh_Absorption, file);
    ok &= ProfileWriteDouble(section, "LevelFigure", s->dh_LevelFigure, file);
    ok &= ProfileWriteDouble(section, "Vol2old", s->dh_Vol2old, file);
    ok &= ProfileWriteInt(section, "Mix", s->dh_Mix, file);
    ok &= ProfileWriteInt(section, "BypDehiss", s->dh_BypDehiss, file);
    ok &= ProfileWriteInt(section, "BypFilter", s->dh_BypFilter, file);
    ok &= ProfileWriteInt(section, "Range", s->dh_Range, file);
    if (project) {
        // The curve replaces its file whole, as the set-up does.
        SafeSave save;
        // Once begun, the save ends in exactly one commit or abort. A short write aborts and makes
        // the result 0, but the keys written above stay in the profile file.
        if (MMFile* f = BeginSafeSave(&save, CurveFile(file).c_str(), 0)) {
            if (MMWrite(f, project->pi_MasterCurve, kCurveBytes) == kCurveBytes) {
                ok &= CommitSafeSave(&save, 0);
            } else {
                AbortSafeSave(&save);
                ok = 0;
            }
        } else {
            ok = 0;
        }
    }
    return ok;
}
