/*
 * Streams a project's samples as 8- or 16-bit PCM into a media encoder and puts the finished file
 * in the target's place. ExportWithCodec settles the file name with the user and calls
 * ExportToCodecFile, which asks the chooser for encoder and format and writes to a temporary file
 * that takes the target's name only after the encoder has finished. EncodableFormats and
 * EncodableEncoders find by trial encoding which choices work for the PCM that CodecExportFormat
 * derives. A stop by the user arrives through the global ContinueFlag.
 */
#include "cd/media/MediaExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/ExportCommands.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace {

constexpr int32_t kExportBlock = 1000; // PCM bytes per block handed to the encoder

// The long-operation state of an export that Escape may stop: put back on every way out.
class CodecExportRun {
public:
    CodecExportRun()
    {
        // The block loop runs only while this is 1, so a stop left over from an earlier operation
        // must be cleared first.
        ContinueFlag = 1;
        AbortCheckOn = 1;
    }
    ~CodecExportRun()
    {
        ContinueFlag = 1;
        AbortCheckOn = 0;
    }
    CodecExportRun(const CodecExportRun&) = delete;
    CodecExportRun& operator=(const CodecExportRun&) = delete;
};

std::string ExtensionOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot in a folder name starts no extension: "/a.b/mix" gives "", "/a/mix.wav" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot + 1);
}

std::string WithExtension(const std::string& path, const std::string& extension)
{
    std::string p = path;
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        p.erase(dot);
    return p + "." + extension;
}

// One exported value of a record's sample as the encoder takes it.
inline void PutValue(uint8_t*& out, float v, int32_t recordBits)
{
    // 8-bit PCM is unsigned with silence at 128, so -128..127 becomes 0..255.
    if (recordBits == 8) {
        *out++ = uint8_t(int32_t(v) + 128);
        return;
    }
    // 16-bit values go out low byte first: 0x1234 is written as 34 12. Records of other widths are
    // brought to 16 bits by FloatToExport16.
    int16_t s;
    if (recordBits == 16)
        s = int16_t(v);
    else
        s = FloatToExport16(v);
    *out++ = uint8_t(uint16_t(s) & 0xFF);
    *out++ = uint8_t(uint16_t(s) >> 8);
}

// A file message of the store's with the path in it (and the temporary file's, for the rename
// message that names a second path).
void ReportFileTrouble(int id, const std::string& path, const std::string& second = std::string())
{
    std::string text = GetFileMessageText(id);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    // A message with a single placeholder was filled above, and the second path is then not used.
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, second);
    MsgBoxText(text.c_str());
}

} // namespace

CodecExportPcm CodecExportFormat(ProjektInfo* project)
{
    CodecExportPcm pcm;
    SampleInfo* first = project ? GetProjektSample(project, 0) : nullptr;
    if (!first)
        return pcm;
    // In mode 2 the channels are two records of their own; otherwise the first record's flag tells
    // whether it holds interleaved stereo. 16-bit stereo gives a block align of 2 * 16 / 8 = 4
    // bytes.
    pcm.cp_Channels = project->pi_Mode == 2 ? 2 : ((first->si_Flags & MEM_STEREO) ? 2 : 1);
    pcm.cp_Bits = first->si_Bits == 8 ? 8 : 16;
    pcm.cp_SampleRate = project->pi_SampleRate;
    pcm.cp_BlockAlign = pcm.cp_Channels * pcm.cp_Bits / 8;
    return pcm;
}

std::vector<MediaEncoderFormat> EncodableFormats(const std::string& encoder, const CodecExportPcm& pcm)
{
    if (encoder.empty() || pcm.cp_Channels == 0 || pcm.cp_SampleRate <= 0)
        return {};
    // Each probe encodes real files, so the results are kept for the life of the process, empty
    // lists included. The rate, channels and width are in the key because a format that works for
    // one PCM may fail for another.
    static std::map<std::string, std::vector<MediaEncoderFormat>> known;
    const std::string key = encoder + "/" + std::to_string(pcm.cp_SampleRate) + "/" +
                            std::to_string(pcm.cp_Channels) + "/" + std::to_string(pcm.cp_Bits);
    if (const auto it = known.find(key); it != known.end())
        return it->second;
    const char* tmp = std::getenv("TMPDIR");
    const std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/zubrano-codec-probe." +
                                EncoderFileExtension(encoder);
    // A tenth of a second: longer than any codec's frame.
    std::vector<uint8_t> silence(size_t(pcm.cp_SampleRate / 10) * size_t(pcm.cp_BlockAlign),
                                 pcm.cp_Bits == 8 ? uint8_t(128) : uint8_t(0));
    std::vector<MediaEncoderFormat> out;
    for (const MediaEncoderFormat& f : EncoderFormats(encoder, pcm.cp_SampleRate, pcm.cp_Channels)) {
        // A format counts only if creating, writing and finishing all succeed, as an encoder can
        // accept the settings and still fail on the data. At 44100 Hz, 16-bit stereo, the trial is
        // 4410 * 4 = 17640 bytes.
        std::unique_ptr<MediaEncoder> e =
            MediaEncoder::Create(scratch, encoder, f, pcm.cp_Channels, pcm.cp_SampleRate, pcm.cp_Bits);
        if (e && e->Write(silence.data(), int32_t(silence.size())) && e->Finish())
            out.push_back(f);
        // The encoder lets go of the scratch file before it is deleted; the next format uses the
        // same path.
        e.reset();
        FileDelete(scratch.c_str());
    }
    known[key] = out;
    return out;
}

std::vector<MediaEncoderEntry> EncodableEncoders(const CodecExportPcm& pcm)
{
    std::vector<MediaEncoderEntry> out;
    for (const MediaEncoderEntry& e : ListAudioEncoders())
        if (!EncodableFormats(e.me_Name, pcm).empty())
            out.push_back(e);
    return out;
}

std::string CodecExportPath(const std::string& path, const std::string& encoder)
{
    if (encoder.empty())
        return path;
    const std::string extension = EncoderFileExtension(encoder);
    // An encoder that writes "wav" keeps the path whatever its extension. Otherwise only a
    // differing extension is exchanged, without regard to case: for "m4a", "mix.wav" becomes
    // "mix.m4a" and "mix.M4A" stays.
    if (strcasecmp(extension.c_str(), "wav") == 0 || strcasecmp(ExtensionOf(path).c_str(), extension.c_str()) == 0)
        return path;
    return WithExtension(path, extension);
}

// Returns 1 when the file is in place and also when the user stopped the export; 0 when the
// chooser declined or something failed. A caller tells the first two apart by `written`, which is
// filled only when the file is in place.
int ExportToCodecFile(const char* path, ProjektInfo* project, const CodecChooser& choose, int64_t* pcmBytes,
                      std::string* written, bool dropProjektFile)
{
    if (pcmBytes)
        *pcmBytes = 0;
    if (written)
        written->clear();
    CodecExportPcm pcm = CodecExportFormat(project);
    if (!path || pcm.cp_Channels == 0)
        return 0;
    pcm.cp_Extension = ExtensionOf(path);
    CodecExportRun run;
    CodecChoice choice;
    // The chooser starts from the PCM's own format, whose byte rate is for example 44100 * 4 =
    // 176400; without a chooser this stands.
    choice.cc_Format = {pcm.cp_SampleRate, pcm.cp_Channels, pcm.cp_SampleRate * pcm.cp_BlockAlign, false};
    if (choose && !choose(pcm, choice))
        return 0;
    const std::string target = CodecExportPath(path, choice.cc_Encoder);
    // Written beside the target and put in its place when whole.
    FileReplacement replacement;
    if (!replacement.Begin(target.c_str())) {
        ReportFileTrouble(IdsFileOpenFailed, target);
        return 0;
    }
    const std::string temporary = replacement.TempPath();
    std::string error;
    // Declared after `replacement`, so on an early return the encoder is destroyed before the
    // replacement that owns the temporary path.
    std::unique_ptr<MediaEncoder> encoder =
        MediaEncoder::Create(temporary, choice.cc_Encoder, choice.cc_Format, pcm.cp_Channels, pcm.cp_SampleRate,
                             pcm.cp_Bits, &error);
    if (!encoder) {
        ReportFileTrouble(IdsFileOpenFailed, target);
        return 0;
    }

    // The records streamed: two channel records interleaved, or one record's values in order.
    const int recordCount = project->pi_Mode == 2 ? 2 : 1;
    SampleInfo* records[2] = {GetProjektSample(project, 0), recordCount == 2 ? GetProjektSample(project, 1) : nullptr};
    const int32_t recordBits = records[0]->si_Bits;
    // Values of the first record to go: its length in sample frames, times its channels.
    const int64_t frames = project->pi_Length;
    // Of 1000 stereo frames, two channel records give 1000 values each, while one interleaved
    // record gives all 2000.
    const int64_t valuesPerRecord = recordCount == 2 ? frames : frames * pcm.cp_Channels;
    ScopedVPointer vp[2];
    for (int r = 0; r < recordCount; ++r) {
        // Both channel records must reach the project's length, because the loop takes the same
        // number of values from each.
        if (!records[r] || records[r]->si_Length < (recordCount == 2 ? frames : 0))
            return 0;
        vp[r].Reset(CreateSamplePointer(records[r], 0, VP_READ, VP_HERE, 0));
        if (!vp[r])
            return 0;
    }
    const int32_t bytesPerValue = pcm.cp_Bits / 8;
    // For 16 bits this is 1000 / 2 / 2 = 250 values from each of two records, or 500 from a single
    // one, so a block never exceeds its buffer.
    const int32_t valuesPerBlock = kExportBlock / bytesPerValue / recordCount; // per record
    std::vector<uint8_t> block(kExportBlock);
    bool ok = true;
    StartProgressGlobal(0, int32_t(std::min<int64_t>(valuesPerRecord, INT32_MAX)), 0);
    for (int64_t done = 0; done < valuesPerRecord;) {
        // A stop is looked for once per block, before anything of that block is read.
        CheckUserAbortSimple();
        if (ContinueFlag != 1)
            break;
        const int32_t n = int32_t(std::min<int64_t>(valuesPerBlock, valuesPerRecord - done));
        uint8_t* out = block.data();
        // The inner loop over the records makes the left, right, left, right order; a single
        // stereo record already has it.
        for (int32_t i = 0; i < n; ++i)
            for (int r = 0; r < recordCount; ++r)
                PutValue(out, GetNextSample(vp[r]), recordBits);
        if (!encoder->Write(block.data(), int32_t(out - block.data()))) {
            ok = false;
            break;
        }
        done += n;
        SetProgress(int32_t(std::min<int64_t>(done, INT32_MAX)));
    }
    for (ScopedVPointer& p : vp)
        p.Reset();
    EndProgress();
    // Taken while the encoder still exists, and also reported for a stopped or failed export.
    if (pcmBytes)
        *pcmBytes = encoder->InputBytes();
    // A stopped stream is not finished, so a cut-off file cannot pass for a whole one below.
    const bool stopped = ContinueFlag != 1;
    if (ok && !stopped)
        ok = encoder->Finish();
    if (!ok && !encoder->Error().empty())
        error = encoder->Error();
    encoder.reset(); // an unfinished file is removed here
    if (stopped || !ok) {
        if (FileExists(temporary.c_str()) && !FileDelete(temporary.c_str())) {
            ReportFileTrouble(IdsCodecNotDeleted, temporary);
        }
        replacement.Abort();
        // A failed write is reported and gives 0; a plain stop leaves the target as it was,
        // without a message.
        if (!ok) {
            ReportFileTrouble(IdsFileNotWritten, target);
            return 0;
        }
        return 1;
    }
    std::vector<std::string> stale;
    // "mix.wav" drops "mix.HDP" beside it. The path is resolved first so that a project file
    // spelled in other case is found too.
    if (dropProjektFile) {
        const std::string projectFile = FileResolveCase(WithExtension(target, "HDP").c_str());
        if (FileExists(projectFile.c_str()))
            stale.push_back(projectFile);
    }
    if (stale.empty()) {
        if (!replacement.Commit()) {
            ReportFileTrouble(IdsFileNotWritten, target);
            return 0;
        }
    } else {
        // With a project file to remove, the rename and the deletion go as one step, so Commit is
        // not used. An empty path from HandOver counts as nothing placed.
        const std::string whole = replacement.HandOver();
        std::string left;
        const int placed = whole.empty() ? kPlacedNothing : PlaceAsOneStep({{whole, target}}, stale, &left);
        if (placed == kPlacedInPart) {
            // The next start (or the exit) finishes the step; the box names what is left.
            if (left == whole)
                ReportFileTrouble(IdsFileRenameFailed, whole, target);
            else
                ReportFileTrouble(IdsFileDeleteFailed, left);
            return 0;
        }
        if (placed != kPlacedWhole) {
            ReportFileTrouble(IdsFileNotWritten, target);
            return 0;
        }
    }
    if (written)
        *written = target;
    return 1;
}

int ExportWithCodec(ProjektInfo* project, const CodecChooser& choose)
{
    if (!project)
        return 0;
    SampleInfo* first = GetProjektSample(project, 0);
    if (!first)
        return 0;
    const int32_t bits = first->si_Bits;
    // 24- and 32-bit records are accepted as well and leave as 16-bit PCM.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        MsgBoxId(IdsExportOnly8or16, MB_OK);
        return 0;
    }
    // More than two channel records cannot be interleaved here: the export reads at most two.
    if (IsWave(project) && project->pi_Mode > 2) {
        MsgBoxId(IdsExportOnlyMonoStereo, MB_OK);
        return 0;
    }
    std::string proposed = project->pi_Name;
    // The extension is exchanged, "mix.HDP" becoming "mix.WAV"; a dot in first place is kept so
    // that the name does not end up empty.
    if (const size_t dot = proposed.rfind('.'); dot != std::string::npos && dot > 0)
        proposed.erase(dot);
    proposed += ".WAV";
    char own[kMaxPathChars];
    // The WAV of the project's name in its own folder. The dialog proposes the same name, so
    // choosing that folder leads straight to this path, which is refused below.
    MakeFullPathTo(project->pi_Directory, proposed.c_str(), own);
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", Settings.ImportDirectory);
    std::snprintf(name, sizeof name, "%s", proposed.c_str());
    std::string chosen;
    for (;;) {
        if (!FileDialogById(IdsExportTitle, folder, name, IdsExportFilter, FileDialogSave))
            return 1;
        chosen = PathBuffer;
        if (ExtensionOf(chosen).empty())
            chosen += ".WAV";
        // Both paths are resolved and compared without regard to case, so another spelling of the
        // own WAV is refused too and the dialog opens again.
        if (strcasecmp(FileResolveCase(chosen.c_str()).c_str(), FileResolveCase(own).c_str()) != 0)
            break;
        MsgBoxId(IdsExportOwnWav, MB_OK);
    }
    if (!MayReplaceFile(chosen.c_str()))
        return 0;
    // A hard-disk project of that name played from the file that is replaced no longer fits it.
    ExportToCodecFile(chosen.c_str(), project, choose, nullptr, nullptr, true);
    // The export's result is not passed on: 1 is returned here even if it failed or was declined
    // in the chooser.
    return 1;
}
