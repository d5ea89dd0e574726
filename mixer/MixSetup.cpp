/*
 * Saves a VIP's mixer set-up to a profile file of sections and keys and loads it back, with or
 * without a file dialog. The master sections come first, then a group of sections for each track
 * that has mixer state, matched by the track's position in the list and not by its name. Gains,
 * volumes and pans are stored as whole steps, so a round trip can lose fractions. Loading first
 * reads the plain settings and then runs the setup calls that derive working values from them; the
 * switches and the refresh come last, when all tracks are in place.
 */
#include "mixer/MixSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/kernels/Dynamics.h"
#include "engine/kernels/EqBands.h"
#include "engine/master/MasterSection.h"
#include "engine/master/MasterSetup.h"
#include "engine/mix/MixRecords.h"
#include "mixer/MixerTexts.h"
#include "mixer/StripControls.h"
#include "platform/Profile.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Paths.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

// Six decimals are kept, so a value below 0.0000005 is stored as zero.
void WriteFloat(const char* section, const char* key, double value, const char* file)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    ProfileWriteString(section, key, text, file);
}

void WriteInt(const char* section, const char* key, long value, const char* file)
{
    ProfileWriteInt(section, key, value, file);
}

// The default is text and takes the same conversion as a stored value. It stands in for a missing
// key only: a text that is no number gives 0, not the default.
double ReadFloat(const char* section, const char* key, const char* def, const char* file)
{
    char text[101];
    ProfileGetString(section, key, def, text, sizeof text, file);
    return std::atof(text);
}

long ReadLong(const char* section, const char* key, const char* def, const char* file)
{
    char text[101];
    ProfileGetString(section, key, def, text, sizeof text, file);
    return std::atol(text);
}

// Format must hold one integer place: "EQ_TRACK_%d" with 3 gives EQ_TRACK_3. The names used here
// fit the buffer with any 32-bit number.
std::string SectionName(const char* format, int32_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Only the defaults that differ between track and master are listed; gate and distortion share
// theirs in ReadDynamics.
struct DynamicsDefaults {
    const char *attack, *release, *thres, *ratio, *typ;
};

void ReadDynamics(const char* section, const char* file, DynamicsSection* d, const DynamicsDefaults& def)
{
    d->ds_Attack = float(ReadFloat(section, "Attack", def.attack, file));
    d->ds_Release = float(ReadFloat(section, "Release", def.release, file));
    d->ds_Thres = float(ReadFloat(section, "Thres", def.thres, file));
    d->ds_Ratio = float(ReadFloat(section, "Ratio", def.ratio, file));
    d->ds_Gate = float(ReadFloat(section, "Gate", "-100.0", file));
    d->ds_Distortion = int32_t(ReadLong(section, "Distortion", "0", file));
    d->ds_DistDB = int32_t(ReadLong(section, "DistDB", "-20", file));
    // The type is forced into 1 to 7 whatever the file says: 9 becomes 7, and a text that is no
    // number reads as 0 and becomes 1.
    d->ds_Typ = int32_t(std::clamp(ReadLong(section, "Typ", def.typ, file), 1L, 7L));
}

// A new set-up file starts with the line that says what the integer fields keep.
bool ChooseFile(bool save, std::string& path)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", GetProgramFolder().c_str());
    std::snprintf(name, sizeof name, "%s", "*.mix");
    if (!FileDialogByText(kIdsSetupFileTitle, folder, name, "(*.mix)|*.mix|(*.*)|*.*||",
                          save ? FileDialogSave : FileDialogOpen))
        return false;
    // Only a save adjusts the extension; a load takes the chosen file under the name it has.
    if (save)
        ChangeFileExt(PathBuffer, ".mix", 1);
    // The result is copied out of the shared PathBuffer, so later use of that buffer cannot change
    // it. After a cancel, path is left untouched.
    path = PathBuffer;
    return true;
}

} // namespace

// Keys count from 1 while the bands count from 0, so band 0 is stored as Freq_1, Q_1 and Level_1.
// ReadEqSection has to build the same names.
void WriteEqSection(const char* section, const char* file, const MixEqBands* eq)
{
    for (int j = 0; j < 3; ++j) {
        const std::string n = std::to_string(j + 1);
        WriteFloat(section, ("Freq_" + n).c_str(), eq->eq_Band[j].eb_Freq, file);
        WriteFloat(section, ("Q_" + n).c_str(), eq->eq_Band[j].eb_Q, file);
        WriteFloat(section, ("Level_" + n).c_str(), eq->eq_Band[j].eb_Level, file);
    }
}

// Missing keys give bands at 100, 1000 and 10000 with level 0. Only the settings are filled in, so
// the caller has to run the band setup afterwards.
void ReadEqSection(const char* section, const char* file, MixEqBands* eq)
{
    static const char* const kFreq[] = {"100", "1000", "10000"};
    for (int j = 0; j < 3; ++j) {
        const std::string n = std::to_string(j + 1);
        eq->eq_Band[j].eb_Freq = float(ReadFloat(section, ("Freq_" + n).c_str(), kFreq[j], file));
        eq->eq_Band[j].eb_Q = float(ReadFloat(section, ("Q_" + n).c_str(), "1.0", file));
        eq->eq_Band[j].eb_Level = float(ReadFloat(section, ("Level_" + n).c_str(), "0.0", file));
    }
}

void WriteDynamicsSection(const char* section, const char* file, const DynamicsSection* d)
{
    WriteFloat(section, "Attack", d->ds_Attack, file);
    WriteFloat(section, "Release", d->ds_Release, file);
    WriteFloat(section, "Thres", d->ds_Thres, file);
    WriteFloat(section, "Ratio", d->ds_Ratio, file);
    WriteFloat(section, "Gate", d->ds_Gate, file);
    WriteInt(section, "Distortion", d->ds_Distortion, file);
    WriteInt(section, "DistDB", d->ds_DistDB, file);
    WriteInt(section, "Typ", d->ds_Typ, file);
}

// The default ratio of 1.0 means no compression for a track the file does not mention, whereas the
// master's defaults have a ratio of 10 above -0.2.
void ReadTrackDynamicsSection(const char* section, const char* file, DynamicsSection* d)
{
    ReadDynamics(section, file, d, {"50", "150", "-10", "1.0", "1"});
}

void ReadMasterDynamicsSection(const char* section, const char* file, DynamicsSection* d)
{
    ReadDynamics(section, file, d, {"2", "6", "-0.2", "10.0", "2"});
}

void WriteEchoSection(const char* section, const char* file, const EchoSection* echo)
{
    WriteInt(section, "Delay", echo->es_Delay, file);
    WriteInt(section, "Decay", echo->es_Decay, file);
    WriteInt(section, "Feedback", echo->es_Feedback, file);
}

// Returns the number of tracks counted, those without mixer state included, 0 if there is nothing
// to save, and -1 if writing failed.
int SaveVipMixFileTo(ProjektInfo* project, const char* file)
{
    MixMaster* mm = IsVip(project) ? project->pi_MixMaster : nullptr;
    if (!mm || !file)
        return 0;
    // The whole set-up goes in one replace of the file, the dehisser's section included: a kill
    // in between would leave a new master section over old tracks. A new file starts with a
    // comment on how exactly the values are kept.
    ProfileBeginBatch(file, MixerText(kIdsSetupLoss).c_str());
    WriteInt("MIXER", "MASTER_VOL_L", long(GainToFaderStep(mm->mm_VolumeL)), file);
    WriteInt("MIXER", "MASTER_VOL_R", long(GainToFaderStep(mm->mm_VolumeR)), file);
    // The return gain is stored as a whole percentage with the rest cut off: 0.755 becomes 75 and
    // loads as 0.75.
    WriteInt("MIXER", "AUX1", long(mm->mm_Aux1Return * 100.0f), file);
    WriteInt("MIXER", "AUX2", long(mm->mm_Aux2Return * 100.0f), file);
    WriteInt("MIXER", "MASTER_FLAGS", long(mm->mm_Flags), file);
    WriteEqSection("MASTER_EQ", file, &mm->mm_Eq);
    WriteDynamicsSection("MASTER_COMP", file, &mm->mm_Dynamics);
    SaveMultibandSettings(kMultibandSection, file, mm);
    SaveEnhancerSettings(kEnhancerSection, file, &mm->mm_Enhancer);
    // The dehisser writes its companion curve file beside the set-up itself.
    int ok = SaveDehissSettings(kDehisserSection, file, &mm->mm_Dehisser, project);
    int32_t n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        // Counting comes before the check for mixer state, so the numbers follow the list
        // position. If only tracks 1 and 3 have state, the sections end in 1 and 3; the loader
        // counts the same way.
        ++n;
        const MixTrack* mt = t->si_MixTrack;
        if (!mt)
            continue;
        const std::string mix = SectionName("MIX_TRACK_%d", n);
        WriteInt(mix.c_str(), "VOL", VolumeToFaderStep(t->si_Volume), file);
        // Pan from -32768 to 32767 becomes 0 to 200: the centre 0 gives 100.0015, stored as 100,
        // and -16384 gives 50.
        WriteInt(mix.c_str(), "PAN", long((double(t->si_Pan) + 32768.0) * (1.0 / 65535.0) * 200.0), file);
        WriteInt(mix.c_str(), "FLAGS", long(mt->mt_Flags), file);
        WriteInt(mix.c_str(), "AUX1", long(mt->mt_Aux1Send * 100.0f), file);
        WriteInt(mix.c_str(), "AUX2", long(mt->mt_Aux2Send * 100.0f), file);
        WriteEqSection(SectionName("EQ_TRACK_%d", n).c_str(), file, &mt->mt_Eq);
        WriteDynamicsSection(SectionName("COMP_TRACK_%d", n).c_str(), file, &mt->mt_Dynamics);
        WriteEchoSection(SectionName("ECHO_TRACK_%d", n).c_str(), file, &mt->mt_Echo);
    }
    // The batch has to be ended even if the dehisser's save failed, which is why this is no
    // short-circuit test.
    ok &= ProfileEndBatch();
    return ok ? n : -1;
}

// Returns 0 without a master state or file name, otherwise the result of RefreshVipMixer, not a
// track count. Missing keys fall back to defaults, so a sparse file resets what it does not
// mention.
int LoadVipMixFileFrom(ProjektInfo* project, const char* file)
{
    MixMaster* mm = IsVip(project) ? project->pi_MixMaster : nullptr;
    if (!mm || !file)
        return 0;
    mm->mm_VolumeL = FaderStepToGain(ProfileGetInt("MIXER", "MASTER_VOL_L", 90, file));
    mm->mm_VolumeR = FaderStepToGain(ProfileGetInt("MIXER", "MASTER_VOL_R", 90, file));
    // The step is derived from the gain again, so that both stored forms agree.
    mm->mm_FaderPosL = float(GainToFaderStep(mm->mm_VolumeL));
    mm->mm_FaderPosR = float(GainToFaderStep(mm->mm_VolumeR));
    mm->mm_Aux1Return = float(uint32_t(ProfileGetInt("MIXER", "AUX1", 0, file)) * 0.01);
    mm->mm_Aux2Return = float(uint32_t(ProfileGetInt("MIXER", "AUX2", 0, file)) * 0.01);
    mm->mm_Flags = uint32_t(ProfileGetInt("MIXER", "MASTER_FLAGS", 0, file));
    const double rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100.0;
    ReadEqSection("MASTER_EQ", file, &mm->mm_Eq);
    SetupMasterEqBands(mm, rate);
    ReadMasterDynamicsSection("MASTER_COMP", file, &mm->mm_Dynamics);
    LoadMultibandSettings(kMultibandSection, file, mm);
    LoadEnhancerSettings(kEnhancerSection, file, &mm->mm_Enhancer);
    LoadDehissSettings(kDehisserSection, file, &mm->mm_Dehisser, project);
    // The loaded settings replace those the stages were prepared with, so the marks are reset
    // before the setup calls below run.
    MasterMarks.EnhancerReady = 0;
    MasterMarks.MultibandReady = 0;
    MasterMarks.DehisserRestart = 1;
    MasterMarks.EnhancerRestart = 1;
    SetupMasterEnhancer(project);
    SetupMasterDynamicsOf(mm, project);
    UpdateDynamicsState(&mm->mm_Dynamics);
    int32_t n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        ++n;
        MixTrack* mt = t->si_MixTrack;
        if (!mt)
            continue;
        const std::string mix = SectionName("MIX_TRACK_%d", n);
        const long step = std::clamp(ProfileGetInt(mix.c_str(), "VOL", 90, file), 0L, 110L);
        // Sections count from 1, but the track index passed on counts from 0, hence n - 1.
        SetTrackVolume(project, t, n - 1, GainToVolumeWord(FaderStepToGain(double(step))));
        const long pan = std::clamp(ProfileGetInt(mix.c_str(), "PAN", 100, file), 0L, 200L);
        // The reverse of the saved scale: 100 gives 0 and 50 gives -16384. 200 would give 32768,
        // one more than a 16-bit value holds, so it is limited to 32767.
        SetTrackPan(project, t, n - 1, std::min(int32_t((pan / 100.0 - 1.0) * 32768.0), 32767));
        mt->mt_Flags = uint32_t(ProfileGetInt(mix.c_str(), "FLAGS", 0, file));
        mt->mt_Aux1Send = float(ProfileGetInt(mix.c_str(), "AUX1", 0, file) * 0.01);
        mt->mt_Aux2Send = float(ProfileGetInt(mix.c_str(), "AUX2", 0, file) * 0.01);
        ReadEqSection(SectionName("EQ_TRACK_%d", n).c_str(), file, &mt->mt_Eq);
        SetupTrackEqBands(mt, rate);
        ReadTrackDynamicsSection(SectionName("COMP_TRACK_%d", n).c_str(), file, &mt->mt_Dynamics);
        UpdateDynamicsState(&mt->mt_Dynamics);
        ReadEchoSection(SectionName("ECHO_TRACK_%d", n).c_str(), file, &mt->mt_Echo);
    }
    UpdateMixerSwitches(project);
    return RefreshVipMixer(project);
}

// A cancelled dialog gives 0 without a message; a failed write shows one and gives -1.
int SaveVipMixFile(ProjektInfo* project)
{
    std::string path;
    if (!IsVip(project) || !ChooseFile(true, path))
        return 0;
    const int n = SaveVipMixFileTo(project, path.c_str());
    if (n < 0)
        ShowFileMessage(IdsFileNotWritten, path.c_str());
    return n;
}

int LoadVipMixFile(ProjektInfo* project)
{
    std::string path;
    if (!IsVip(project) || !ChooseFile(false, path))
        return 0;
    return LoadVipMixFileFrom(project, path.c_str());
}
