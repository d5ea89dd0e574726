#include "edit/SaveAs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "edit/VipRangeEdits.h"
#include "edit/WaveEdits.h"
#include "engine/mix/Bounce.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "store/Conv.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace {

// Bytes of the project file itself, without the entries it lists.
constexpr int64_t kProjektFileBytes = 9916;
constexpr int64_t kRequestFileBytes = 9908;
constexpr int64_t kRangeBytes = 64;
constexpr int64_t kMarkerBytes = 52;
constexpr int64_t kWaveHeaderBytes = 40;

// The samples of n frames of `count` channels, with the overview files of a hard-disk project.
int64_t SampleBytes(int64_t bytesPerSample, int64_t frames, int64_t count, uint32_t flags)
{
    int64_t b = bytesPerSample * frames * count;
    if (flags & MEM_STEREO)
        b *= 2;
    if (flags & MEM_HD)
        b += b / 128;
    return b;
}

int64_t HeaderBytes(int64_t count, uint32_t flags)
{
    return (flags & MEM_HD) && (flags & MEM_WAVEHEADER) ? kWaveHeaderBytes * count : 0;
}

// The storage flags a copy takes from its source: the layout of its channel files, never the
// bits that describe how the source's own files were found.
uint32_t CopyFlags(uint32_t flags)
{
    return flags & ~(MEM_EXISTING | MEM_EXTTEXT);
}

bool CopiesMinimised = false;

NewProjektInfo RequestFrom(const ProjektInfo* project, int32_t length, const char* folder, const char* name)
{
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = first ? first->si_Bits : 16;
    r.np_Flags = CopyFlags(project->pi_StorageFlags);
    r.np_Count = project->pi_Mode;
    r.np_Name = name;
    r.np_Directory = folder;
    r.np_Kind = PK_WAVE;
    r.np_ShowWindow = CopiesMinimised ? 0 : 1;
    r.np_SampleRate = project->pi_SampleRate;
    r.np_Tempo = project->pi_Tempo;
    r.np_PPQ = project->pi_PPQ;
    return r;
}

// The new project made through the views (its window), in the float form when the source
// holds float data.
ProjektInfo* CreateCopy(NewProjektInfo* request)
{
    return CreateProjektForFile(request);
}

// Copies [from, from + frames) of every channel into the copy at 0. False when a channel
// could not be copied whole (an abort counts as not whole).
bool CopyChannels(ProjektInfo* from, ProjektInfo* to, int32_t start, int32_t frames)
{
    bool whole = true;
    for (int32_t i = 0; i < from->pi_Mode && ContinueFlag == 1; ++i) {
        SampleInfo* a = GetProjektSample(from, i);
        SampleInfo* b = GetProjektSample(to, i);
        if (!a || !b)
            return false;
        const int32_t c = RecordChannels(a);
        MarkBlocksDirty(b, 0, frames * c);
        if (!CopySampleRange(a, b, start * c, 0, frames * c, IdsWritingSamples))
            whole = false;
    }
    return whole && ContinueFlag == 1;
}

// Puts the copy, whole under its temporary name, in the place of the files of `path`. False
// (the copy closed and its files deleted, told once) when something could not be written.
bool Finish(ProjektInfo* copy, const char* path)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    return PlaceTemporaryProjekt(copy, folder, name) != 0;
}

// A text of the string table with its "%s" filled in order; the text is never used as a format.
std::string FillNames(const char* text, const char* a, const char* b)
{
    std::string out = text ? text : "";
    size_t from = 0;
    for (const char* arg : {a, b}) {
        const size_t at = out.find("%s", from);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, arg);
        from = at + std::strlen(arg);
    }
    return out;
}

bool SamePath(const char* a, const char* b)
{
    return strcasecmp(FileResolveCase(a).c_str(), FileResolveCase(b).c_str()) == 0;
}

// The open wave project whose project file is path, or null.
ProjektInfo* OpenProjektAt(const char* path)
{
    if (!SysBase)
        return nullptr;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        char own[kMaxPathChars];
        GetProjektPath(p, own);
        if (SamePath(own, path))
            return p;
    }
    return nullptr;
}

} // namespace

int64_t GetProjectFileSize(const ProjektInfo* project)
{
    if (!project)
        return 0;
    const uint32_t flags = project->pi_StorageFlags;
    return SampleBytes(project->pi_BytesPerSample, project->pi_Length, project->pi_Mode, flags) +
           kRangeBytes * project->pi_RangeCount + kMarkerBytes * project->pi_MarkerCount + kProjektFileBytes +
           HeaderBytes(project->pi_Mode, flags);
}

int64_t GetRequestFileSize(const ProjektInfo* project, const NewProjektInfo* request)
{
    if (!request)
        return 0;
    const uint32_t flags = request->np_Flags;
    int64_t bytes = SampleBytes(FileBytesPerSample(request->np_Bits), request->np_Length, request->np_Count, flags) +
                    kRequestFileBytes + HeaderBytes(request->np_Count, flags);
    if (project)
        bytes += 8 + kRangeBytes * project->pi_RangeCount + kMarkerBytes * project->pi_MarkerCount;
    return bytes;
}

int CheckDiskSpaceForProject(const ProjektInfo* project, const NewProjektInfo* request)
{
    if (!request)
        return 0;
    const char* folder = request->np_Directory && *request->np_Directory ? request->np_Directory : ".";
    return CheckDiskSpaceForProject(folder, GetRequestFileSize(project, request));
}

int CopyCommentFile(const ProjektInfo* project, const char* path)
{
    if (!project || !path)
        return 0;
    char from[kMaxPathChars];
    char to[kMaxPathChars];
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, from))
        return 0;
    CopyText(to, sizeof to, path);
    SetExtASC(from, 1);
    SetExtASC(to, 1);
    return CopyCommentFileTo(from, to);
}

int CopyCommentFileTo(const char* from, const char* to)
{
    if (!from || !to)
        return 0;
    const std::string source = FileResolveCase(from);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec) || SamePath(source.c_str(), to))
        return 0;
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return 0;
    return ReplaceFileWhole(to, text.data(), int64_t(text.size()));
}

int SaveWaveProjectAs(ProjektInfo* project, const char* path, int checkSpace, int ask, int)
{
    if (!project || !path || !IsWave(project))
        return 0;
    char own[kMaxPathChars];
    GetProjektPath(project, own);
    // The project's own name: the files it would be copied into are its own.
    if (SamePath(own, path))
        return SaveWaveProjekt(project);
    // The files of another open project are in use: they are never written over.
    if (OpenProjektAt(path)) {
        MsgBoxId(IdsProjektStillOpen, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    if (checkSpace && !CheckDiskSpaceForProject(*folder ? folder : ".", GetProjectFileSize(project)))
        return 0;

    // The files of that name are replaced only when the user says so, and only once the copy is
    // whole: until then they hold the project they held.
    if (!MayReplaceProjektFilesOf(folder, name, CopyFlags(project->pi_StorageFlags), project->pi_Mode))
        return 0;
    const std::string temporary = BeginTemporaryProjekt(folder, name);
    NewProjektInfo request = RequestFrom(project, project->pi_Length, folder, temporary.c_str());
    const int32_t savedContinue = ContinueFlag;
    ProjektInfo* copy = nullptr;
    bool created = false, whole = false, writeFailed = false;
    {
        // The copy's writes go to its temporary files: one that fails (a full disk) is told
        // once, naming the file the user chose, once they are gone.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        copy = CreateCopy(&request);
        created = copy != nullptr;
        if (copy) {
            ContinueFlag = 1;
            whole = CopyChannels(project, copy, 0, project->pi_Length);
        } else {
            RemoveTemporaryProjektFiles(folder, temporary.c_str());
        }
        writeFailed = hold.Failed() || FileChangeFailureCount() != failuresBefore;
        // A copy cut short by the user, or by a write, is no copy of the project: it goes, and
        // the project stays.
        if (copy && (!whole || writeFailed)) {
            CloseAndDeleteProjekt(copy);
            copy = nullptr;
        }
    }
    if (!copy) {
        ContinueFlag = savedContinue;
        if (writeFailed)
            ShowFileMessage(IdsFileNotWritten, path);
        else if (!created)
            MsgCannotOpenProject();
        return 0;
    }
    CopyTrackViewSettings(project, copy);
    CopyRangeEntries(project, copy, 0, project->pi_Length);
    CopyCursorEntries(project, copy, 0, project->pi_Length + 1);
    for (int i = 0; i < kInfoTextCount; ++i)
        SetProjektInfoText(copy, i, project->pi_InfoTexts[i]);
    // The copy's window shows the project's range, both its edges (its left edge alone made the
    // range run from 0 to there once it was put in order).
    copy->pi_RangeInfo.ri_Left = project->pi_RangeInfo.ri_Left;
    copy->pi_RangeInfo.ri_Right = project->pi_RangeInfo.ri_Right;
    if (!Finish(copy, path)) {
        ContinueFlag = savedContinue;
        return 0;
    }
    RetargetObjects(project, copy, 0, ask);
    CopyCommentFile(project, path);
    ProjektViews().AddToRecentFileList(path);
    // The copy's window opened empty, before its samples were there.
    ProjektViews().ProjektChanged(copy);
    CloseProjekt(project);
    ContinueFlag = savedContinue;
    return 1;
}

void SetSaveAsCopiesMinimised(bool minimised)
{
    CopiesMinimised = minimised;
}

int SaveRangeAsProject(ProjektInfo* project, const char* path)
{
    if (!project || !path || !IsWave(project))
        return 0;
    int32_t l = std::clamp(project->pi_RangeInfo.ri_Left, 0, project->pi_Length);
    int32_t r = std::clamp(project->pi_RangeInfo.ri_Right, 0, project->pi_Length);
    if (l > r)
        std::swap(l, r);
    if (l == r) {
        MsgNeedRange();
        return 0;
    }
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    const bool hd = (project->pi_StorageFlags & MEM_HD) != 0;
    if (hd)
        SetExtHDP(name, 1);
    else
        SetExtRAP(name, 1);
    // The chosen folder becomes the folder of projects of that kind.
    if (*folder)
        CopyText(hd ? Settings.HDDirectory : Settings.RamDirectory, SettingsPathMax, folder);
    char finalPath[kMaxPathChars];
    if (!MakeFullPathTo(folder, name, finalPath))
        return 0;
    // RAM projects have no file until they are saved: they take their name at once.
    if (OpenProjektAt(finalPath)) {
        MsgBoxId(IdsProjektStillOpen, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (hd && !MayReplaceProjektFilesOf(folder, name, CopyFlags(project->pi_StorageFlags), project->pi_Mode))
        return 0;
    NewProjektInfo request = RequestFrom(project, r - l, folder, name);
    if (!CheckDiskSpaceForProject(project, &request))
        return 0;
    const std::string temporary = hd ? BeginTemporaryProjekt(folder, name) : std::string(name);
    request.np_Name = temporary.c_str();
    const int32_t savedContinue = ContinueFlag;
    ProjektInfo* copy = nullptr;
    bool created = false, writeFailed = false;
    {
        // As in Save As: the copy's writes go to its temporary files, and one that fails (a full
        // disk) is told once, naming the file the user chose, once they are gone.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        copy = CreateCopy(&request);
        created = copy != nullptr;
        bool whole = false;
        if (copy) {
            ContinueFlag = 1;
            whole = CopyChannels(project, copy, l, r - l);
            CopyTrackViewSettings(project, copy);
            CopyRangeEntries(project, copy, l, r);
            CopyCursorEntries(project, copy, l, r);
            copy->pi_RangeInfo.ri_Left = copy->pi_RangeInfo.ri_Right = 0;
        } else if (hd) {
            RemoveTemporaryProjektFiles(folder, temporary.c_str());
        }
        writeFailed = hold.Failed() || FileChangeFailureCount() != failuresBefore;
        if (copy && (!whole || writeFailed)) {
            CloseAndDeleteProjekt(copy);
            copy = nullptr;
        }
    }
    ContinueFlag = savedContinue;
    if (!copy) {
        if (writeFailed)
            ShowFileMessage(IdsFileNotWritten, finalPath);
        else if (!created)
            MsgCannotOpenProject();
        return 0;
    }
    if (hd) {
        if (!Finish(copy, finalPath))
            return 0;
    } else {
        copy->pi_Changes = 1;
        ProjektViews().TitleChanged(copy);
    }
    ProjektViews().ProjektChanged(copy);
    return 1;
}

int AppendProjekt(ProjektInfo* target, ProjektInfo* appended)
{
    if (!target)
        return 1;
    const std::string appendedName = appended ? ProjektWavName(appended) : "";
    const std::string question =
        FillNames(GetResString(IdsAppendQuestion), appendedName.c_str(), ProjektWavName(target).c_str());
    if (AskUserText(question.c_str(), IdsAppendButton, IdsAbbruch2) != 1 || !appended)
        return 0;
    if (appended == target) {
        MsgBoxId(IdsPasteClipIntoClip, MB_OK);
        return 0;
    }
    if (appended->pi_Length <= 0) {
        MsgClipEmpty();
        return 0;
    }
    // A VIP's tracks hold objects, a wave project's channels samples: neither becomes the other.
    const bool vip = IsVip(target);
    if (vip != IsVip(appended)) {
        MsgBoxId(vip ? IdsVipOperationOnly : IdsWaveOnly, MB_OK);
        return 0;
    }
    if (vip && !CheckMonoStereoMatch(target, appended))
        return 0;
    const int32_t LP = target->pi_Length;
    const int32_t LQ = appended->pi_Length;
    if (!(vip ? AppendVipObjects(target, appended) : InsertProjektIntoWave(target, appended, LP)))
        return 0;
    target->pi_RangeInfo.ri_Left = LP;
    target->pi_RangeInfo.ri_Right = LP + LQ;
    const SampleInfo* first = ListFirst<SampleInfo>(&target->pi_Samples);
    const RangeEntryDesc desc{LP, LP + LQ, first ? first->si_MinValue : 0, first ? first->si_MaxValue : 0,
                              appended->pi_Name};
    if (PlayListEntry* range = NewRangeEntry(target, &desc)) {
        target->pi_CurrentRange = range;
        SaveWaveProjekt(target);
    }
    // The VIP's step is undone as one snapshot, named range included.
    if (vip)
        CreateUndoProjekt(target, 0);
    ProjektViews().MarkersChanged(target);
    ProjektViews().ProjektChanged(target);
    return 1;
}

void MsgNeedRange()
{
    MsgBoxId(IdsNeedRange, MB_OK | MB_ICONEXCLAMATION);
}
