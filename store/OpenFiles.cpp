// Opening audio files in place and importing them into new wave projects.

#include "store/OpenFiles.h"
#include "store/ChangeMarks.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Internal.h"
#include "store/MediaImportHook.h"
#include "store/OldFormats.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektOps.h"
#include "store/RecordCopy.h"
#include "store/RiffWalk.h"
#include "store/SampleFile.h"
#include "store/SampleBlocks.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WavJournal.h"
#include "store/WavMeta.h"
#include "store/WavSamples.h"

OpenFileHooks gOpenFileHooks;
int32_t RawImportLastChoice = 0;

namespace {

// A file the media probe accepted (video containers, compressed audio) needs the media
// framework's import, which this build does not have.
constexpr const char* kMediaImportNotBuilt = "Not built yet: importing media files (video and compressed audio).";

constexpr int32_t kLegacyHeaderEnd = 36;
constexpr int32_t kOldRangeBytes = 62;
constexpr int32_t kOldRangeSkipBytes = 64;
constexpr int32_t kOldMarkerBytes = 50;
constexpr int32_t kOldNameBytes = 30;
constexpr int32_t kNameBytes = 29;
constexpr uint32_t kObjectForeColor = 0xB49373;
constexpr uint32_t kObjectBackColor = 0x800080;
constexpr int IdsFilterHdpProjekte = 61262; // "HD-Wave-Projekte (*.hdp)|*.hdp|..."
constexpr int IdsProjektExistsQuestion = 607; // "Das Projekt\n%s\nexistiert bereits! ..."

// Texts the string table may lack; the built-in ones stand in.
const char* TextOf(int id, const char* fallback)
{
    const char* text = FindStringById(id);
    return text && *text ? text : fallback;
}
void EnsureString(int id, const char* fallback)
{
    if (!FindStringById(id))
        RegisterString(id, fallback);
}

ProjektInfo* CreateThroughProtocol(NewProjektInfo* request)
{
    return ProjektViews().CreateProjektWindow(request);
}

void CloseProjekt(ProjektInfo* project)
{
    ProjektViews().CloseProjekt(project);
}

void ResetView(ProjektInfo* project)
{
    project->pi_Displays = 1;
    project->pi_ActiveDisplay = 0;
    MarkActiveDisplaySection(project);
    // The view reset must not lose the loop the metadata set as current range.
    const RangeInfo range = project->pi_RangeInfo;
    ResetViewRanges(project);
    project->pi_RangeInfo.ri_Left = range.ri_Left;
    project->pi_RangeInfo.ri_Right = range.ri_Right;
}

void MakeReadOnly(ProjektInfo* project)
{
    project->pi_ProjektFlags |= PF_READONLY | PF_READONLY2;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        s->si_TrackFlags |= TF_READONLY;
}

// A legacy wave project's information record: its flags and times replace the new project's.
// Write protection recorded there protects the tracks too, as it does for any read-only project.
void ReadLegacyInfo(ProjektInfo* project, MMFile* file, const char* path)
{
    if (ReadProjectInfo(project, file, path, project) &&
        (project->pi_ProjektFlags & (PF_READONLY | PF_READONLY2)))
        MakeReadOnly(project);
}

// Gives a file-backed record the file size its length asks for at the current width.
void FitChannelFile(SampleInfo* record)
{
    SampleFile* file = record->si_Extension;
    if (!file || !file->sf_File)
        return;
    const int64_t size = int64_t(record->si_Length) * record->si_FileBytesPerSample + file->sf_DataOffset;
    SetFileSize(&file->sf_File, size, file->sf_Path);
}

// Switches a freshly made 24-bit project to 32-bit float: the memory form is the same
// float, only the file form (4 bytes instead of 3) and the labels change. Nothing
// of the records may be paged in yet.
void SwitchToFloat(ProjektInfo* project, bool existingFile)
{
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples)) {
        FreeAllPagesForSI(channel);
        SetSampleFormat(channel, 32, 4);
        if (!existingFile)
            FitChannelFile(channel);
        for (SampleInfo* level = channel->si_SubSample; level; level = level->si_SubSample) {
            FreeAllPagesForSI(level);
            SetSampleFormat(level, 32, 4);
            FitChannelFile(level);
        }
    }
}

// Whether a WAV or AIFF layout can be held by a project. For a project opened in
// place the file's own layout must be one the channel files use.
bool LayoutUsable(const AudioDataFacts& d, bool inPlace)
{
    if (d.ad_Channels < 1 || d.ad_Channels > 2 || d.ad_SampleRate <= 0)
        return false;
    if (d.ad_FormatTag == 3)
        return d.ad_Bits == 32 && d.ad_ContainerBytes == 4 && !d.ad_BigEndian;
    switch (d.ad_Bits) {
    case 8:
        return d.ad_ContainerBytes == 1 && !(inPlace && d.ad_BigEndian);
    case 16:
    case 24:
        return d.ad_ContainerBytes == d.ad_Bits / 8 && !(inPlace && d.ad_BigEndian);
    case 32:
        return !inPlace && d.ad_ContainerBytes == 4; // integer PCM: read into float
    default:
        return false;
    }
}

// The file layout of a WAV or AIFF data block.
FileLayout LayoutOfFacts(const AudioDataFacts& d, bool aiff)
{
    FileLayout l;
    l.fl_Bytes = d.ad_ContainerBytes;
    l.fl_Channels = d.ad_Channels;
    l.fl_BigEndian = d.ad_BigEndian != 0;
    l.fl_Float = d.ad_FormatTag == 3;
    l.fl_Int32 = d.ad_FormatTag == 1 && d.ad_Bits == 32;
    l.fl_Unsigned = d.ad_Bits == 8 && !aiff; // WAV 8-bit data is unsigned, AIFF signed
    return l;
}

void BuildOverview(ProjektInfo* project)
{
    if (ContinueFlag == 1 && project->pi_Length > 0)
        BuildSubSamplesForRange(project, 0, project->pi_Length);
    ProjektViews().ProjektChanged(project);
}

// Reads exactly count bytes without a message; false when the file is shorter.
bool ReadExact(MMFile* file, void* buffer, int32_t count)
{
    return MMRead(file, buffer, count) == count;
}

// Whether count records of size bytes can still follow in the file.
bool RecordsFit(MMFile* file, int64_t count, int32_t size)
{
    const int64_t left = MMGetSize(file) - MMTell(file);
    return count >= 0 && count * size <= left;
}

// The folder (spelled as on disk, with its '/') and the stem of a file's name, for comparing
// names without case.
std::pair<std::string, std::string> FolderAndStem(const char* path)
{
    char folder[kMaxPathChars] = "", name[kMaxPathChars] = "";
    SplitFolderAndName(path, folder, name);
    std::string stem = name;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.erase(dot);
    std::string resolved = FileResolveCase(*folder ? folder : "./");
    if (resolved.empty() || resolved.back() != '/')
        resolved += '/';
    return {resolved, stem};
}

bool SameFolderAndStem(const std::pair<std::string, std::string>& a, const char* path)
{
    const auto b = FolderAndStem(path);
    return strcasecmp(a.first.c_str(), b.first.c_str()) == 0 && strcasecmp(a.second.c_str(), b.second.c_str()) == 0;
}

// The files a new hard-disk project of that name would create: its channel and
// overview files and its project file.
std::vector<std::string> NewProjektFiles(const char* folder, const char* name, uint32_t flags, const char* projectPath,
                                         int32_t count = 1)
{
    std::vector<std::string> files;
    char path[kMaxPathChars];
    for (int32_t i = 0; i < count; ++i) {
        MakeSampleFileName(folder, name, i, path, flags, count, "");
        files.emplace_back(path);
        MakeSubSampleFileName(folder, name, i, path);
        files.emplace_back(path);
    }
    files.emplace_back(projectPath);
    return files;
}

// Whether a new project may take the files of that name: none exists, or the user chose
// "Überschreiben". Nothing is deleted here: the import puts its whole new files in their place
// (PlaceTemporaryProjekt). false asks for another name.
bool MayReplaceProjektFiles(const std::vector<std::string>& files, const char* projectPath)
{
    // An open project's files are in use: a new project never takes their place, whatever the
    // user would answer.
    if (OpenProjektOfName(projectPath)) {
        EnsureString(IdsOpenTwice, "Kann HD-Wave-Projekt nicht zweimal öffnen");
        MsgBoxId(IdsOpenTwice, MB_OK);
        return false;
    }
    bool any = false;
    for (const std::string& f : files)
        any = any || FileExists(f.c_str());
    if (!any)
        return true;
    EnsureString(IdsProjektExistsQuestion, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    EnsureString(IdsUeberschreiben, "Überschreiben");
    EnsureString(IdsAbbruch2, "Abbruch");
    char text[kMaxPathChars + 200];
    std::snprintf(text, sizeof text, TextOf(IdsProjektExistsQuestion, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?"),
                  projectPath);
    return AskUserText(text, IdsUeberschreiben, IdsAbbruch2) == 1;
}

// The journals of one step on a project's channel files go in channel order when the step ends,
// the first channel's first: once it is gone the step stands, and a journal of another channel
// that a kill left behind describes a step that is done. It is deleted, not put back, so the
// channels never open half old and half new.
void ForgetFinishedJournals(const NewProjektInfo* request)
{
    const uint32_t flags = request->np_Flags;
    if ((flags & ~kStorageLayoutFlags) != (MEM_HD | MEM_EXISTING) || request->np_Kind != PK_WAVE ||
        request->np_Count < 2)
        return;
    const char* folder = request->np_Directory ? request->np_Directory : "";
    const char* ext = request->np_ExtText ? request->np_ExtText : "";
    char path[kMaxPathChars];
    MakeSampleFileName(folder, request->np_Name, 0, path, flags, request->np_Count, ext);
    if (FileExists(WavJournalPath(path).c_str()))
        return;
    for (int32_t i = 1; i < request->np_Count; ++i) {
        MakeSampleFileName(folder, request->np_Name, i, path, flags, request->np_Count, ext);
        const std::string journal = WavJournalPath(path);
        if (FileExists(journal.c_str()))
            FileDelete(journal.c_str());
    }
}

// A project file says 24 bits or the float format; its channel files say which they hold. A
// change between the two rewrites the channel files first and the project file after them, so
// a program killed in between leaves a project file that names the old format: the first
// channel file decides (a WAV by its format, a raw file by its size), once any step it was in
// is put back. The bits the request names otherwise.
int32_t BitsOfChannelFiles(const NewProjektInfo* request)
{
    const uint32_t flags = request->np_Flags;
    const int32_t bits = request->np_Bits;
    if ((bits != 24 && bits != 32) || request->np_Kind != PK_WAVE || request->np_WavLayout ||
        (flags & ~kStorageLayoutFlags) != (MEM_HD | MEM_EXISTING) || (flags & MEM_EXTTEXT) || request->np_Length <= 0)
        return bits;
    char path[kMaxPathChars];
    MakeSampleFileName(request->np_Directory ? request->np_Directory : "", request->np_Name, 0, path, flags,
                       request->np_Count, "");
    RecoverWavJournal(path);
    MMFile* file = OpenMMFile(path, MM_READ, 0);
    if (!file)
        return bits;
    int32_t found = bits;
    if (flags & MEM_WAVEHEADER) {
        const FileTypeInfo info = DetectFileType(file, path);
        const AudioDataFacts& d = info.ft_Data;
        if (info.ft_Type == FT_WAV && d.ad_FormatTag == 3 && d.ad_Bits == 32)
            found = 32;
        else if (info.ft_Type == FT_WAV && d.ad_FormatTag == 1 && d.ad_Bits == 24)
            found = 24;
    } else {
        const int64_t values = int64_t(request->np_Length) * ChannelsOfFlags(flags);
        const int64_t size = MMGetSize(file);
        if (size == values * 4)
            found = 32;
        else if (size == values * 3)
            found = 24;
    }
    Close(file);
    return found;
}

// A project file says how long its channels are; its channel files hold the samples. A set in
// which the project file claims more (one written before a step that left shorter channel
// files, or put beside channel files it was not written with) opens as long as its channel
// files are: a longer project would read past their end, and its close would write a header
// that declares samples the file does not hold. The length the request names otherwise.
int32_t FramesOfChannelFiles(const NewProjektInfo* request)
{
    const uint32_t flags = request->np_Flags;
    int32_t length = request->np_Length;
    if (request->np_Kind != PK_WAVE || request->np_WavLayout || length <= 0 ||
        (flags & ~kStorageLayoutFlags) != (MEM_HD | MEM_EXISTING))
        return length;
    const char* folder = request->np_Directory ? request->np_Directory : "";
    const char* ext = request->np_ExtText ? request->np_ExtText : "";
    for (int32_t i = 0; i < request->np_Count; ++i) {
        char path[kMaxPathChars];
        MakeSampleFileName(folder, request->np_Name, i, path, flags, request->np_Count, ext);
        RecoverWavJournal(path);
        MMFile* file = OpenMMFile(path, MM_READ, 0);
        if (!file)
            continue; // the open itself tells of a missing file
        int64_t bytes = 0, frameBytes = 0;
        if (flags & MEM_WAVEHEADER) {
            const FileTypeInfo info = DetectFileType(file, path);
            if (info.ft_Type == FT_WAV) {
                bytes = info.ft_Data.ad_Bytes;
                frameBytes = int64_t(info.ft_Data.ad_ContainerBytes) * info.ft_Data.ad_Channels;
            }
        } else {
            bytes = MMGetSize(file);
            frameBytes = int64_t(FileBytesPerSample(request->np_Bits)) * ChannelsOfFlags(flags);
        }
        Close(file);
        if (frameBytes > 0 && bytes / frameBytes < length)
            length = int32_t(bytes / frameBytes);
    }
    return length;
}

} // namespace

ProjektInfo* CreateProjektForFile(NewProjektInfo* request)
{
    ForgetFinishedJournals(request);
    request->np_Bits = BitsOfChannelFiles(request);
    request->np_Length = FramesOfChannelFiles(request);
    const bool asFloat = request->np_Bits == 32;
    const bool existing = (request->np_Flags & MEM_EXISTING) != 0;
    if (!asFloat)
        return CreateThroughProtocol(request);
    // The store makes no project wider than 24 bits; a float file is opened as a
    // 24-bit project whose records then become float. The overview is built only
    // after that, since a build now would read the float file as packed 24-bit data.
    request->np_Bits = 24;
    ProjektInfo* project = nullptr;
    {
        ScopedOverviewBuild noBuild(nullptr);
        project = CreateThroughProtocol(request);
    }
    request->np_Bits = 32;
    if (project) {
        SwitchToFloat(project, existing);
        if (existing && project->pi_Length > 0)
            BuildSubSamplesForRange(project, 0, project->pi_Length);
        // Its window was made and drawn while the records were 24-bit and had no overview
        // yet: it shows the floats only when told.
        ProjektViews().ProjektChanged(project);
    }
    return project;
}

// Legacy lists -----------------------------------------------------------------------------

int ReadOldRangeList(ProjektInfo* project, MMFile* file, const char* path)
{
    (void)path;
    uint8_t word[4];
    if (!ReadExact(file, word, 4))
        return 0;
    const int32_t count = int32_t(Le32(word));
    if (!RecordsFit(file, count, kOldRangeBytes))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t r[kOldRangeBytes];
        if (!ReadExact(file, r, kOldRangeBytes))
            return 0;
        char name[kNameBytes + 1];
        FileTextToUtf8(r + 32, kOldNameBytes, name, int32_t(sizeof name));
        RangeEntryDesc desc{int32_t(Le32(r)), int32_t(Le32(r + 4)), int32_t(Le32(r + 8)),
                            int32_t(Le32(r + 12)), name};
        if (!NewRangeEntry(project, &desc))
            return 0;
    }
    if (!ReadExact(file, word, 4))
        return 0;
    const int32_t skip = int32_t(Le32(word));
    if (!RecordsFit(file, skip, kOldRangeSkipBytes))
        return 0;
    MMSeek(file, int64_t(skip) * kOldRangeSkipBytes, FileCurrent);
    return 1;
}

int ReadOldCursorList(ProjektInfo* project, MMFile* file, const char* path)
{
    (void)path;
    uint8_t word[4];
    if (!ReadExact(file, word, 4))
        return 0;
    const int32_t count = int32_t(Le32(word));
    if (!RecordsFit(file, count, kOldMarkerBytes))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t m[kOldMarkerBytes];
        if (!ReadExact(file, m, kOldMarkerBytes))
            return 0;
        char name[kNameBytes + 1];
        FileTextToUtf8(m + 20, kOldNameBytes, name, int32_t(sizeof name));
        RangeEntryDesc desc{};
        desc.rd_Left = desc.rd_Right = int32_t(Le32(m));
        desc.rd_Name = name;
        PlayListEntry* marker = NewCursorEntry(project, &desc);
        if (!marker)
            return 0;
        marker->pl_Flags = Le32(m + 4);
    }
    return 1;
}

// Loading in place ---------------------------------------------------------------------------

ProjektInfo* LoadOldWaveProjekt(MMFile* file, const FileTypeInfo& info, int showWindow, int32_t mode,
                                const char* path)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    const OldWaveHeaderRecord& h = info.ft_Header;
    const AudioDataFacts& d = info.ft_Data;

    NewProjektInfo request{};
    request.np_Kind = PK_WAVE;
    request.np_ShowWindow = showWindow;
    request.np_Tempo = 120.0;
    request.np_PPQ = 384;
    request.np_Name = name;
    // The project lives where its file is: the callers point the folder settings
    // there too, and the channel files of a legacy project lie beside it.
    request.np_Directory = folder;

    bool valid = true;
    char rawExtension[kMaxPathChars] = "";
    switch (mode) {
    case OPEN_WAV_IN_PLACE: {
        valid = LayoutUsable(d, true);
        request.np_Bits = d.ad_Bits;
        request.np_SampleRate = d.ad_SampleRate;
        request.np_Count = 1;
        request.np_Flags = MEM_HD | MEM_EXISTING | MEM_WAVEHEADER | (d.ad_Channels == 1 ? uint32_t(MEM_WAVEMONO) : 0u) |
                           (d.ad_Channels == 2 ? uint32_t(MEM_STEREO) : 0u);
        const int64_t frame = int64_t(d.ad_ContainerBytes) * (d.ad_Channels > 0 ? d.ad_Channels : 1);
        const int64_t frames = frame > 0 ? d.ad_Bytes / frame : 0;
        request.np_Length = int32_t(frames > INT32_MAX / 2 ? INT32_MAX / 2 : frames);
        request.np_WavLayout = &info.ft_Wav;
        SetExtHDP(name, 1);
        // A channel file stays below 2 GB; a larger one is refused here, once, rather
        // than failing page by page later.
        if (valid && frames * frame > MaxWaveFileSize) {
            MsgBoxText(GetFileMessageText(IdsWaveFileTooLarge));
            Close(file);
            return nullptr;
        }
        break;
    }
    case kLoadRawInPlace: {
        if (MMGetSize(file) > MaxWaveFileSize) {
            MsgBoxText(GetFileMessageText(IdsWaveFileTooLarge));
            Close(file);
            return nullptr;
        }
        request.np_Bits = h.ow_Bits;
        request.np_SampleRate = h.ow_SampleRate;
        request.np_Count = 1;
        const int32_t channels = h.ow_Channels == 2 ? 2 : 1;
        // The channel file is the raw file itself: its name keeps the file's own
        // extension, which the project's name (".HDP") no longer shows.
        request.np_Flags = MEM_HD | MEM_EXISTING | MEM_EXTTEXT | (channels == 1 ? MEM_WAVEMONO : MEM_STEREO);
        const char* dot = std::strrchr(name, '.');
        CopyText(rawExtension, sizeof rawExtension, dot && dot != name ? dot + 1 : "");
        request.np_ExtText = rawExtension;
        const int32_t bytes = BytesPerSample(h.ow_Bits);
        request.np_Length = bytes > 0 ? h.ow_Length / (bytes * channels) : 0;
        SetExtHDP(name, 1);
        break;
    }
    case OPEN_HD_PROJEKT:
    case OPEN_RAM_PROJEKT: {
        const bool ram = mode == OPEN_RAM_PROJEKT;
        request.np_Bits = h.ow_Bits;
        request.np_SampleRate = h.ow_SampleRate;
        request.np_Count = h.ow_Channels;
        request.np_Length = h.ow_Length;
        request.np_Flags = (uint32_t(h.ow_Flags) & 0xE0) | (ram ? MEM_RAM : MEM_HD | MEM_EXISTING);
        valid = h.ow_Channels >= 1 && h.ow_Channels <= 2 && h.ow_Bits >= 1 && h.ow_Bits <= 24 &&
                h.ow_Length >= 0 && h.ow_SampleRate > 0;
        if (valid && ram) {
            // The samples of a RAM project are in the file: a header that promises
            // more than the file holds is broken, not a reason to allocate gigabytes.
            const int64_t values = int64_t(h.ow_Length) * ChannelsOfFlags(uint32_t(h.ow_Flags));
            const int64_t bytes = values * BytesPerSample(h.ow_Bits) * h.ow_Channels;
            valid = bytes <= MMGetSize(file) - kLegacyHeaderEnd;
        }
        break;
    }
    default:
        valid = false;
        break;
    }
    if (!valid) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        Close(file);
        return nullptr;
    }
    if (mode == kLoadRawInPlace) {
        Close(file);
        file = nullptr;
    }
    // Whether the file may be written is known from the handle the detection read (opened
    // for writing where the file allows it), so the project starts read-only and its window
    // is titled once.
    bool readOnly = (mode == OPEN_WAV_IN_PLACE || mode == OPEN_HD_PROJEKT) && !MMIsWritable(file);
    if (readOnly)
        request.np_ProjektFlags |= PF_READONLY;

    ProjektInfo* project = CreateProjektForFile(&request);
    if (!project) {
        if (file)
            Close(file);
        return nullptr;
    }
    // The views' window creation (the document) resets the view and titles the project;
    // without views only the record's display count needs its start value.
    const bool titled = HasProjektViews();
    if (!titled)
        ResetView(project);

    if (mode == OPEN_WAV_IN_PLACE) {
        // The metadata comes from the detection's handle: the channel file is the one
        // other open of the file.
        ReadWaveInfoChunks(project, file, path);
        Close(file);
        file = nullptr;
    } else if (mode == OPEN_RAM_PROJEKT || mode == OPEN_HD_PROJEKT) {
        MMSeek(file, kLegacyHeaderEnd, FileBegin);
        if (mode == OPEN_RAM_PROJEKT)
            for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
                ReadRecordSamples(s, file, MemoryLayout(s), s->si_Length);
        // The information record behind the two lists gives back the project's flags and its
        // two times; a file cut short in a list keeps what the project was created with.
        if (ReadOldRangeList(project, file, path) && ReadOldCursorList(project, file, path))
            ReadLegacyInfo(project, file, path);
        Close(file);
        file = nullptr;
        if (mode == OPEN_RAM_PROJEKT)
            BuildOverview(project);
    }
    if (readOnly)
        MakeReadOnly(project);
    if (!titled)
        ProjektViews().TitleChanged(project);
    project->pi_Saved = 1;

    if (mode == OPEN_HD_PROJEKT && !readOnly) {
        EnsureString(IdsOpen, "Öffnen");
        EnsureString(IdsOpenReadOnly, "Öffnen mit Schreibschutz");
        EnsureString(IdsAbbruch2, "Abbruch");
        char text[kMaxPathChars + 200];
        std::snprintf(text, sizeof text,
                      TextOf(IdsOldFormat, "Das Projekt\n%s\nhat ein älteres Format.\nEs wird im neuen Format "
                                           "gespeichert; die alte Datei bleibt unter anderem Namen erhalten."),
                      path);
        // "Abbruch" is the last button, which Escape and closing the box answer too: a user who
        // backs out of the question gets nothing opened, not a read-only project.
        const int answer = AskUser3(text, IdsOpen, IdsOpenReadOnly, IdsAbbruch2);
        if (answer == IDOK) {
            // The old file stays beside the project under its name with the last
            // letter replaced by 'O'; the project is saved in the current format.
            char old[kMaxPathChars];
            CopyText(old, sizeof old, path);
            const size_t n = std::strlen(old);
            if (n > 0)
                old[n - 1] = 'O';
            MoveFileChecked(path, old);
        } else if (answer == IDIGNORE) {
            MakeReadOnly(project);
        } else {
            MakeReadOnly(project);
            CloseProjekt(project);
            return nullptr;
        }
    }
    return project;
}

ProjektInfo* OpenWaveProjekt(const char* path, int showWindow, int32_t kind, int reportOpenErrors,
                             ProjektInfo* vip)
{
    char name[kMaxPathChars];
    CopyText(name, sizeof name, path);
    // An edit of the file in place that a crash cut off is taken back first.
    if (kind == OPEN_WAV_IN_PLACE)
        RecoverWavJournal(name);
    MMFile* file = OpenMMFile(name, kind == OPEN_RAM_PROJEKT ? MM_READ : MM_READWRITE, reportOpenErrors);
    if (!file) {
        ShowOpenedProjekt(nullptr, vip, showWindow, FT_UNKNOWN);
        return nullptr;
    }
    const FileTypeInfo info = DetectFileType(file, name);
    return OpenDetectedProjekt(file, info, name, showWindow, kind, vip);
}

ProjektInfo* OpenDetectedProjekt(MMFile* file, const FileTypeInfo& info, const char* path, int showWindow,
                                 int32_t kind, ProjektInfo* vip)
{
    const bool intoVip = vip && vip->pi_Kind == PK_VIP;
    const int createShown = intoVip ? 0 : showWindow;
    char name[kMaxPathChars];
    CopyText(name, sizeof name, path);
    const int32_t type = info.ft_Type;
    // What the detection found is told here, once; the file that opens is not parsed again.
    ReportFileType(info);
    ProjektInfo* project = nullptr;
    if ((type == FT_HDPFILE && kind == OPEN_HD_PROJEKT) || (type == FT_RAPFILE && kind == OPEN_RAM_PROJEKT)) {
        project = LoadProjektFile(name, file, createShown, nullptr);
        Close(file);
    } else if ((type == FT_OLDHDWAVE && kind == OPEN_HD_PROJEKT) ||
               (type == FT_OLDRAMWAVE && kind == OPEN_RAM_PROJEKT) ||
               (type == FT_WAV && kind == OPEN_WAV_IN_PLACE)) {
        project = LoadOldWaveProjekt(file, info, createShown, kind, name);
    } else if (type == FT_RAW && kind == OPEN_WAV_IN_PLACE) {
        const int64_t size = MMGetSize(file);
        FileTypeInfo raw = info;
        raw.ft_Header = {FT_RAW, 16, 1, 1, int32_t(size > INT32_MAX ? INT32_MAX : size), 44100, 0};
        project = LoadOldWaveProjekt(file, raw, createShown, kLoadRawInPlace, name);
    } else if (type == FT_AIFF) {
        MsgBoxText(TextOf(IdsAiffNotInPlace, "AIFF-Dateien können nur importiert werden!"));
        Close(file);
    } else {
        // A header the detection explained has had its box; the generic one would say it twice.
        if (!info.ft_Report)
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        Close(file);
    }
    // A file read whole is no change of its project.
    if (project)
        NoteReadState(project);
    ShowOpenedProjekt(project, vip, showWindow, type);
    return project;
}

void ShowOpenedProjekt(ProjektInfo* project, ProjektInfo* vip, int showWindow, int32_t code)
{
    if (!project || !vip || vip->pi_Kind != PK_VIP)
        return;
    SampleInfo* channel = GetProjektSample(project, 0);
    SampleInfo* track = GetProjektSample(vip, 0);
    if (channel && (channel->si_Flags & MEM_STEREO) && !(track && (track->si_Flags & MEM_STEREO))) {
        // A stereo recording cannot go onto a mono track: it only gets its window.
        if (showWindow)
            ProjektViews().ShowProjektWindow(project);
        return;
    }
    SysBase->sb_ActiveProjekt = project;
    const bool cdLayout = IsCDTocVip(vip);
    int32_t position = 0;
    int32_t trackIndex = 0;
    if (cdLayout) {
        const int32_t end = GetVipEnd(vip);
        position = end > 0 ? end + Settings.CDPauseInSamples : 0;
    } else {
        const RangeInfo& r = vip->pi_RangeInfo;
        position = r.ri_Left;
        if (r.ri_Right != r.ri_Left && r.ri_StartChannel >= 0)
            trackIndex = r.ri_StartChannel;
    }
    project->pi_RangeInfo.ri_Left = 0;
    project->pi_RangeInfo.ri_Right = project->pi_Length;
    project->pi_CurrentRange = nullptr;
    if (gOpenFileHooks.InsertClipIntoVIP)
        gOpenFileHooks.InsertClipIntoVIP(vip, position, trackIndex, kObjectForeColor, kObjectBackColor);
    if (cdLayout && (code == FT_OLDHDWAVE || code == FT_HDPFILE)) {
        CopyMarkersAt(project, vip, position, 0, project->pi_Length);
        NotifyMarkersChanged(vip);
        ProjektViews().ProjektChanged(vip);
    }
    CreateUndoProjekt(vip, IdsLoadIntoVip);
    ProjektViews().BringToTop(vip);
}

// Importing ------------------------------------------------------------------------------------

namespace {

enum class ImportStorage { Ask, Ram, Hd };

// What the source file holds, as the new project takes it over.
struct ImportSource {
    char path[kMaxPathChars] = {};
    FileTypeInfo info;
    int32_t bits = 8, channels = 1, rate = 44100;
    int64_t frames = 0, dataOffset = 0;
    FileLayout layout;
    bool interleaved = false;
    ImportStorage storage = ImportStorage::Ask;
    int32_t Type() const { return info.ft_Type; }
};

// Where the new project goes and what it is.
struct ImportPlace {
    NewProjektInfo request{};
    char folder[kMaxPathChars] = {};
    char name[kMaxPathChars] = {};
    // A hard-disk project the user named: made under a temporary name beside its files and put
    // in their place once it is whole (PlaceTemporaryProjekt).
    bool named = false;
    char temporary[kMaxPathChars] = {};
};

// A raw file's layout, as the user chooses it; false when cancelled.
bool AskRawLayout(int64_t fileSize, ImportSource& in)
{
    const int32_t word = GetUiBridge().AskRawImportLayout(RawImportLastChoice);
    const int32_t format = word < 0 ? -1 : word & RAW_FORMAT_MASK;
    if (format < 0 || format > 4)
        return false;
    RawImportLastChoice = word;
    const bool stereo = (word & RAW_STEREO) != 0;
    static constexpr int32_t kMono[5] = {SLM_MONO16, SLM_MONO16BE, SLM_MONO8U, SLM_MONO8, SLM_MONOFLOAT};
    static constexpr int32_t kStereo[5] = {SLM_STEREO16, SLM_STEREO16BE, SLM_STEREO8U, SLM_STEREO8, SLM_STEREOFLOAT};
    static constexpr int32_t kBits[5] = {16, 16, 8, 8, 32};
    in.layout = LayoutOfMode(stereo ? kStereo[format] : kMono[format]);
    in.bits = kBits[format];
    in.channels = stereo ? 2 : 1;
    in.frames = fileSize / (in.layout.fl_Bytes * in.channels);
    in.interleaved = stereo;
    in.storage = (word & RAW_RAM) ? ImportStorage::Ram : ImportStorage::Hd;
    return true;
}

// A WAV or AIFF file's data block; false when no project can hold it.
bool TakeWavLayout(ImportSource& in)
{
    const AudioDataFacts d = in.info.ft_Data;
    if (!LayoutUsable(d, false))
        return false;
    in.layout = LayoutOfFacts(d, in.Type() == FT_AIFF);
    in.bits = d.ad_Bits;
    in.channels = d.ad_Channels;
    in.rate = d.ad_SampleRate;
    in.frames = d.ad_Bytes / (int64_t(d.ad_ContainerBytes) * d.ad_Channels);
    in.dataOffset = d.ad_Offset;
    in.interleaved = in.channels == 2;
    return true;
}

// A legacy wave project's header; false when it describes no project.
bool TakeLegacyLayout(ImportSource& in)
{
    const OldWaveHeaderRecord h = in.info.ft_Header;
    if (h.ow_Channels < 1 || h.ow_Channels > 2 || h.ow_Bits < 1 || h.ow_Bits > 24 || h.ow_Length < 0 ||
        h.ow_SampleRate <= 0)
        return false;
    in.bits = h.ow_Bits;
    in.channels = h.ow_Channels;
    in.rate = h.ow_SampleRate;
    in.frames = h.ow_Length;
    return true;
}

enum class SourceFound { Layout, Refused, Media };

// The source's type and sample layout. Refused: told, or nothing to tell (a cancelled choice);
// Media: the media framework's import takes the file.
SourceFound FindSourceLayout(MMFile* file, int detectType, ImportSource& in)
{
    in.info.ft_Type = FT_RAW;
    if (detectType) {
        in.info = DetectFileType(file, in.path);
        ReportFileType(in.info);
    }
    bool usable = false;
    switch (in.Type()) {
    case FT_UNKNOWN: {
        // A broken RIFF form has been reported by the detection; an AIFF form it turned down
        // (a short COMM chunk, no samples) has not.
        uint8_t head[12] = {};
        if (ReadAt(file, 0, head, 12) == 12 && Le32(head) == FourCC("FORM") &&
            (Le32(head + 8) == FourCC("AIFF") || Le32(head + 8) == FourCC("AIFC")))
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        return SourceFound::Refused;
    }
    case FT_OLDPLAYLIST:
        return SourceFound::Refused;
    case FT_MEDIA:
        return SourceFound::Media;
    case FT_RAW:
        return AskRawLayout(MMGetSize(file), in) ? SourceFound::Layout : SourceFound::Refused;
    case FT_WAV:
    case FT_AIFF:
        usable = TakeWavLayout(in);
        break;
    case FT_OLDHDWAVE:
        usable = TakeLegacyLayout(in);
        break;
    default:
        // Legacy RAM projects, MPEG audio, VIPs and project files have no sample layout to
        // import: an empty project of unknown format would be the result.
        break;
    }
    if (!usable) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return SourceFound::Refused;
    }
    if (in.frames > INT32_MAX / 2)
        in.frames = INT32_MAX / 2;
    return SourceFound::Layout;
}

// Whether one of the files a project would have is the source itself (found without case).
bool NamesTheSource(const std::vector<std::string>& files, const char* source)
{
    const std::string onDisk = FileResolveCase(source);
    for (const std::string& f : files)
        if (FileExists(f.c_str()) && strcasecmp(FileResolveCase(f.c_str()).c_str(), onDisk.c_str()) == 0)
            return true;
    return false;
}

// The hard-disk project's name, asked until the user gives one whose files may be replaced (or
// are free). false when cancelled or when the project would overwrite the source.
bool AskHdProjektName(const ImportSource& in, ImportPlace& place)
{
    SetExtHDP(place.name, 1);
    CopyText(place.folder, sizeof place.folder, Settings.HDDirectory);
    ProposeFreeProjektName(place.folder, place.name);
    const uint32_t fileFlags = MEM_HD | (in.interleaved ? MEM_STEREO | MEM_WAVEHEADER : 0);
    for (;;) {
        if (!ProjektNameDialog(IdsNameHdProjekt, place.folder, place.name, IdsFilterHdpProjekte, ".HDP"))
            return false;
        char projectPath[kMaxPathChars];
        CopyText(projectPath, sizeof projectPath, PathBuffer);
        // The new project's channel file (or another of its files) would be the source file.
        char chosen[kMaxPathChars], original[kMaxPathChars];
        CopyText(chosen, sizeof chosen, projectPath);
        CopyText(original, sizeof original, in.path);
        SetExtWAV(chosen, 1);
        SetExtWAV(original, 1);
        const std::vector<std::string> files = NewProjektFiles(place.folder, place.name, fileFlags, projectPath);
        if (strcasecmp(chosen, original) == 0 || NamesTheSource(files, in.path)) {
            MsgBoxId(IdsImportOverSource, MB_OK);
            return false;
        }
        // Files of that name (found without case) are another project's or the user's own:
        // they are replaced only when the user says so.
        if (MayReplaceProjektFiles(files, projectPath))
            return true;
    }
}

// The new project's request: storage, folder and name. false when the user cancelled.
bool ChooseImportPlace(ImportSource& in, int askKind, int showWindow, ImportPlace& place)
{
    char sourceFolder[kMaxPathChars];
    SplitFolderAndName(in.path, sourceFolder, place.name);
    NewProjektInfo& request = place.request;
    request.np_Kind = PK_WAVE;
    request.np_Length = int32_t(in.frames);
    request.np_Bits = in.bits;
    request.np_Count = 1;
    request.np_ShowWindow = showWindow;
    request.np_SampleRate = in.rate;
    request.np_Tempo = 120.0;
    request.np_PPQ = 384;
    if (in.Type() == FT_OLDHDWAVE) {
        // The legacy channel files are used where they lie, beside the file.
        request.np_Flags = MEM_HD | MEM_EXISTING | (uint32_t(in.info.ft_Header.ow_Flags) & 0xE0);
        request.np_Count = in.channels;
        CopyText(place.folder, sizeof place.folder, sourceFolder);
    } else if (askKind) {
        if (in.storage == ImportStorage::Ask) {
            EnsureString(IdsWhichKind, "Welcher ProjektTyp?");
            EnsureString(IdsKindHd, "HD-Wave-Projekt");
            EnsureString(IdsKindRam, "RAM-Wave-Projekt");
            in.storage = AskUserId(IdsWhichKind, IdsKindHd, IdsKindRam) ? ImportStorage::Hd : ImportStorage::Ram;
        }
        if (in.storage == ImportStorage::Ram) {
            request.np_Flags = MEM_RAM;
            CopyText(place.folder, sizeof place.folder, Settings.RamDirectory);
            SetExtRAP(place.name, 1);
        } else {
            request.np_Flags = MEM_HD;
            if (!AskHdProjektName(in, place))
                return false;
            place.named = true;
        }
    } else {
        request.np_Flags = MEM_RAM;
        CopyText(place.folder, sizeof place.folder, Settings.ImportDirectory);
    }
    if (in.Type() != FT_OLDHDWAVE && in.interleaved)
        request.np_Flags |= MEM_STEREO | MEM_WAVEHEADER;
    request.np_Directory = place.folder;
    request.np_Name = place.name;
    if (place.named) {
        CopyText(place.temporary, sizeof place.temporary, BeginTemporaryProjekt(place.folder, place.name).c_str());
        request.np_Name = place.temporary;
    }
    return true;
}

// The source's samples, lists and information into the new project.
void ReadImportedSamples(ProjektInfo* project, MMFile* file, const ImportSource& in, const ImportPlace& place,
                         int askKind)
{
    const bool legacy = in.Type() == FT_OLDHDWAVE;
    if (!legacy) {
        MMSeek(file, in.dataOffset, FileBegin);
        SampleInfo* record = GetProjektSample(project, 0);
        ReadRecordSamples(record, file, in.layout, record->si_Length);
    }
    ReadWaveInfoChunks(project, file, in.path);
    if (legacy) {
        MMSeek(file, kLegacyHeaderEnd, FileBegin);
        if (ReadOldRangeList(project, file, in.path) && ReadOldCursorList(project, file, in.path))
            ReadLegacyInfo(project, file, in.path);
    }
    if (place.named || !askKind) {
        project->pi_Saved = 1;
        NoteSavedState(project);
    } else {
        MarkUnsaved(project);
    }
    if (!askKind)
        project->pi_ProjektFlags |= PF_WAVEINPLACE;
    ResetView(project);
}

// A text of the string table with its two "%s" filled (never used as a format: it comes from a
// file).
std::string FillTwo(const char* text, const std::string& first, const std::string& second)
{
    std::string out = text;
    for (const std::string* part : {&first, &second}) {
        const size_t at = out.find("%s");
        if (at == std::string::npos)
            break;
        out.replace(at, 2, *part);
    }
    return out;
}

} // namespace

namespace {

// An import that was stopped: the files of a copy are ours to delete; a legacy project's channel
// files are the user's own, used where they lie, and stay.
void DropStoppedImport(ProjektInfo* project, const ImportSource& in)
{
    if (in.Type() == FT_OLDHDWAVE)
        ProjektViews().CloseProjekt(project);
    else
        CloseAndDeleteProjekt(project);
}

} // namespace

// Placing a new project over the files of its name -------------------------------------------

namespace {

bool SyncRecordFile(SampleInfo* record)
{
    SampleFile* file = record->si_Extension;
    return !file || (file->sf_File && MMSync(file->sf_File) == MM_NOERROR);
}

// Whether a file may be replaced: it is missing, or not protected by the user.
bool MayReplace(const std::string& path)
{
    const uint32_t attributes = FileGetAttributes(path.c_str());
    return attributes == FileAttrInvalid || !(attributes & (FileAttrReadOnly | FileAttrDirectory));
}

} // namespace

void WriteProjektFilesBehind(ProjektInfo* project)
{
    if (!project)
        return;
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples))
        if (SampleFile* file = channel->si_Extension; file && file->sf_File)
            MMWriteBehind(file->sf_File);
}

ProjektInfo* OpenProjektOfName(const char* path)
{
    if (!SysBase || !path || !*path)
        return nullptr;
    const auto wanted = FolderAndStem(path);
    // A file a new hard-disk project of that stem would make: its record, a channel or an
    // overview file (a RAM project's or a VIP's record of the stem is not one of them).
    auto taken = [&](const char* file) {
        if (!file || !*file || !SameFolderAndStem(wanted, file))
            return false;
        const char* dot = std::strrchr(file, '.');
        return HasAudioFileExtension(file) || (dot && strcasecmp(dot, ".HDP") == 0);
    };
    char own[kMaxPathChars];
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        GetProjektPath(p, own);
        if (taken(own))
            return p;
        for (SampleInfo* channel : ListItems<SampleInfo>(p->pi_Samples))
            for (const SampleInfo* record : {static_cast<const SampleInfo*>(channel), static_cast<const SampleInfo*>(channel->si_SubSample)})
                if (record && record->si_Extension && taken(record->si_Extension->sf_Path))
                    return p;
    }
    return nullptr;
}

void ProposeFreeProjektName(const char* folder, char* name)
{
    char path[kMaxPathChars];
    if (!name || !MakeFullPathTo(folder ? folder : "", name, path) || !OpenProjektOfName(path))
        return;
    std::string stem = name, ext;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
        ext = stem.substr(dot);
        stem.erase(dot);
    }
    // The first "<name>_<n>" that no open project uses and no file of that name holds.
    for (int n = 2; n < 10000; ++n) {
        const std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (!MakeFullPathTo(folder ? folder : "", candidate.c_str(), path))
            return;
        if (OpenProjektOfName(path))
            continue;
        char wav[kMaxPathChars];
        CopyText(wav, sizeof wav, path);
        SetExtWAV(wav, 1);
        if (FileExists(path) || FileExists(wav))
            continue;
        CopyText(name, kMaxPathChars, candidate.c_str());
        return;
    }
}

int MayReplaceProjektFilesOf(const char* folder, const char* name, uint32_t flags, int32_t count)
{
    char projectPath[kMaxPathChars];
    if (!folder || !name || !MakeFullPathTo(folder, name, projectPath))
        return 0;
    return MayReplaceProjektFiles(NewProjektFiles(folder, name, flags, projectPath, count), projectPath) ? 1 : 0;
}

std::string BeginTemporaryProjekt(const char* folder, const char* name)
{
    const std::string temporary = TemporaryProjektName(name);
    // Noted before the first file is made: a kill leaves nothing of it for good.
    NoteScratchStem(folder, temporary.c_str());
    return temporary;
}

int PlaceTemporaryProjekt(ProjektInfo* project, const char* folder, const char* name)
{
    if (!project || !folder || !name)
        return 0;
    char temporaryFile[kMaxPathChars];
    char target[kMaxPathChars];
    GetProjektPath(project, temporaryFile);
    if (!MakeFullPathTo(folder, name, target)) {
        CloseAndDeleteProjekt(project);
        return 0;
    }
    // The new files and where they go: each channel and overview file, then the project file.
    std::vector<std::pair<SampleInfo*, std::string>> records;
    int32_t index = 0;
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples)) {
        char path[kMaxPathChars];
        MakeSampleFileName(folder, name, index, path, channel->si_Flags, project->pi_Mode, "");
        records.emplace_back(channel, path);
        if (channel->si_SubSample) {
            MakeSubSampleFileName(folder, name, index, path);
            records.emplace_back(channel->si_SubSample, path);
        }
        ++index;
    }
    // A protected file of the name stays the user's: nothing is replaced.
    bool free = MayReplace(target);
    for (const auto& [record, to] : records)
        free = free && MayReplace(to);
    if (!free) {
        CloseAndDeleteProjekt(project);
        ShowFileMessage(IdsFileOpenFailed, target);
        return 0;
    }
    // Every new file whole and on the disk under its temporary name, the project file too (it
    // finds its channel files by its own name, so it moves with them); a write that fails is
    // told once, naming the user's project, after the new files are gone.
    bool whole = false;
    {
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        whole = WriteAllPagesForProjekt(project) != 0;
        for (const auto& [record, to] : records)
            whole = whole && SyncRecordFile(record);
        whole = whole && SaveProjektFile(project, temporaryFile, 1, 0) && FileChangeFailureCount() == failuresBefore;
        if (!whole)
            CloseAndDeleteProjekt(project);
    }
    if (!whole) {
        ShowFileMessage(IdsFileNotWritten, target);
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> moves;
    for (const auto& [record, to] : records)
        if (record->si_Extension)
            moves.emplace_back(record->si_Extension->sf_Path, to);
    moves.emplace_back(temporaryFile, target);
    std::vector<std::string> placedNames;
    for (const auto& [from, to] : moves)
        placedNames.push_back(to);
    const std::vector<std::string> removals = HdProjektFilesBeside(target, placedNames);
    // From here on the placement decides: the old set, or (once its plan is on the disk) the
    // new one, whose renames the next start finishes after a kill.
    std::string failed;
    const int placed = PlaceAsOneStep(moves, removals, &failed);
    if (placed == kPlacedNothing) {
        CloseAndDeleteProjekt(project);
        ShowFileMessage(IdsFileNotWritten, target);
        return 0;
    }
    // The open files follow their names.
    for (const auto& [record, to] : records) {
        SampleFile* file = record->si_Extension;
        if (!file || !FileExists(to.c_str()) || FileExists(file->sf_Path))
            continue;
        if (file->sf_File)
            Close(file->sf_File);
        CopyText(file->sf_Path, sizeof file->sf_Path, to.c_str());
        file->sf_File = OpenMMFile(file->sf_Path, MM_READWRITE, 1);
    }
    if (placed != kPlacedWhole && std::find(removals.begin(), removals.end(), failed) != removals.end()) {
        // Every new file is in place; a file of the old layout could not go.
        ShowFileMessage(IdsFileDeleteFailed, failed.c_str());
        ProjektViews().CloseProjekt(project);
        return 0;
    }
    if (placed != kPlacedWhole) {
        std::string to = target;
        for (const auto& [from, dest] : moves)
            if (from == failed)
                to = dest;
        MsgBoxText(FillTwo(TextOf(IdsFileRenameFailed, "DOS-Fehler: Datei\n%s\n kann nicht in\n%s\n umbenannt werden!"),
                           failed, to)
                       .c_str());
        // The plan stays: the next start puts the rest in place. Until then the project is
        // closed, its files left as they are.
        ProjektViews().CloseProjekt(project);
        return 0;
    }
    CopyText(project->pi_Name, sizeof project->pi_Name, name);
    CopyText(project->pi_Directory, sizeof project->pi_Directory, folder);
    project->pi_Saved = 1;
    NoteSavedState(project);
    NotifyHdProjektSaved(project, target);
    ProjektViews().TitleChanged(project);
    return 1;
}

ProjektInfo* ImportAudioFile(const char* path, int keepHdFolder, int askKind, int showWindow, int detectType)
{
    (void)keepHdFolder; // the legacy channel files are used where they lie, beside the file
    ImportSource in;
    CopyText(in.path, sizeof in.path, path);
    MMFile* file = OpenMMFile(in.path, MM_READ, 1);
    if (!file)
        return nullptr;
    MMSeek(file, 0, FileBegin);
    const SourceFound found = FindSourceLayout(file, detectType, in);
    if (found != SourceFound::Layout) {
        Close(file);
        if (found == SourceFound::Refused)
            return nullptr;
        if (ImportMediaFileHook)
            return ImportMediaFileHook(in.path);
        MsgBoxText(kMediaImportNotBuilt);
        return nullptr;
    }
    ImportPlace place;
    if (!ChooseImportPlace(in, askKind, showWindow, place)) {
        Close(file);
        return nullptr;
    }
    // A named project's writes go to its temporary files: one that fails (a full disk) is told
    // once, naming the user's project, once the temporary files are gone.
    std::optional<FileErrorHold> hold;
    std::optional<QuietFileWriteErrors> quiet;
    if (place.named) {
        hold.emplace();
        quiet.emplace();
    }
    const int64_t failuresBefore = FileChangeFailureCount();
    auto writeFailed = [&] { return place.named && (hold->Failed() || FileChangeFailureCount() != failuresBefore); };
    auto tellFailure = [&] {
        hold.reset();
        quiet.reset();
        char target[kMaxPathChars];
        if (MakeFullPathTo(place.folder, place.name, target))
            ShowFileMessage(IdsFileNotWritten, target);
    };
    ProjektInfo* project = CreateProjektForFile(&place.request);
    if (!project) {
        Close(file);
        if (place.named)
            RemoveTemporaryProjektFiles(place.folder, place.temporary);
        if (writeFailed())
            tellFailure();
        return nullptr;
    }
    ReadImportedSamples(project, file, in, place, askKind);
    Close(file);
    if (ContinueFlag != 1) {
        DropStoppedImport(project, in);
        return nullptr;
    }
    BuildOverview(project);
    if (writeFailed()) {
        DropStoppedImport(project, in);
        tellFailure();
        return nullptr;
    }
    hold.reset();
    quiet.reset();
    if (place.named && !PlaceTemporaryProjekt(project, place.folder, place.name))
        return nullptr;
    NoteReadState(project);
    return project;
}
