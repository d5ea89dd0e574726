#include "cd/media/MediaImport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "cd/media/DecodeAhead.h"
#include "platform/Files.h"
#include "platform/MediaDecoder.h"
#include "platform/MediaModule.h"
#include "platform/StringTable.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/Settings.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"
#include "store/Internal.h"

namespace {

constexpr int32_t kImportBlock = 64 * 1024; // bytes per decoded block

std::string WithExtension(const char* path, int (*setExt)(char*, int))
{
    std::vector<char> buffer(std::strlen(path) + 16);
    std::snprintf(buffer.data(), buffer.size(), "%s", path);
    setExt(buffer.data(), 1);
    return buffer.data();
}

bool SameFile(const std::string& a, const std::string& b)
{
    return strcasecmp(FileResolveCase(a.c_str()).c_str(), FileResolveCase(b.c_str()).c_str()) == 0;
}

// Writes the decoded stream into the project's first record. 1 when the stream was read to its
// end, 0 when the user stopped or a record could not grow.
int CopyDecodedSamples(MediaDecoder& decoder, ProjektInfo* project)
{
    SampleInfo* record = GetProjektSample(project, 0);
    if (!record)
        return 0;
    const MediaAudioFormat& f = decoder.Format();
    const int32_t channels = f.ma_Channels;
    const bool eightBit = f.ma_Bits == 8;
    int64_t frames = 0; // frames written
    int ok = 1;
    ScopedVPointer vp;
    auto open = [&](int64_t at) {
        if (!(record->si_Flags & MEM_RAM) && record->si_Length > at)
            MarkBlocksDirty(record, int32_t(at * channels), record->si_Length);
        vp.Reset(CreateSamplePointer(record, int32_t(at * channels), VP_WRITE, VP_HERE, 0));
        return vp.get() != nullptr;
    };
    if (project->pi_Length > 0 && !open(0))
        return 0;
    const int64_t estimate = project->pi_Length;
    StartProgressGlobal(0, int32_t(estimate > 0 ? estimate : 1), 0);
    {
        // The decoder is the reader's until the reader is gone: its error is asked after.
        DecodeAhead ahead(decoder, kImportBlock);
        for (;;) {
            if (ContinueFlag != 1) {
                ok = 0;
                break;
            }
            // The decoder's 16-bit samples are little-endian, as the record holds them
            // (store/MixTypes.h): they go into the pages as they are.
            int16_t* block = nullptr;
            const int32_t got = ahead.Next(&block);
            if (got <= 0)
                break;
            const auto* bytes = reinterpret_cast<const uint8_t*>(block);
            const int32_t n = got / f.ma_BlockAlign;
            if (frames + n > project->pi_Length) {
                // The container's duration was short or missing: the project grows ahead.
                int64_t want = std::max<int64_t>(project->pi_Length * 2, frames + n + 44100);
                if (want > INT32_MAX / 4)
                    want = INT32_MAX / 4;
                if (frames + n > want) {
                    ok = 0;
                    break;
                }
                // The pointer lets go of its pages before the channel files grow under them.
                vp.Reset();
                if (!ResizeProjektChannels(project, int32_t(want)) || !open(frames)) {
                    ok = 0;
                    break;
                }
            }
            const int32_t values = n * channels;
            if (eightBit) {
                for (int32_t i = 0; i < values; ++i)
                    PutNextSample(vp, float(int32_t(bytes[i]) - 128));
            } else {
                PutNextSamples16(vp, block, values);
            }
            frames += n;
            SetProgress(int32_t(std::min<int64_t>(frames, INT32_MAX)));
        }
    }
    vp.Reset();
    EndProgress();
    if (decoder.Error().size() && frames == 0)
        ok = 0;
    // The project is exactly as long as the sound that was decoded.
    if (frames != project->pi_Length && !ResizeProjektChannels(project, int32_t(frames)))
        ok = 0;
    return ok;
}

ProjektInfo* CreateImportProjekt(const MediaAudioFormat& f, int64_t length, const char* folder, const char* name,
                                 int showWindow)
{
    NewProjektInfo request{};
    request.np_Kind = PK_WAVE;
    request.np_Length = int32_t(length);
    request.np_Bits = f.ma_Bits;
    request.np_Count = 1;
    request.np_Flags = MEM_HD | MEM_WAVEHEADER | (f.ma_Channels == 2 ? uint32_t(MEM_STEREO) : 0u);
    request.np_ShowWindow = showWindow;
    request.np_SampleRate = f.ma_SampleRate;
    request.np_Tempo = 120.0;
    request.np_PPQ = 384;
    request.np_Name = name;
    request.np_Directory = folder;
    return CreateProjektForFile(&request);
}

} // namespace

const char* MediaImportPatterns()
{
    return "*.mp3;*.mp2;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.ac3;*.wma;*.wv;*.ape;*.mka;*.w64;*.voc;*.au;*.snd;"
           "*.caf;*.sph;*.nist;*.mp4;*.m4v;*.mov;*.mkv;*.webm;*.avi;*.wmv;*.mpg;*.mpeg";
}

namespace {

bool HasMediaName(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash) || !dot[1])
        return false;
    const std::string pattern = std::string("*") + dot;
    const std::string patterns = std::string(MediaImportPatterns()) + ";";
    for (size_t from = 0, end; (end = patterns.find(';', from)) != std::string::npos; from = end + 1)
        if (strcasecmp(patterns.substr(from, end - from).c_str(), pattern.c_str()) == 0)
            return true;
    return false;
}

// The first bytes of the containers and coded streams the media layer decodes.
bool HasMediaMark(const char* path)
{
    uint8_t b[192] = {};
    {
        std::string head;
        if (!FileReadWhole(path, head, sizeof b) || head.size() < 4)
            return false;
        std::memcpy(b, head.data(), head.size());
    }
    auto at = [&](size_t offset, const char* mark) { return std::memcmp(b + offset, mark, std::strlen(mark)) == 0; };
    for (const char* mark : {"ID3", "fLaC", "OggS", "RIFF", "RIFX", "RF64", "BW64", "FORM", "caff", ".snd", "wvpk",
                             "MAC ", "TTA1", "MPCK", "MP+", "#!AMR", "DSD ", "FRM8", "ajkg", "FLV", ".RMF", "riff",
                             "Creative Voice File", "NIST_1A"})
        if (at(0, mark))
            return true;
    for (const char* box : {"ftyp", "moov", "mdat", "free", "skip", "wide"})
        if (at(4, box))
            return true;
    static const uint8_t asf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    static const uint8_t ebml[] = {0x1A, 0x45, 0xDF, 0xA3};
    static const uint8_t program[] = {0x00, 0x00, 0x01, 0xBA};
    static const uint8_t video[] = {0x00, 0x00, 0x01, 0xB3};
    static const uint8_t dts[] = {0x7F, 0xFE, 0x80, 0x01};
    for (const auto& [mark, size] : {std::pair{asf, sizeof asf}, std::pair{ebml, sizeof ebml},
                                     std::pair{program, sizeof program}, std::pair{video, sizeof video},
                                     std::pair{dts, sizeof dts}})
        if (std::memcmp(b, mark, size) == 0)
            return true;
    // MPEG audio and ADTS frames, AC-3 frames, transport-stream packets of 188 bytes.
    return (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) || (b[0] == 0x0B && b[1] == 0x77) ||
           (b[0] == 0x47 && b[188] == 0x47);
}

} // namespace

int CanImportMedia(const char* path)
{
    if (!path || !*path)
        return 0;
    // The store asks about every file that is none of its own kinds; the module decides, so any
    // container FFmpeg reads opens whatever its name. Without the module only a file that looks
    // like media (by its name or its first bytes) has the user told why it does not open: any
    // other is taken for raw sample data without a word about FFmpeg.
    if (!HasMediaName(path) && !HasMediaMark(path) && !MediaModuleLoads())
        return 0;
    return ProbeMediaFile(path);
}

ProjektInfo* ImportMediaFileAs(const char* path, const char* projectPath, int showWindow)
{
    std::string error;
    std::unique_ptr<MediaDecoder> decoder = MediaDecoder::Open(path, &error, true);
    if (!decoder) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return nullptr;
    }
    const MediaAudioFormat& f = decoder->Format();
    // Without a duration the project starts with the few frames of the probe buffer and grows.
    int64_t length = f.ma_NoDuration ? 8000 / f.ma_Bits / f.ma_Channels : decoder->DurationFrames();
    if (length > INT32_MAX / 4)
        length = INT32_MAX / 4;
    // As every import onto a project's name: the project is made whole under a temporary name
    // beside the files of its name and takes their place only then, so the files of that name
    // hold the old project until the new one is complete.
    const std::string hdp = WithExtension(projectPath, SetExtHDP);
    std::vector<char> folder(hdp.size() + 2), name(hdp.size() + 2);
    SplitFolderAndName(hdp.c_str(), folder.data(), name.data());
    const std::string temporary = BeginTemporaryProjekt(folder.data(), name.data());
    ProjektInfo* project = nullptr;
    int copied = 0;
    bool writeFailed = false;
    {
        // A write that fails (a full disk) is told once below, naming the user's project, not
        // once per file of the temporary one.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        project = CreateImportProjekt(f, length, folder.data(), temporary.c_str(), showWindow);
        if (project) {
            // The new channel files go onto the disk while they are written: the placement's
            // sync then waits only for their last part.
            WriteProjektFilesBehind(project);
            copied = CopyDecodedSamples(*decoder, project);
        } else {
            RemoveTemporaryProjektFiles(folder.data(), temporary.c_str());
        }
        writeFailed = !project || hold.Failed() || FileChangeFailureCount() != failuresBefore;
        // Escape leaves what was read so far; a failure leaves nothing of the new project.
        if (project && (writeFailed || (!copied && ContinueFlag == 1))) {
            CloseAndDeleteProjekt(project);
            project = nullptr;
        }
    }
    if (!project) {
        if (writeFailed)
            ShowFileMessage(IdsFileNotWritten, hdp.c_str());
        else
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        return nullptr;
    }
    project->pi_RangeInfo.ri_Left = 0;
    project->pi_RangeInfo.ri_Right = 0;
    ShowImportedWhole(project);
    // The files say what they hold at once: the WAV header still gives the container's guess.
    if (!PlaceTemporaryProjekt(project, folder.data(), name.data()))
        return nullptr;
    ProjektViews().ProjektChanged(project);
    return project;
}

void ShowImportedWhole(ProjektInfo* project)
{
    project->pi_Displays = 1;
    project->pi_ActiveDisplay = 0;
    MarkActiveDisplaySection(project);
    ResetViewRanges(project);
    if (project->pi_Length > 0)
        BuildSubSamplesForRange(project, 0, project->pi_Length);
}

ProjektInfo* ImportMediaFile(const char* path)
{
    if (!path || !*path)
        return nullptr;
    {
        std::string error;
        if (!MediaDecoder::Open(path, &error)) {
            MsgBoxId(IdsWrongFileFormat, MB_OK);
            return nullptr;
        }
    }
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", Settings.HDDirectory);
    {
        std::vector<char> srcFolder(std::strlen(path) + 2), srcName(std::strlen(path) + 2);
        SplitFolderAndName(path, srcFolder.data(), srcName.data());
        std::snprintf(name, sizeof name, "%s", srcName.data());
        SetExtHDP(name, 1);
    }
    // The proposal is never an open project's name.
    ProposeFreeProjektName(folder, name);
    const std::string source = path;
    for (;;) {
        if (!ProjektNameDialog(IdsMediaNameTitle, folder, name, IdsMediaHdpFilter, ".HDP"))
            return nullptr;
        const std::string chosen = PathBuffer;
        const std::string wav = WithExtension(chosen.c_str(), SetExtWAV);
        const std::string hdp = WithExtension(chosen.c_str(), SetExtHDP);
        if (SameFile(wav, source)) {
            MsgBoxId(IdsMediaSameName, MB_OK);
            continue;
        }
        // An open project's files are in use: never replaced.
        if (OpenProjektOfName(hdp.c_str())) {
            MsgBoxId(IdsOpenTwice, MB_OK);
            continue;
        }
        if (FileExists(wav.c_str()) || FileExists(hdp.c_str())) {
            std::vector<char> text(hdp.size() + 256);
            std::snprintf(text.data(), text.size(), GetResString(IdsMediaExists), hdp.c_str());
            // Nothing is deleted here: the new project takes the place of the old one's files
            // once it is whole (ImportMediaFileAs).
            if (AskUserText(text.data(), IdsUeberschreiben, IdsAbbruch2) != 1)
                continue;
        }
        return ImportMediaFileAs(path, hdp.c_str(), 1);
    }
}

ProjektInfo* ImportMediaFileEntry(const char* path)
{
    return ImportMediaFile(path);
}
