/*
 * Moves sound between AVI files and projects in both directions. One way extracts an AVI's audio
 * into a WAV and opens it as a wave project, handing over the VIP when the context is one. The
 * other renders a VIP over the length of its linked video into a temporary WAV, then either puts
 * that sound into the AVI's own chunks or writes the video anew around it, in place or as a copy.
 * The AVI chunk jobs go through an installed runner, or run directly when none is set. The
 * temporary WAV has one fixed name, so two renders must not overlap.
 */
#include "cd/AviTransfer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Render.h"
#include "engine/Sync.h"
#include "platform/Files.h"
#include "platform/MediaDecoder.h"
#include "platform/StringTable.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

// While this is null, RunAviJob calls the job directly and returns when it is done.
AviJobRunner gRunner = nullptr;

// The progress of a job run at once: nothing to show, never cancelled.
struct QuietProgress : AviJobProgress {
    void SetRange(uint32_t, uint32_t) override {}
    void Advance(uint32_t) override {}
    bool IsCancelled() const override { return false; }
};

// Only a dot after the last slash counts as an extension, so a dotted folder stays whole:
// "/a.b/take" and "/a.b/take.hdp" both become "/a.b/take.WAV".
std::string WithExtension(const std::string& path, const char* extension)
{
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        p.erase(dot);
    return p + extension;
}

// Keeps the trailing slash, so a file name can be appended directly; a path without a slash gives
// "".
std::string FolderOf(const char* path)
{
    const std::string p = path;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// Renders the VIP for the video's length into the temporary WAV; its path, or "" after a
// failure.
std::string RenderForVideo(ProjektInfo* project, const char* aviPath)
{
    const int64_t ms = MediaVideoLengthMs(aviPath);
    if (ms <= 0)
        return "";
    // The length is capped while still 64 bits wide, because the cast to 32 bits would change a
    // larger value.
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
    // The result is judged only after MMClose, so no return leaves the file open.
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
    // In a plain RIFF WAVE header, bytes 22 and 23 hold the channel count, low byte first: 2 and 0
    // give 2. This needs the fmt chunk to come first in the file.
    const uint16_t channels = uint16_t(head[22] | head[23] << 8);
    // Tag 1 is uncompressed PCM, so an AVI with compressed audio fails here and ReplaceOrCopy
    // takes the remux instead.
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

// The message belonging to a result is shown here, after the job has ended, so callers need the
// code only to tidy up their files. A result whose message id is 0 stays silent.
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
    // An owned copy, so the job does not depend on the caller's buffer once the dialog has run.
    const std::string avi = aviPath;
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "*.hdp";
    std::snprintf(folder, sizeof folder, "%s", Settings.HDDirectory);
    if (!FileDialogById(61276, folder, name, 61262, FileDialogSave))
        return 0;
    // Stored only after the dialog was accepted. TempAviWavePath reads the same setting, so later
    // renders go to this folder too.
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", folder);
    const std::string chosen = PathBuffer;
    // Without a slash, npos + 1 wraps to 0 and the whole string is taken as the name.
    const std::string projectName = WithExtension(chosen.substr(chosen.rfind('/') + 1), ".HDP");
    // Checked before the job starts, so a name already in use ends the call before any WAV is
    // written.
    if (FindProjektByName(projectName.c_str(), LOOKUP_WAVE)) {
        MsgBoxId(IdsAviProjectTwice, MB_OK);
        return 0;
    }
    // The sound lands in one WAV file (interleaved for stereo), which the project then plays.
    const std::string wav = WithExtension(chosen, ".WAV");
    const int32_t result = RunAviJob(IdsAviExtractTitle, [avi, wav](AviJobProgress& progress) {
        return AviExtractAudioJob(avi.c_str(), {wav}, progress);
    });
    // Removes whatever the job had written so far; no project is opened for it.
    if (result != AVI_OK) {
        FileDelete(wav.c_str());
        return 1;
    }
    ProjektChangeBatch batch;
    if (context && IsVip(context)) {
        // Placed at the VIP's start on its first track.
        context->pi_RangeInfo.ri_Left = 0;
        context->pi_RangeInfo.ri_Right = 0;
        context->pi_RangeInfo.ri_StartChannel = 0;
    } else if (context) {
        // This does not end the call: the WAV is still opened below, only without a VIP.
        MsgBoxId(IdsAviOnlyVip, MB_OK);
    }
    OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, context && IsVip(context) ? context : nullptr);
    return 1;
}

namespace {

// The target is asked for before rendering, so a cancelled dialog costs no render and leaves no
// temporary WAV. The result is 0 on every path and tells the caller nothing about success.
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
        // The size given to strncat leaves room for the terminator, so a long name gets a
        // shortened extension instead of running over the buffer.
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
            const int32_t r = RunAviJob(IdsAviCopyTitle, [avi, target, wav](AviJobProgress& progress) {
                return AviCopyWithAudioJob(avi.c_str(), target.c_str(), wav.c_str(), progress);
            });
            // Only the copy has a file of its own to remove; the replace job works on the AVI
            // itself.
            if (r != AVI_OK)
                FileDelete(target.c_str());
        } else {
            RunAviJob(IdsAviReplaceTitle, [avi, wav](AviJobProgress& progress) {
                return AviReplaceAudioJob(avi.c_str(), wav.c_str(), progress);
            });
        }
    } else {
        // The AVI's chunks cannot take this sound: the video is written anew around it.
        const std::string out = copy ? target : FolderOf(avi.c_str()) + "TempAvi.avi";
        // A replacement is first written beside the AVI. The original is exchanged only when the
        // remux reports no error, and a failed exchange deletes the new file.
        const std::string error = RemuxVideoWithSound(avi, wav, out);
        if (!error.empty())
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        else if (!copy && !FileReplace(out.c_str(), avi.c_str()))
            FileDelete(out.c_str());
    }
    // Reached after every successful render, whatever the job or remux gave.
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
