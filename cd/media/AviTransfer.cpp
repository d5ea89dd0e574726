#include "cd/media/AviTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "cd/media/AviJobs.h"
#include "cd/media/MediaImport.h"
#include "engine/mix/Render.h"
#include "edit/ObjectPlacement.h"
#include "engine/sync/Sync.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/MediaDecoder.h"
#include "platform/Riff.h"
#include "platform/StringTable.h"
#include "store/ExportCommands.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

namespace {

AviJobRunner gRunner = nullptr;

// The progress of a job run at once: nothing to show, never cancelled.
struct QuietProgress : AviJobProgress {
    void SetRange(uint32_t, uint32_t) override {}
    void Advance(uint32_t) override {}
    bool IsCancelled() const override { return false; }
};

std::string WithExtension(const std::string& path, const char* extension)
{
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        p.erase(dot);
    return p + extension;
}

// Renders the VIP for the video's length into the temporary WAV; its path, or "" after a
// failure.
std::string RenderForVideo(ProjektInfo* project, const char* aviPath)
{
    const int64_t ms = MediaVideoLengthMs(aviPath);
    if (ms <= 0)
        return "";
    const int32_t frames = MsToSamples(project, int32_t(std::min<int64_t>(ms, INT32_MAX / 2)));
    const std::string wav = TempAviWavePath();
    if (!WriteProjectAsWave(project, wav.c_str(), frames))
        return "";
    return wav;
}

// Whether the RIFF jobs can take the rendered sound: an audio stream of the WAV's channels, the
// project's rate and 16 bits.
bool RiffJobFits(const char* aviPath, const char* wavPath, int32_t rate)
{
    MMFile* avi = MMOpen(aviPath, MM_READ);
    if (!avi)
        return false;
    AviHeaderInfo info;
    const bool read = ReadAviHeader(avi, info) == AVI_OK;
    MMClose(avi);
    if (!read || info.ah_Audio < 0)
        return false;
    const AviWaveFormat a = info.AudioFormat();
    MMFile* wav = MMOpen(wavPath, MM_READ);
    if (!wav)
        return false;
    uint8_t head[36] = {};
    const bool ok = MMRead(wav, head, 36) == 36;
    MMClose(wav);
    const uint16_t channels = uint16_t(head[22] | head[23] << 8);
    return ok && a.wf_Tag == 1 && a.wf_Channels == channels && int32_t(a.wf_SamplesPerSec) == rate &&
           a.wf_BitsPerSample == 16;
}

bool CheckVipWithLink(ProjektInfo* context)
{
    if (!context || !IsVip(context)) {
        MsgBoxId(IdsAviOnlyVip, MB_OK);
        return false;
    }
    if (!context->pi_VideoFile[0]) {
        MsgBoxId(IdsAviNameMissing, MB_OK);
        return false;
    }
    return true;
}

} // namespace

void SetAviJobRunner(AviJobRunner runner)
{
    gRunner = runner;
}

AviJobRunner InstalledAviJobRunner()
{
    return gRunner;
}

int32_t RunAviJob(int titleId, const std::function<int32_t(AviJobProgress&)>& job)
{
    int32_t result;
    if (gRunner) {
        result = gRunner(GetResString(titleId), job);
    } else {
        QuietProgress progress;
        result = job(progress);
    }
    if (const int id = AviJobMessageId(result))
        MsgBoxId(id, MB_OK);
    return result;
}

std::string TempAviWavePath()
{
    std::string folder = Settings.HDDirectory;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "TempAviWave.wav";
}

namespace {

// The object colour under the name "AVI": dark blue.
constexpr uint32_t kAviObjectValue = uint32_t(110) << 16;

// The sound taken from the video lies under the video: at the start of the project it was asked
// for, on its first track (also in a CD layout, where an opened file would go behind the last
// object), named "AVI", at the project's rate, as one undo step. A project that is no VIP gets
// InsertClipIntoVIP's message and keeps its rate; the new wave project stays open either way.
void PlaceAviSound(ProjektInfo* context, ProjektInfo* sound, const std::string& chosen)
{
    if (!context || !sound)
        return;
    if (IsVip(context))
        context->pi_SampleRate = sound->pi_SampleRate;
    SysBase->sb_ActiveProjekt = sound;
    sound->pi_CurrentRange = nullptr;
    sound->pi_RangeInfo.ri_Left = 0;
    sound->pi_RangeInfo.ri_Right = sound->pi_Length;
    if (!InsertClipIntoVIP(context, 0, 0, ObjectColorFromName(chosen.c_str()), int32_t(kAviObjectValue), 0, "AVI", 1))
        return;
    CreateUndoProjekt(context, IdsAviImportUndo);
    ProjektViews().BringToTop(context);
}

// Whether the new project may take the names: none of its files is there, or the user chose
// "Überschreiben".
bool MayReplaceAll(const std::vector<std::string>& targets)
{
    for (const std::string& t : targets)
        if (FileExists(FileResolveCase(t.c_str()).c_str()))
            return MayReplaceFile(FileResolveCase(t.c_str()).c_str());
    return true;
}

// The sound as a new hard-disk wave project of `files` channel files: two (a stereo stream split
// into left and right) or one WAV (the stream as it is). The user was asked about the files of the
// name first. The job writes the channel files of a new project under a temporary name beside
// them, the project is made of them, and its channel, overview and project files take the names
// of the old project's as one placement (store/OpenFiles.h PlaceTemporaryProjekt), which removes
// the old project's files the new one has none for: a kill at any moment leaves the old project,
// or the new one with its project file, never the new files without it.
int ExtractIntoProjekt(const std::string& avi, const std::string& projectPath, const AviWaveFormat& format,
                       ProjektInfo* context, const std::string& chosen, int32_t files)
{
    const bool split = files == 2;
    const uint32_t flags = MEM_HD | MEM_WAVEHEADER |
                           (split ? 0u : format.wf_Channels == 2 ? uint32_t(MEM_STEREO) : uint32_t(MEM_WAVEMONO));
    std::vector<char> folder(projectPath.size() + 2), name(projectPath.size() + 2);
    SplitFolderAndName(projectPath.c_str(), folder.data(), name.data());
    const std::string temporary = BeginTemporaryProjekt(folder.data(), name.data());
    std::vector<std::string> paths(static_cast<size_t>(files));
    for (int32_t i = 0; i < files; ++i) {
        char path[kMaxPathChars];
        MakeSampleFileName(folder.data(), temporary.c_str(), i, path, flags, files, nullptr);
        paths[size_t(i)] = path;
    }
    const int32_t result = RunAviJob(IdsAviExtractTitle, [avi, paths](AviJobProgress& progress) {
        return AviExtractAudioJob(avi.c_str(), paths, progress);
    });
    // The length is what the job wrote: the data after the 44-byte header of each file.
    const uint32_t frameBytes =
        std::max<uint32_t>(format.wf_BitsPerSample / 8, 1) * (split ? 1u : std::max<uint32_t>(format.wf_Channels, 1));
    int64_t bytes = -1;
    if (result == AVI_OK) {
        if (OsFile* f = FileOpen(paths[0].c_str(), FileAccessRead)) {
            bytes = FileGetSize(f) - 44;
            FileClose(f);
        }
    }
    ProjektInfo* project = nullptr;
    bool writeFailed = result == AVI_CANNOT_WRITE;
    if (bytes >= 0) {
        // A write that fails is told once below, naming the user's project.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        NewProjektInfo request{};
        request.np_Kind = PK_WAVE;
        request.np_Length = int32_t(std::min<int64_t>(bytes / frameBytes, INT32_MAX / 4));
        request.np_Bits = format.wf_BitsPerSample;
        request.np_Count = files;
        request.np_Flags = flags | MEM_EXISTING;
        request.np_ShowWindow = 1;
        request.np_SampleRate = int32_t(format.wf_SamplesPerSec);
        request.np_Tempo = 120.0;
        request.np_PPQ = 384;
        request.np_Name = temporary.c_str();
        request.np_Directory = folder.data();
        project = CreateProjektForFile(&request);
        if (project)
            ShowImportedWhole(project);
        writeFailed = writeFailed || hold.Failed() || FileChangeFailureCount() != failuresBefore;
        if (project && writeFailed) {
            CloseAndDeleteProjekt(project);
            project = nullptr;
        }
    }
    if (!project) {
        RemoveTemporaryProjektFiles(folder.data(), temporary.c_str());
        if (writeFailed)
            ShowFileMessage(IdsFileNotWritten, projectPath.c_str());
        return 1;
    }
    // The files of the name's old project the new one has none for (the WAV of a one-file
    // project, the files of another channel count; asked about with the project) go in the same
    // step.
    if (!PlaceTemporaryProjekt(project, folder.data(), name.data()))
        return 1;
    project->pi_Changes = 0;
    ProjektViews().ProjektChanged(project);
    PlaceAviSound(context, project, chosen);
    return 1;
}

} // namespace

int AviGetAudio(ProjektInfo* context, const char* aviPath)
{
    if (!aviPath || !*aviPath) {
        MsgBoxId(IdsAviNameMissing, MB_OK);
        return 0;
    }
    bool noAudio = false;
    if (!ProbeAviAudio(aviPath, &noAudio)) {
        if (noAudio)
            MsgBoxId(IdsAviNoAudioTrack, MB_OK);
        else
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        return 2;
    }
    const std::string avi = aviPath;
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "*.hdp";
    std::snprintf(folder, sizeof folder, "%s", Settings.HDDirectory);
    if (!FileDialogById(61276, folder, name, 61262, FileDialogSave))
        return 0;
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", folder);
    const std::string chosen = PathBuffer;
    const std::string projectName = WithExtension(chosen.substr(chosen.rfind('/') + 1), ".HDP");
    if (FindProjektByName(projectName.c_str(), LOOKUP_WAVE)) {
        MsgBoxId(IdsAviProjectTwice, MB_OK);
        return 0;
    }
    // Stereo sound goes into two channel files, left and right, unless the project it lands in
    // keeps interleaved stereo on its first record: a VIP of mono tracks takes the two
    // channels, one interleaved file it could not take.
    AviWaveFormat format{};
    {
        MMFile* file = MMOpen(avi.c_str(), MM_READ);
        AviHeaderInfo info;
        if (!file || ReadAviHeader(file, info) != AVI_OK || info.ah_Audio < 0) {
            if (file)
                MMClose(file);
            MsgBoxId(IdsAviNoAudioTrack, MB_OK);
            return 2;
        }
        format = info.AudioFormat();
        MMClose(file);
    }
    const SampleInfo* contextFirst = context ? GetProjektSample(context, 0) : nullptr;
    const bool split = format.wf_Channels == 2 && !(contextFirst && (contextFirst->si_Flags & MEM_STEREO));
    const std::string projectPath = WithExtension(chosen, ".HDP");
    if (split) {
        std::vector<char> folder(projectPath.size() + 2), name(projectPath.size() + 2);
        SplitFolderAndName(projectPath.c_str(), folder.data(), name.data());
        if (!MayReplaceProjektFilesOf(folder.data(), name.data(), MEM_HD | MEM_WAVEHEADER, 2))
            return 0;
        return ExtractIntoProjekt(avi, projectPath, format, context, chosen, 2);
    }
    // One WAV with its project file: the WAV is asked about with every file of a project of the
    // name, and the files of that project go in the same step as the new ones take their names.
    const std::string wav = WithExtension(chosen, ".WAV");
    const std::vector<std::string> stale = HdProjektFilesBeside(projectPath.c_str(), {wav});
    std::vector<std::string> asked = {wav};
    asked.insert(asked.end(), stale.begin(), stale.end());
    if (!MayReplaceAll(asked))
        return 0;
    return ExtractIntoProjekt(avi, projectPath, format, context, chosen, 1);
}

namespace {

int ReplaceOrCopy(ProjektInfo* context, bool copy)
{
    if (!CheckVipWithLink(context))
        return 0;
    const std::string avi = context->pi_VideoFile;
    std::string target;
    if (copy) {
        char folder[kMaxPathChars];
        char name[kMaxPathChars];
        std::snprintf(folder, sizeof folder, "%s", Settings.MidiDirectoryName);
        std::snprintf(name, sizeof name, "%s", Settings.MidiProjectName);
        if (name[0] && !std::strrchr(name, '.'))
            std::strncat(name, ".AVI", sizeof name - std::strlen(name) - 1);
        if (!FileDialogById(IdsAviNewName, folder, name, IdsAviFilter, FileDialogSave))
            return 0;
        std::snprintf(Settings.MidiDirectoryName, sizeof Settings.MidiDirectoryName, "%s", folder);
        std::snprintf(Settings.MidiProjectName, sizeof Settings.MidiProjectName, "%s", name);
        target = WithExtension(PathBuffer, ".AVI");
    }
    const std::string wav = RenderForVideo(context, avi.c_str());
    if (wav.empty())
        return 0;
    if (RiffJobFits(avi.c_str(), wav.c_str(), context->pi_SampleRate)) {
        if (copy) {
            // A copy that fails leaves nothing of its own: a file of the chosen name stays.
            RunAviJob(IdsAviCopyTitle, [avi, target, wav](AviJobProgress& progress) {
                return AviCopyWithAudioJob(avi.c_str(), target.c_str(), wav.c_str(), progress);
            });
        } else {
            RunAviJob(IdsAviReplaceTitle, [avi, wav](AviJobProgress& progress) {
                return AviReplaceAudioJob(avi.c_str(), wav.c_str(), progress);
            });
        }
    } else {
        // The AVI's chunks cannot take this sound: the video is written anew around it, beside
        // the file it makes and put in its place when whole.
        FileReplacement out;
        if (!out.Begin(copy ? target.c_str() : avi.c_str()))
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        else if (!RemuxVideoWithSound(avi, wav, out.TempPath()).empty())
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        else
            out.Commit();
    }
    FileDelete(wav.c_str());
    return 0;
}

} // namespace

int AviReplaceAudio(ProjektInfo* context)
{
    return ReplaceOrCopy(context, false);
}

int AviCreateCopy(ProjektInfo* context)
{
    return ReplaceOrCopy(context, true);
}
