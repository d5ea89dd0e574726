// The WAV writer.

#include "store/WavFile.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "store/Messages.h"

#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/WavMeta.h"
#include "store/WavSamples.h"

namespace {
constexpr int IdsExportOverSource = 1564; // "WAV-Dateien können nicht unter dem gleichen Namen ..."
}

int BeginWaveFile(MMFile* file, const char* path, ChunkInfo* riff, uint16_t formatTag, uint16_t channels,
                  int32_t rate, int32_t bytesPerSample, int32_t bits)
{
    *riff = ChunkInfo{};
    riff->ck_Type = FourCC("WAVE");
    int32_t error = MMCreateChunk(file, riff, MM_CREATERIFF);
    if (error)
        return ShowFileError(error, path);
    ChunkInfo fmt{};
    fmt.ck_Id = FourCC("fmt ");
    fmt.ck_Size = sizeof(PcmWaveFormat);
    if ((error = MMCreateChunk(file, &fmt, 0)) != 0)
        return ShowFileError(error, path);
    PcmWaveFormat f{};
    f.wf_FormatTag = formatTag;
    f.wf_Channels = channels;
    f.wf_SamplesPerSec = uint32_t(rate);
    f.wf_AvgBytesPerSec = uint32_t(rate) * uint32_t(bytesPerSample) * channels;
    f.wf_BlockAlign = uint16_t(bytesPerSample * channels);
    f.wf_BitsPerSample = uint16_t(bits);
    if (WriteFileChecked(file, &f, sizeof f, path, 1) != int32_t(sizeof f))
        return 0;
    if ((error = MMAscend(file, &fmt, 0)) != 0)
        return ShowFileError(error, path);
    return 1;
}

int WriteWaveFile(ProjektInfo* project, MMFile* file, const char* path)
{
    SampleInfo* first = GetProjektSample(project, 0);
    if (!first || !file)
        return 0;
    const bool twoRecords = project->pi_Mode == 2;
    const uint16_t channels = (twoRecords || (first->si_Flags & MEM_STEREO)) ? 2 : 1;
    const int32_t bits = first->si_Bits;
    const int32_t fileBytes = FileBytesPerSample(bits);
    if (fileBytes <= 0)
        return 0;

    ChunkInfo riff{};
    if (!BeginWaveFile(file, path, &riff, bits == 32 ? 3 : 1, channels, project->pi_SampleRate, fileBytes, bits))
        return 0;
    int32_t error = 0;

    // The layout by the memory width: one record is written as it is (an interleaved
    // record is interleaved already), two records are interleaved here.
    const int32_t width = first->si_BytesPerSample;
    int32_t mode = width == 1 ? SLM_MONO8U : width == 2 ? SLM_MONO16 : bits == 24 ? SLM_MONO24 : SLM_MONOFLOAT;
    if (twoRecords)
        mode = width == 1 ? SLM_STEREO8U : width == 2 ? SLM_STEREO16 : bits == 24 ? SLM_STEREO24 : SLM_STEREOFLOAT;
    FileLayout layout = LayoutOfMode(mode);

    ChunkInfo data{};
    data.ck_Id = FourCC("data");
    if ((error = MMCreateChunk(file, &data, 0)) != 0)
        return ShowFileError(error, path);
    SampleInfo* records[2] = {first, twoRecords ? GetProjektSample(project, 1) : nullptr};
    if (!WriteRecordSamples(records, twoRecords ? 2 : 1, file, layout, path))
        return 0;
    if ((error = MMAscend(file, &data, 0)) != 0)
        return ShowFileError(error, path);
    if (!WriteWaveInfoChunks(project, file, path, 1))
        return 0;
    if ((error = MMAscend(file, &riff, 0)) != 0)
        return ShowFileError(error, path);
    return 1;
}

int ExportWaveFile(const char* path, ProjektInfo* project, bool abortable, const std::vector<std::string>& removals)
{
    if (!project || !path)
        return 0;
    // Creating the file empties it: it must not be a file the project reads its own
    // samples from (a WAV file opened in place).
    const std::string target = FileResolveCase(path);
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        if (s->si_Extension && FileResolveCase(s->si_Extension->sf_Path) == target) {
            MsgBoxId(IdsExportOverSource, MB_OK);
            return 0;
        }
    }
    WriteAllPagesForProjekt(project);
    return WriteFileWhole(target.c_str(), [project](MMFile* file, const char* name) {
        return WriteWaveFile(project, file, name);
    }, abortable, removals);
}

int WriteFileWhole(const char* path, const std::function<int(MMFile*, const char*)>& write, bool abortable,
                   const std::vector<std::string>& removals)
{
    if (!path)
        return 0;
    // The file is written beside the target under a name of its own and put in the
    // target's place only when complete: a full disk leaves the old file as it was.
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", path);
    if (FileGetAttributes(name) != FileAttrInvalid && (FileGetAttributes(name) & FileAttrReadOnly)) {
        ShowFileMessage(IdsFileOpenFailed, name);
        return 0;
    }
    FileReplacement replacement;
    char temp[kMaxPathChars];
    if (!replacement.Begin(name) ||
        std::snprintf(temp, sizeof temp, "%s", replacement.TempPath().c_str()) >= int(sizeof temp)) {
        ShowFileMessage(IdsFileOpenFailed, name);
        return 0;
    }
    MMFile* file = OpenMMFile(temp, MM_CREATE | MM_READWRITE, 0);
    if (!file) {
        ShowFileMessage(IdsFileOpenFailed, name);
        return 0;
    }
    int ok = 0;
    bool writeFailed = false;
    {
        // A write the disk refuses is told once, naming the file the user chose, after the
        // temporary file is gone: not as the file layer's write of so many bytes.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        ok = write(file, name);
        Close(file);
        writeFailed = hold.Failed() || FileChangeFailureCount() != failuresBefore;
    }
    // A write the user stopped is no file: what was there stays (the replacement is
    // abandoned when it goes out of scope).
    if (abortable && ContinueFlag != 1 && !writeFailed)
        return 0;
    if (writeFailed) {
        replacement.Abort();
        ShowFileMessage(IdsFileNotWritten, name);
        return 0;
    }
    if (!ok)
        return 0;
    if (removals.empty()) {
        if (!replacement.Commit()) {
            ShowFileMessage(IdsFileNotWritten, name);
            return 0;
        }
        return 1;
    }
    // Files of the old set that must not stand beside the new file go in the same step.
    const std::string whole = replacement.HandOver();
    if (whole.empty()) {
        ShowFileMessage(IdsFileNotWritten, name);
        return 0;
    }
    return PlaceWholeFile(whole, name, removals);
}

int PlaceWholeFile(const std::string& whole, const char* name, const std::vector<std::string>& removals)
{
    std::string failed;
    switch (PlaceAsOneStep({{whole, name}}, removals, &failed)) {
    case kPlacedWhole:
        return 1;
    case kPlacedInPart:
        // The next start (or the exit) finishes the step; the box names what is left.
        if (failed == whole)
            ShowFileMessage(IdsFileRenameFailed, whole.c_str(), name);
        else
            ShowFileMessage(IdsFileDeleteFailed, failed.c_str());
        return 0;
    default:
        ShowFileMessage(IdsFileNotWritten, name);
        return 0;
    }
}
