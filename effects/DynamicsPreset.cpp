/*
 * Stores the dynamics settings as keys of one profile section and reads them back, range-checked.
 * Loading, saving, comparing and copying work on the same eight fields, so a new preset value has
 * to be added to all four. Bypass, reset flag, running gain and distortion table are not part of a
 * preset.
 */
#include "effects/DynamicsPreset.h"

#include "effects/DynamicsParams.h"
#include "effects/DynamicsProcess.h"
#include "platform/Files.h"
#include "platform/Profile.h"

#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kSection = "Dynamics";

// Text that is no number gives 0 from atof; the range check after loading then lifts, for example,
// a ratio of 0 to 1 and an attack of 0 to 0.1 ms.
float ReadDecimal(const char* key, const char* def, const char* path)
{
    char text[101];
    ProfileGetString(kSection, key, def, text, sizeof text, path);
    return static_cast<float>(std::atof(text));
}

} // namespace

void LoadDynamicsPreset(const char* path, DynamicsParams& params, DynamicsParams* lastLoaded)
{
    // Saved before the field is overwritten, as the fallback for a type out of range: a file with
    // type 9 leaves the current type in place.
    const int16_t current = params.dp_Type;
    params.dp_Type = static_cast<int16_t>(ProfileGetInt(kSection, "Type", 1, path));
    params.dp_Threshold = ReadDecimal("Threshold", "-6.0", path);
    params.dp_Ratio = ReadDecimal("Ratio", "1.0", path);
    params.dp_Attack = ReadDecimal("Attack", "20.0", path);
    params.dp_Release = ReadDecimal("Release", "100.0", path);
    params.dp_Gate = static_cast<int16_t>(ProfileGetInt(kSection, "Gate", -100, path));
    params.dp_DistLevel = static_cast<int32_t>(ProfileGetInt(kSection, "Distortion", 0, path));
    params.dp_DistThreshold = static_cast<int32_t>(ProfileGetInt(kSection, "DistDB", -20, path));
    // Runs after all the reads because the ratio's upper limit depends on the type: a ratio of 50
    // stays 50 for type 5 but becomes 10 for a compressor.
    CheckDynamicsPreset(params, current);
    // Copied after the range check, so DynamicsParamsChanged reports no difference right after a
    // load, even when the file held values out of range.
    if (lastLoaded) {
        lastLoaded->dp_Type = params.dp_Type;
        lastLoaded->dp_Threshold = params.dp_Threshold;
        lastLoaded->dp_Ratio = params.dp_Ratio;
        lastLoaded->dp_Attack = params.dp_Attack;
        lastLoaded->dp_Release = params.dp_Release;
        lastLoaded->dp_Gate = params.dp_Gate;
        lastLoaded->dp_DistLevel = params.dp_DistLevel;
        lastLoaded->dp_DistThreshold = params.dp_DistThreshold;
    }
}

int SaveDynamicsPreset(const char* path, const DynamicsParams& params)
{
    // One replace of the file: a kill between two keys would leave a preset of old and new
    // values.
    ProfileBeginBatch(path);
    int ok = 1;
    // The &= does not short-circuit: after a failed key the remaining ones are still written and
    // ProfileEndBatch is still reached, while the failure stays in the result.
    ok &= ProfileWriteInt(kSection, "Type", params.dp_Type, path);
    ok &= ProfileWriteDouble(kSection, "Threshold", params.dp_Threshold, path);
    ok &= ProfileWriteDouble(kSection, "Ratio", params.dp_Ratio, path);
    ok &= ProfileWriteDouble(kSection, "Attack", params.dp_Attack, path);
    ok &= ProfileWriteDouble(kSection, "Release", params.dp_Release, path);
    ok &= ProfileWriteInt(kSection, "Gate", params.dp_Gate, path);
    ok &= ProfileWriteInt(kSection, "Distortion", params.dp_DistLevel, path);
    ok &= ProfileWriteInt(kSection, "DistDB", params.dp_DistThreshold, path);
    ok &= ProfileEndBatch();
    return ok;
}

std::string EffectPresetFolder()
{
    std::string folder = ProgramConfigFolder() + "/fx-preset/";
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing; a folder that
    // already exists is no error.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

bool DynamicsParamsChanged(const DynamicsParams& a, const DynamicsParams& b)
{
    // The floats are compared exactly, which suits values that were copied and not recalculated.
    return a.dp_Type != b.dp_Type || a.dp_Threshold != b.dp_Threshold || a.dp_Ratio != b.dp_Ratio ||
           a.dp_Attack != b.dp_Attack || a.dp_Release != b.dp_Release || a.dp_Gate != b.dp_Gate ||
           a.dp_DistLevel != b.dp_DistLevel || a.dp_DistThreshold != b.dp_DistThreshold;
}

void CopyDynamicsValues(DynamicsParams& to, const DynamicsParams& from)
{
    to.dp_Type = from.dp_Type;
    to.dp_Threshold = from.dp_Threshold;
    to.dp_Ratio = from.dp_Ratio;
    to.dp_Attack = from.dp_Attack;
    to.dp_Release = from.dp_Release;
    to.dp_Gate = from.dp_Gate;
    to.dp_DistLevel = from.dp_DistLevel;
    to.dp_DistThreshold = from.dp_DistThreshold;
}
