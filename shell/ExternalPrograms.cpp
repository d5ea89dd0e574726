/*
 * Prepares a project's WAV file for another program: a test of whether the project is one such
 * file, the path as found on disk, and the argument list. The path result is passed on as the
 * first argument.
 */
#include "shell/ExternalPrograms.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <strings.h>

#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

bool QualifiesForExternalProgram(const ProjektInfo* project)
{
    return project && project->pi_Kind == PK_WAVE && (project->pi_StorageFlags & MEM_HD) &&
           (project->pi_StorageFlags & MEM_WAVEHEADER) && project->pi_Mode == 1;
}

std::string ExternalProgramWavPath(const ProjektInfo* project)
{
    if (!project)
        return {};
    char path[kMaxPathChars];
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return {};
    const size_t n = std::char_traits<char>::length(path);
    // The length test comes first, since path + n - 4 would point before the buffer for shorter
    // names.
    if (n < 4 || strcasecmp(path + n - 4, ".wav") != 0)
        SetExtWAV(path, 1);
    // The file system tells cases apart: the extension is the one the file on disk has.
    std::string wav = path;
    std::error_code ec;
    // Tries other spellings only when the path is not found: take.wav yields take.WAV if that
    // exists. With no match the path is returned unchanged, so it may name no file.
    if (!std::filesystem::exists(wav, ec))
        for (const char* ext : {".wav", ".WAV", ".Wav"}) {
            const std::string other = wav.substr(0, wav.size() - 4) + ext;
            if (std::filesystem::exists(other, ec))
                return other;
        }
    return wav;
}

std::vector<std::string> ExternalProgramArguments(const ProjektInfo* project, const std::string& wavPath)
{
    std::vector<std::string> args{wavPath};
    if (!project)
        return args;
    const RangeInfo& r = project->pi_RangeInfo;
    if (r.ri_Left != r.ri_Right) {
        // The second number is a length, not an end: 44100 to 132300 becomes
        // "/REGION:44100,88200", the form ParseRegionArgument reads.
        char region[64];
        std::snprintf(region, sizeof region, "/REGION:%ld,%ld", static_cast<long>(r.ri_Left),
                      static_cast<long>(r.ri_Right - r.ri_Left));
        args.emplace_back(region);
    }
    return args;
}
