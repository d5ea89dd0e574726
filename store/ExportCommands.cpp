/*
 * Exports a project as a WAV file, as raw samples or, from float data, as a WAV file of 16, 20 or
 * 24 bits. Each command checks the sample format and channel count, takes the path from its caller
 * or from the dialog, and hands over to a writer. Questions about replacing a file belong to the
 * dialog way; a path given by the caller skips them. ExportRun holds the global abort flags for
 * the length of an export, and the float writer looks at ContinueFlag between chunks.
 */
#include "store/ExportCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "store/Conv.h"
#include "store/Dither.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/Settings.h"
#include "store/VPointer.h"
#include "store/WavFile.h"
#include "store/WavMeta.h"

namespace {

// Values converted and written at a time; Escape is looked at between two of them.
constexpr int32_t kFloatChunk = 16384;

// What the float export says of a project that holds no float data.
constexpr const char* kFloatExportOnlyText =
    "Dieser Export ist nur mit Float-Projekten (24 oder 32 Bit) möglich!";

// The long-operation state of an export that Escape may stop: put back on every way out.
class ExportRun {
public:
    ExportRun()
    {
        // 1 means go on. It is set here so that a stop left over from an earlier operation does
        // not end this export at its first check.
        ContinueFlag = 1;
        AbortCheckOn = 1;
    }
    ~ExportRun()
    {
        ContinueFlag = 1;
        AbortCheckOn = 0;
    }
    // A copy's destructor would switch the abort check off while the export still runs.
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;
};

const SampleInfo* FirstRecord(const ProjektInfo* project)
{
    return project ? ListFirst<SampleInfo>(&project->pi_Samples) : nullptr;
}

// The project's name with its extension replaced by `suffix` (".WAV", "24.WAV", ".DMP").
std::string ProposedName(const ProjektInfo* project, const char* suffix)
{
    // "Song.VIP" with "24.WAV" gives "Song24.WAV". A dot in first place starts no extension, so
    // such a name is kept whole.
    std::string name = project->pi_Name;
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name + suffix;
}

void SetExtension(char* path, const char* extension)
{
    // A dot counts only after the last slash: "/a.b/take" becomes "/a.b/take.HDP", with the folder
    // untouched. The buffer behind path must hold kMaxPathChars.
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        p.erase(dot);
    p += extension;
    CopyText(path, kMaxPathChars, p.c_str());
}

// Asks for the export's file in the import folder. False when the user cancelled.
bool AskExportPath(const std::string& proposed, char* path)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, Settings.ImportDirectory);
    CopyText(name, sizeof name, proposed.c_str());
    if (!FileDialogById(IdsExportTitle, folder, name, IdsExportFilter, FileDialogSave))
        return false;
    // The choice is taken from the shared PathBuffer, not from folder and name, so it is copied at
    // once, before another call can overwrite it.
    CopyText(path, kMaxPathChars, PathBuffer);
    return *path != 0;
}

} // namespace

bool MayReplaceFile(const char* path)
{
    if (!path || !FileExists(path))
        return true;
    std::string text = GetResString(IdsExportExists);
    // The path is put in by replacement, not by a printf call, so percent signs in it stay plain
    // text.
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    return AskUserText(text.c_str(), IdsExportOverwrite, IdsAbbruch2) == 1;
}

// While no function is set here, ExportRawCommand works with the choice -1, which RawExportMode
// refuses, and it returns 0 without writing.
RawExportLayoutQuestion AskRawExportLayout = nullptr;

int16_t FloatToExport16(float x)
{
    // Cuts toward zero: 0.5 gives 16383.5 and so 16383, and -1.0 gives -32767. The clamp must come
    // before the cast, since a double outside int16_t has no defined conversion; 1.5 gives 49150
    // and ends at 32767.
    const double v = std::trunc(double(x) * 32767.0);
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}

int32_t RawExportMode(const ProjektInfo* project, int32_t choice)
{
    const SampleInfo* first = FirstRecord(project);
    if (!first || choice < 0 || choice > 1)
        return -1;
    const bool two = project->pi_Mode == 2;
    // The choice means something different per depth: at 16 bits, 1 picks the BE modes; at 8 bits,
    // 0 picks the modes ending in U.
    if (first->si_Bits == 16)
        return choice == 0 ? (two ? SLM_STEREO16 : SLM_MONO16) : (two ? SLM_STEREO16BE : SLM_MONO16BE);
    if (first->si_Bits == 8)
        return choice == 0 ? (two ? SLM_STEREO8U : SLM_MONO8U) : (two ? SLM_STEREO8 : SLM_MONO8);
    return -1;
}

int WriteRawFile(const char* path, ProjektInfo* project, int32_t mode)
{
    if (!path || !project)
        return 0;
    WriteAllPagesForProjekt(project);
    return WriteFileWhole(path, [project, mode](MMFile* file, const char* name) {
        return WriteSampleData(project, file, mode, name);
    }, true);
}

int WriteFloatSampleData(ProjektInfo* project, MMFile* file, int32_t bits, int32_t bytesPerSample, int32_t,
                         const char* path)
{
    // Reads the first record and no other. The output format follows bits; bytesPerSample is only
    // checked, so the caller must pass a matching pair.
    SampleInfo* record = project ? GetProjektSample(project, 0) : nullptr;
    if (!record || !file || (bytesPerSample != 2 && bytesPerSample != 3))
        return 0;
    const int32_t total = record->si_Length;
    // Rounded up: 40000 values make 3 chunks of 16384, 16384 and 7232.
    const int32_t chunks = (total + kFloatChunk - 1) / kFloatChunk;
    std::vector<float> in(kFloatChunk);
    std::vector<uint8_t> out(size_t(kFloatChunk) * 3);
    ScopedVPointer reader(CreateSamplePointer(record, 0, VP_READ, VP_HERE, 0));
    // A missing reader is accepted for an empty record, where the loop does not run.
    if (!reader && total > 0)
        return 0;
    StartProgressGlobal(0, std::max(chunks, 1), IdsWritingSamples);
    int ok = 1;
    for (int32_t at = 0, step = 0; at < total; at += kFloatChunk) {
        const int32_t n = std::min(kFloatChunk, total - at);
        for (int32_t i = 0; i < n; ++i)
            in[size_t(i)] = GetNextSample(reader);
        int32_t bytes = 0;
        if (bits == 16) {
            for (int32_t i = 0; i < n; ++i) {
                const uint16_t v = uint16_t(FloatToExport16(in[size_t(i)]));
                // Low byte first, as WAV data requires: 0x1234 is stored as 34 12.
                out[size_t(2 * i)] = uint8_t(v);
                out[size_t(2 * i + 1)] = uint8_t(v >> 8);
            }
            bytes = 2 * n;
        } else {
            // 20 bits: the value a sixteenth of the 24-bit one, right-justified in three bytes.
            if (bits == 20)
                for (int32_t i = 0; i < n; ++i)
                    in[size_t(i)] /= 16.0f;
            FloatToPcm24(out.data(), in.data(), n, false);
            bytes = 3 * n;
        }
        if (WriteFileChecked(file, out.data(), bytes, path, 1) != bytes) {
            ok = 0;
            break;
        }
        SetProgress(++step);
        CheckUserAbortSimple();
        // A stop is not a failure here: ok stays 1 and the caller goes on to finish its chunks.
        // Only a short write gives 0.
        if (ContinueFlag != 1)
            break;
    }
    StopProgress();
    return ok;
}

int WriteWaveFileAfra(ProjektInfo* project, MMFile* file, const char* path, int32_t channels, int32_t bits)
{
    const SampleInfo* first = FirstRecord(project);
    if (!first || !file || (bits != 16 && bits != 20 && bits != 24) || channels < 1 || channels > 2)
        return 0;
    const int32_t bytesPerSample = bits == 16 ? 2 : 3;
    ChunkInfo riff{};
    // The riff chunk stays open until the last MMAscend, and the others are created and closed one
    // after another inside it. An MMAscend left out or moved would leave a chunk's size or nesting
    // wrong.
    if (!BeginWaveFile(file, path, &riff, 1, uint16_t(channels), project->pi_SampleRate, bytesPerSample, bits))
        return 0;
    int32_t error = 0;

    ChunkInfo afra{};
    afra.ck_Id = FourCC("Afra");
    afra.ck_Size = sizeof(AfraChunk);
    if ((error = MMCreateChunk(file, &afra, 0)) != 0)
        return ShowFileError(error, path);
    AfraChunk a{};
    a.af_Version = 5;
    a.af_Kind = 6;
    // Multiplied in 64 bits: 800000000 samples of 3 bytes make 2400000000, too much for int32_t
    // but not for the uint32_t field.
    a.af_DataBytes = uint32_t(int64_t(project->pi_Length) * bytesPerSample * channels);
    if (WriteFileChecked(file, &a, sizeof a, path, 1) != int32_t(sizeof a))
        return 0;
    if ((error = MMAscend(file, &afra, 0)) != 0)
        return ShowFileError(error, path);

    ChunkInfo data{};
    data.ck_Id = FourCC("data");
    if ((error = MMCreateChunk(file, &data, 0)) != 0)
        return ShowFileError(error, path);
    if (!WriteFloatSampleData(project, file, bits, bytesPerSample, channels, path))
        return 0;
    if ((error = MMAscend(file, &data, 0)) != 0)
        return ShowFileError(error, path);
    if (!WriteWaveInfoChunks(project, file, path, 1))
        return 0;
    if ((error = MMAscend(file, &riff, 0)) != 0)
        return ShowFileError(error, path);
    return 1;
}

int ExportWavCommand(ProjektInfo* project, const char* path)
{
    const SampleInfo* first = FirstRecord(project);
    if (!first)
        return 0;
    const int32_t bits = first->si_Bits;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        MsgBoxId(IdsExportOnly8or16, MB_OK);
        return 0;
    }
    // The limit is for wave projects; in a VIP pi_Mode counts tracks, so any number passes.
    if (IsWave(project) && project->pi_Mode > 2) {
        MsgBoxId(IdsExportOnlyMonoStereo, MB_OK);
        return 0;
    }
    ExportRun run;
    if (path)
        return ExportWaveFile(path, project, true);

    // The project's own WAV file: its channel data may live in it.
    char own[kMaxPathChars];
    MakeFullPathTo(project->pi_Directory, project->pi_Name, own);
    SetExtWAV(own, 1);
    char chosen[kMaxPathChars];
    for (;;) {
        if (!AskExportPath(ProposedName(project, ".WAV"), chosen))
            return 0;
        SetExtWAV(chosen, 1);
        // Compared without case, so another spelling of the project's own name is refused too. The
        // question comes back until the name differs or the user cancels.
        if (strcasecmp(chosen, own) != 0)
            break;
        MsgBoxId(IdsExportOwnWav, MB_OK);
    }
    if (!MayReplaceFile(chosen))
        return 0;
    // A hard-disk project of that name played from the file that is replaced: it no longer
    // fits, and goes in the same step as the new file takes the name.
    char projectFile[kMaxPathChars];
    CopyText(projectFile, sizeof projectFile, chosen);
    SetExtension(projectFile, ".HDP");
    const std::string found = FileResolveCase(projectFile);
    std::vector<std::string> stale;
    if (FileExists(found.c_str()))
        stale.push_back(found);
    return ExportWaveFile(chosen, project, true, stale);
}

int ExportRawCommand(ProjektInfo* project, const char* path)
{
    const SampleInfo* first = FirstRecord(project);
    if (!first)
        return 0;
    if (first->si_Bits != 8 && first->si_Bits != 16) {
        MsgBoxId(IdsExportOnly8or16, MB_OK);
        return 0;
    }
    if (IsWave(project) && project->pi_Mode > 2) {
        MsgBoxId(IdsExportOnlyMonoStereo, MB_OK);
        return 0;
    }
    // The layout is asked for before the file, so cancelling it ends the command with no file
    // dialog.
    const int32_t mode = RawExportMode(project, AskRawExportLayout ? AskRawExportLayout(first->si_Bits) : -1);
    if (mode < 0)
        return 0;
    ExportRun run;
    char chosen[kMaxPathChars];
    if (path) {
        CopyText(chosen, sizeof chosen, path);
    } else {
        if (!AskExportPath(ProposedName(project, ".DMP"), chosen))
            return 0;
        if (!MayReplaceFile(chosen))
            return 0;
    }
    return WriteRawFile(chosen, project, mode);
}

int ExportFloatWavCommand(ProjektInfo* project, int32_t bits, const char* path)
{
    const SampleInfo* first = FirstRecord(project);
    if (!first || (bits != 16 && bits != 20 && bits != 24))
        return 0;
    if (first->si_Bits != 24 && first->si_Bits != 32) {
        MsgBoxText(kFloatExportOnlyText);
        return 0;
    }
    // Stricter than the other exports, which allow two: WriteFloatSampleData reads a single
    // record, so a project of two or more is refused. The channel count comes from RecordChannels
    // of that record.
    if (project->pi_Mode >= 2) {
        MsgBoxId(IdsExportOnlyMonoStereo, MB_OK);
        return 0;
    }
    ExportRun run;
    char chosen[kMaxPathChars];
    if (path) {
        CopyText(chosen, sizeof chosen, path);
    } else {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%ld.WAV", long(bits));
        if (!AskExportPath(ProposedName(project, suffix), chosen) || !MayReplaceFile(chosen))
            return 0;
    }
    // The record's own file may be the target: writing it would empty the source.
    const std::string target = FileResolveCase(chosen);
    // Both sides go through FileResolveCase, so a path that differs only in case is still found to
    // be the same file.
    if (first->si_Extension && FileResolveCase(first->si_Extension->sf_Path) == target) {
        MsgBoxId(IdsExportOwnWav, MB_OK);
        return 0;
    }
    WriteAllPagesForProjekt(project);
    const int32_t channels = RecordChannels(first);
    return WriteFileWhole(target.c_str(), [project, channels, bits](MMFile* file, const char* name) {
        return WriteWaveFileAfra(project, file, name, channels, bits);
    }, true);
}
