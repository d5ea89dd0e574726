#include "shell/OpenByType.h"

#include "cd/media/MediaImport.h"
#include "engine/sync/Partners.h"

#include "platform/CommandIds.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

#include "platform/UiBridge.h"
#include "platform/Drives.h"
#include "shell/ProjektDoc.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/WavJournal.h"
#include "platform/Files.h"

#include <string>
#include <strings.h>

#include <cstdio>
#include <cstring>

char LastFileName[260] = "";

namespace {

// Titles and filters of the open dialogs (string table).
constexpr int kTitleLoadHd = 61274;    // "HD-Wave-Projekt laden..."
constexpr int kTitleLoadRam = 61273;   // "RAM-Wave-Projekt laden..."
constexpr int kTitleLoadVip = 61272;   // "Virtuelles Projekt laden..."
constexpr int kFilterHd = 61262;       // "HD-Wave-Projekte (*.hdp)|*.hdp|..."
constexpr int kFilterRam = 61263;      // "RAM-Wave-Projekte (*.rap)|*.rap|..."
constexpr int kFilterVip = 61264;      // "Virtuelle Projekte (*.vip)|*.vip|..."
constexpr int kFilterWav = 61265;      // "WAV-Dateien (*.wav)|*.wav|..."

void CopyPath(char* out, const char* text)
{
    CopyText(out, kMaxPathChars, text);
}

// The folder setting of a kind gets the file's folder, LastFileName its name, before the file
// is opened: a file that then fails still leaves the next dialog in its folder, as the user
// would look there again.
void RememberFile(char* folderSetting, const char* path)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    CopyPath(folderSetting, folder);
    CopyPath(LastFileName, name);
}

ProjektInfo* OpenVipFile(const char* path, int showWindow)
{
    return OpenProjektFile(path, showWindow);
}

// An open project whose file is this path (names found without case, as the file functions
// find them).
ProjektInfo* FindOpenProjektByPath(const char* path)
{
    char name[kMaxPathChars];
    SplitFolderAndName(path, nullptr, name);
    const std::string wanted = FileResolveCase(path);
    for (ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (ProjektInfo* p : ListItems<ProjektInfo>(*list)) {
            if (strcasecmp(p->pi_Name, name) != 0)
                continue;
            char own[kMaxPathChars];
            if (MakeFullPathTo(p->pi_Directory, p->pi_Name, own) &&
                strcasecmp(FileResolveCase(own).c_str(), wanted.c_str()) == 0)
                return p;
        }
    return nullptr;
}

void AddRecentFile(const char* path)
{
    ProjektViews().AddToRecentFileList(path);
}

constexpr int IdsOtherFileOfNameOpen = 64180;
constexpr const char* kOtherFileOfNameOpen =
    "Ein Projekt mit dem Namen %s ist schon geöffnet:\n%s\nDie Datei\n%s\nträgt denselben Namen und wird "
    "nicht geöffnet; gezeigt wird das offene Projekt.";

// Whether the file name of path ends in ext (letter case ignored).
bool HasExtension(const char* path, const char* ext)
{
    const size_t n = std::strlen(path), e = std::strlen(ext);
    return n > e && strcasecmp(path + n - e, ext) == 0;
}

// An open project that stands for a file: its window restored and activated when shown (the
// session places a window it asked for minimised itself).
ProjektInfo* ShowReused(ProjektInfo* open, int showWindow)
{
    if (showWindow) {
        ProjektViews().ShowProjektWindow(open);
        ProjektViews().BringToTop(open);
    }
    return open;
}

// Says that the open project carries the name of the file at path but is another file.
void TellOtherFileOfNameOpen(ProjektInfo* open, const char* path)
{
    char own[kMaxPathChars];
    if (!MakeFullPathTo(open->pi_Directory, open->pi_Name, own))
        CopyPath(own, open->pi_Name);
    const char* table = FindStringById(IdsOtherFileOfNameOpen);
    std::string text = table && *table ? table : kOtherFileOfNameOpen;
    for (const char* part : {static_cast<const char*>(open->pi_Name), static_cast<const char*>(own), path})
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, part);
    MsgBoxText(text.c_str());
}

// The open commands of wave projects: dialog of the kind, the project opened in place, the
// path put on the recent-file list.
ProjektInfo* OpenWaveProjektCommand(int titleId, char* folderSetting, int filterId, int32_t kind, ProjektInfo* vip)
{
    char name[kMaxPathChars] = "";
    if (!FileDialogById(titleId, folderSetting, name, filterId))
        return nullptr;
    char path[kMaxPathChars];
    CopyPath(path, PathBuffer);
    if (ProjektInfo* open = ReuseOpenProjekt(path, 1))
        return open;
    ProjektInfo* project = OpenWaveProjekt(path, 1, kind, 1, vip);
    if (project)
        AddRecentFile(path);
    return project;
}

ProjektInfo* OpenChosenWav(char* path, ProjektInfo* vip);

ProjektInfo* OpenWavCommand(ProjektInfo* vip)
{
    // WAV files are looked for where hard-disk projects are: a WAV file opened in place is one.
    char name[kMaxPathChars] = "";
    if (!FileOpenPreviewDialogByText(kTitleLoadHd, Settings.HDDirectory, name,
                                     FilterWithMediaFormats(kFilterWav).c_str()))
        return nullptr;
    char path[kMaxPathChars];
    CopyPath(path, PathBuffer);
    ProjektInfo* project = OpenChosenWav(path, vip);
    if (project)
        AddRecentFile(path);
    return project;
}

// path may become the hard-disk project beside the WAV file, which is what then opened.
ProjektInfo* OpenChosenWav(char* path, ProjektInfo* vip)
{
    // Compressed sound and the sound of videos (and whatever else is no WAV) go the way a
    // dropped file goes: the content decides.
    if (const int32_t type = GetFileTypeOfPath(path); type != FT_WAV && type != FT_UNKNOWN)
        return OpenFileByType(path, 1, 1);
    if (IsCDRomPath(path)) {
        // A CD-ROM cannot take the project's changes: the file is copied into a new project.
        ImportAudioFile(path, 0, 1, 1, 1);
        return nullptr;
    }
    if (ProjektInfo* open = ReuseOpenProjekt(path, 1))
        return open;
    // A hard-disk project made from this WAV file earlier lies beside it under the same name;
    // it holds the edits, so it is opened instead of the bare file.
    char hdp[kMaxPathChars];
    CopyPath(hdp, path);
    if (SetExtHDP(hdp, 1)) {
        if (MMFile* file = OpenMMFile(hdp, MM_READ, 0)) {
            const int32_t type = GetFileType(file, hdp);
            Close(file);
            if (type == FT_OLDHDWAVE || type == FT_HDPFILE) {
                CopyPath(path, hdp);
                SplitFolderAndName(hdp, Settings.HDDirectory, nullptr);
                if (ProjektInfo* open = ReuseOpenProjekt(path, 1))
                    return open;
                return OpenWaveProjekt(path, 1, OPEN_HD_PROJEKT, 1, vip);
            }
        }
    }
    return OpenWaveProjekt(path, 1, OPEN_WAV_IN_PLACE, 1, vip);
}

} // namespace

std::string FilterWithMediaFormats(int filterId)
{
    const std::string filter = GetStringById(filterId);
    const std::string media = MediaImportPatterns();
    // The first entry's patterns lie between its first and second '|'.
    const size_t desc = filter.find('|');
    const size_t end = desc == std::string::npos ? std::string::npos : filter.find('|', desc + 1);
    const std::string own = end == std::string::npos ? std::string() : filter.substr(desc + 1, end - desc - 1);
    std::string out = "Alle lesbaren Dateien|" + (own.empty() ? media : own + ";" + media) + "|";
    out += "Audio- und Videodateien|" + media + "|";
    return out + filter;
}

ProjektInfo* OpenFileByType(const char* path, int showWindow, int reportErrors)
{
    if (!path || !*path)
        return nullptr;
    ReleasePartnerFileAtom();
    if (ProjektInfo* open = ReuseOpenProjekt(path, showWindow))
        return open;

    char file[kMaxPathChars];
    CopyPath(file, path);
    // A WAV whose edit in place a crash cut off is put back before anything reads its header
    // (the start-up session after a crash comes this way).
    RecoverWavJournal(file);
    MMFile* handle = OpenMMFile(file, MM_READWRITE | MM_DENYNONE, reportErrors);
    if (!handle)
        return nullptr;
    // The handle and what the detection found go on to the loader of a wave project, so
    // the file is not opened and parsed again for it.
    const FileTypeInfo info = DetectFileType(handle, file);
    const int32_t type = info.ft_Type;
    switch (type) {
    case FT_OLDHDWAVE:
    case FT_HDPFILE:
        RememberFile(Settings.HDDirectory, path);
        return OpenDetectedProjekt(handle, info, path, showWindow, OPEN_HD_PROJEKT, nullptr);
    case FT_OLDRAMWAVE:
    case FT_RAPFILE:
        RememberFile(Settings.RamDirectory, path);
        return OpenDetectedProjekt(handle, info, path, showWindow, OPEN_RAM_PROJEKT, nullptr);
    case FT_WAV:
        if (!IsCDRomPath(path)) {
            RememberFile(Settings.HDDirectory, path);
            return OpenDetectedProjekt(handle, info, path, showWindow, OPEN_WAV_IN_PLACE, nullptr);
        }
        break;
    default:
        break;
    }
    Close(handle);
    // The import of a WAV file from a CD-ROM detects and reports it itself.
    if (type != FT_WAV)
        ReportFileType(info);

    switch (type) {
    case FT_OLDPLAYLIST:
    case FT_OLDVIP:
    case FT_OLDVIP2:
    case FT_OLDVIP3:
    case FT_VIPFILE:
        RememberFile(Settings.VipDirectory, path);
        return OpenVipFile(path, showWindow);
    case FT_WAV:
        // A CD-ROM cannot take the project's changes: the file is copied.
        RememberFile(Settings.ImportDirectory, path);
        ImportAudioFile(path, 0, 1, 1, 1);
        return nullptr;
    case FT_MEDIA:
        // Compressed sound and the sound of videos become a new hard-disk project.
        RememberFile(Settings.ImportDirectory, path);
        return ImportAudioFile(path, 0, 1, 1, 1);
    default:
        // A header the detection explained has had its box already.
        if (!info.ft_Report)
            MsgBoxId(IdsWrongFileFormat, MB_OK);
        return nullptr;
    }
}

ProjektInfo* ReuseOpenProjekt(const char* path, int showWindow)
{
    if (!path || !*path)
        return nullptr;
    ProjektInfo* open = FindOpenProjektOfFile(path);
    if (!open) {
        // Two projects of one name cannot be told apart by the store (the VIPs' objects find
        // their wave projects by name, a save takes its name's files): the open one stands for
        // the file, and the user is told it is another file. A WAV file becomes the project of
        // its name with ".HDP"; that project, open from the WAV's own folder, is the one made
        // from it earlier, which holds its edits.
        char name[kMaxPathChars];
        SplitFolderAndName(path, nullptr, name);
        open = FindProjektByName(name, LOOKUP_WAVE | LOOKUP_VIP);
        // The program's own projects (the clips, the preview) are no user's file.
        if (open && (IsInternalProjektName(open->pi_Name) || strcasecmp(open->pi_Name, kNoiseSampleName) == 0))
            open = nullptr;
        char hdp[kMaxPathChars];
        CopyPath(hdp, path);
        if (!open && HasExtension(path, ".wav") && SetExtHDP(hdp, 1)) {
            SplitFolderAndName(hdp, nullptr, name);
            open = FindProjektByName(name, LOOKUP_WAVE);
            if (open && open == FindOpenProjektByPath(hdp))
                return ShowReused(open, showWindow);
        }
        if (!open)
            return nullptr;
        TellOtherFileOfNameOpen(open, path);
    }
    return ShowReused(open, showWindow);
}

ProjektInfo* FindOpenProjektOfFile(const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (ProjektInfo* open = FindOpenProjektByPath(path))
        return open;
    // A WAV opened in place is a project named like a hard-disk project beside it; its channel
    // record's file is the WAV itself.
    const std::string wanted = FileResolveCase(path);
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            if (s->si_SubLevel == 0 && (s->si_Flags & MEM_WAVEHEADER) && s->si_Extension &&
                strcasecmp(FileResolveCase(s->si_Extension->sf_Path).c_str(), wanted.c_str()) == 0)
                return p;
    return nullptr;
}

int32_t GetFileTypeOfPath(const char* path)
{
    if (!path || !*path)
        return FT_UNKNOWN;
    char file[kMaxPathChars];
    CopyPath(file, path);
    MMFile* handle = OpenMMFile(file, MM_READ | MM_DENYNONE, 0);
    if (!handle)
        return FT_UNKNOWN;
    const int32_t type = GetFileType(handle, file);
    Close(handle);
    return type;
}

bool TellDroppedNoFile(const char* path)
{
    const uint32_t attributes = path && *path ? FileGetAttributes(path) : FileAttrInvalid;
    if (attributes == FileAttrInvalid || (attributes & FileAttrDirectory) || FileIsPlain(path))
        return false;
    ShowFileMessage(IdsFileOpenFailed, path);
    return true;
}

ProjektInfo* OpenProjektCommand(unsigned commandId, ProjektInfo* vip)
{
    switch (commandId) {
    case ID_OPEN_HD_PROJEKT:
        return OpenWaveProjektCommand(kTitleLoadHd, Settings.HDDirectory, kFilterHd, OPEN_HD_PROJEKT, vip);
    case ID_OPEN_RAM_PROJEKT:
        return OpenWaveProjektCommand(kTitleLoadRam, Settings.RamDirectory, kFilterRam, OPEN_RAM_PROJEKT, vip);
    case ID_OPEN_VIP: {
        char name[kMaxPathChars] = "";
        if (!FileDialogById(kTitleLoadVip, Settings.VipDirectory, name, kFilterVip))
            return nullptr;
        char path[kMaxPathChars];
        CopyPath(path, PathBuffer);
        if (ProjektInfo* open = ReuseOpenProjekt(path, 1))
            return open;
        ProjektInfo* project = OpenVipFile(path, 1);
        if (project)
            AddRecentFile(path);
        return project;
    }
    case ID_OPEN_WAV:
    case ID_OPEN_WAV2:
        return OpenWavCommand(vip);
    default:
        return nullptr;
    }
}
