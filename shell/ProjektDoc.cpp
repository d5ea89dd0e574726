#include "shell/ProjektDoc.h"
#include "store/FilePrim.h"
#include "store/FileErrors.h"

#include "platform/Text.h"

#include "edit/SaveAs.h"
#include "engine/sync/Partners.h"
#include "engine/display/PositionText.h"
#include "engine/play/PlayControl.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "shell/ProjektTitle.h"
#include "shell/Session.h"
#include "store/ChangeMarks.h"
#include "store/Settings.h"
#include "store/Export.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/ProjektFile.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WavFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

ProjektInfo* GlobalCreatedProjekt = nullptr;
bool ProgramEnding = false;

namespace {

constexpr const char* kInternalNames[] = {"Preview", "Undo", "Clip", "VirtClip"};

// A string-table text with its one "%s" replaced by arg. The texts come from a file, so they
// are never used as a printf format.
std::string FormatWithString(const char* format, const char* arg)
{
    std::string text = format ? format : "";
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, arg ? arg : "");
    return text;
}

bool IsHdWaveProjekt(const ProjektInfo* p)
{
    return p->pi_Kind == PK_WAVE && (p->pi_StorageFlags & MEM_HD);
}

void CopyPath(char* out, const char* text)
{
    CopyText(out, kMaxPathChars, text);
}

} // namespace

bool IsInternalProjektName(const char* name)
{
    if (!name)
        return false;
    for (const char* internal : kInternalNames)
        if (strcasecmp(name, internal) == 0)
            return true;
    return false;
}

ProjektInfo* CreateProjektWithWindow(NewProjektInfo* request)
{
    return ProjektViews().CreateProjektWindow(request);
}

ProjektInfo* CreateThroughDocument(NewProjektInfo* request, void (*newDocument)())
{
    GlobalNewProjekt = request;
    GlobalCreatedProjekt = nullptr;
    if (newDocument)
        newDocument();
    ProjektInfo* created = GlobalCreatedProjekt;
    GlobalNewProjekt = nullptr;
    GlobalCreatedProjekt = nullptr;
    return created;
}

ProjektInfo* CreateDocumentProjekt(void* frame)
{
    GlobalCreatedProjekt = nullptr;
    if (!GlobalNewProjekt) {
        MsgBoxText(NoGlobalNewProjektText);
        return nullptr;
    }
    ProjektInfo* project = CreateProjekt(GlobalNewProjekt);
    GlobalCreatedProjekt = project;
    if (!project)
        return nullptr;
    if (frame)
        project->pi_Window = frame;
    MarkActiveDisplaySection(project);
    ResetViewRanges(project);
    // A project that brings no time unit of its own (a WAV file, a new project) shows its
    // positions as time code, as its title does.
    if (project->pi_TimeUnit == 0)
        project->pi_TimeUnit = TU_TIMECODE;
    UpdateProjektTitle(project);
    return project;
}

int CanCloseProjekt(ProjektInfo* project)
{
    if (!project)
        return 1;
    // The engine may be reading this project's files right now; the user closes again once
    // playback has stopped.
    if (EnginePlaying) {
        StopPlay();
        return 0;
    }
    // Objects of an open VIP play this project's samples: it must stay.
    if (IsProjektSampleUsed(project)) {
        if (project->pi_Window)
            ProjektViews().MinimizeProjektWindow(project);
        return 0;
    }
    const bool asks = !IsInternalProjektName(project->pi_Name) && ContinueFlag;
    // Ended from outside (a logout, a shut-down), the program asks nobody and waits for nobody:
    // a changed project is kept as a copy beside its file that the next start opens (the
    // user's file stays as it was); what cannot be saved is said on the way out.
    const bool ending = ProgramEnding;
    // A change no step has compared with the file yet (store/ChangeMarks.h) is marked now.
    if (!project->pi_Changes)
        MarkStoredChanges(project);
    if (IsHdWaveProjekt(project)) {
        // Saved by the document's destruction anyway; only its undo history is lost.
        if (project->pi_UndoHistoryCount > 0 && asks && !ending) {
            // Named as its title names it: a WAV opened in place by the WAV's own name.
            const std::string text =
                FormatWithString(GetStringById(IdsNoUndoAfterClose), ProjektWavName(project).c_str());
            return AskUserText(text.c_str(), IdsWeiter, IdsAbbruch2) == 1 ? 1 : 0;
        }
        return 1;
    }
    if (project->pi_Changes && asks && ending) {
        if (!SaveRecoveryCopy(project))
            std::fprintf(stderr, "%s: changes not saved\n", project->pi_Name);
        return 1;
    }
    if (project->pi_Changes && asks) {
        const std::string text = FormatWithString(GetStringById(IdsProjektChanged), project->pi_Name);
        switch (AskUser3(text.c_str(), IdsSaveProjekt, IdsDontSave, IdsAbbruch2)) {
        case IDOK:
            // Always the file dialog, even when the project has a file: the user confirms
            // where the changes go.
            return SaveProjektAs(project, 0) ? 1 : 0;
        case IDIGNORE:
            return 1;
        default:
            return 0;
        }
    }
    return 1;
}

void CloseDocumentProjekt(ProjektInfo* project)
{
    if (!project)
        return;
    project->pi_Window = nullptr;
    // A project closed to be deleted with its files is not saved first.
    if (IsHdWaveProjekt(project) && !(project->pi_TempFlags & TMP_DISCARDED)) {
        project->pi_View = nullptr;
        // The one box below names the failure and what is kept, so the save itself stays quiet,
        // down to the file layer's own boxes (a full disk fails the save at its last sync).
        bool saved = false;
        {
            FileErrorHold hold;
            QuietFileWriteErrors quiet;
            saved = SaveProjektByKind(project, 0, 0, 0) && !hold.Failed();
        }
        if (!saved) {
            // Whatever was not written is still in the channel files: none of them may go with
            // the record.
            project->pi_TempFlags &= ~TMP_TEMPORARY;
            char path[kMaxPathChars];
            GetProjektPath(project, path);
            const std::string text = FormatWithString(SaveFailedFilesKeptText, path);
            MsgBoxText(text.c_str());
        }
    }
    if (SysBase)
        SysBase->sb_ActiveProjekt = nullptr;
    StopPlay();
    if (CurrentProjekt == project)
        CurrentProjekt = nullptr;
    if (project->pi_Kind == PK_WAVE) {
        char path[kMaxPathChars];
        GetProjektPath(project, path);
        const bool hd = IsHdWaveProjekt(project);
        DeleteProjekt(project);
        if (hd)
            NotifyPartnersHdClosed(path);
        else
            NotifyPartnersRamClosed(path);
    } else {
        DeleteProjekt(project);
    }
}

namespace {

// The file a user knows a saved project by: a WAV opened in place is its WAV file, any other
// project its own file.
std::string UserFileOfProjekt(ProjektInfo* project)
{
    SampleInfo* channel = project->pi_Kind == PK_WAVE ? GetProjektSample(project, 0) : nullptr;
    if (channel && (channel->si_Flags & MEM_WAVEHEADER) && channel->si_Extension && channel->si_Extension->sf_Path[0])
        return FileResolveCase(channel->si_Extension->sf_Path);
    char path[kMaxPathChars];
    return MakeFullPathTo(project->pi_Directory, project->pi_Name, path) ? path : std::string();
}

} // namespace

int SaveProjektCommand(ProjektInfo* project)
{
    if (!project)
        return 0;
    if (!project->pi_Saved)
        return SaveProjektAs(project, 0);
    const int result = SaveProjektByKind(project, 0, 0, 1);
    if (result) {
        const std::string path = UserFileOfProjekt(project);
        if (!path.empty())
            ProjektViews().AddToRecentFileList(path.c_str());
    }
    return result;
}

int SaveProjektAs(ProjektInfo* project, int a)
{
    if (!project)
        return 0;
    char name[kMaxPathChars];
    char folder[kMaxPathChars];
    CopyPath(name, project->pi_Name);
    CopyPath(folder, project->pi_Directory);

    const bool vip = project->pi_Kind == PK_VIP;
    const bool hd = IsHdWaveProjekt(project);
    int filter = IdsFilterRap;
    if (vip)
        filter = IdsFilterVipAll;
    else if (hd)
        filter = IdsFilterHdp;
    else if (project->pi_ProjektFlags & PF_WAVEINPLACE)
        filter = IdsFilterWav;
    if (!FileDialogById(IdsSaveAsTitle, folder, name, filter, FileDialogSave))
        return 0;
    const int filterIndex = LastFilterIndex;
    char path[kMaxPathChars];
    CopyPath(path, PathBuffer);
    if (vip) {
        SetExtVIP(path, 1);
        SetExtVIP(name, 1);
    } else if (hd) {
        SetExtHDP(path, 1);
        SetExtHDP(name, 1);
    } else if (project->pi_ProjektFlags & PF_WAVEINPLACE) {
        // Saved as a WAV file (SaveProjektByKind), so it keeps a WAV file's name.
        SetExtWAV(path, 1);
        SetExtWAV(name, 1);
    } else {
        SetExtRAP(path, 1);
        SetExtRAP(name, 1);
    }

    if (hd) {
        // The copy becomes the project; the old one is closed by it. Until it exists the
        // project has no new file.
        const int32_t wasSaved = project->pi_Saved;
        project->pi_Saved = 1;
        const int result = SaveWaveProjectAs(project, path, 1, 1, 1);
        if (!result)
            project->pi_Saved = wasSaved;
        return result;
    }

    if (FileExists(path)) {
        const std::string text = FormatWithString(GetStringById(IdsProjektExists), path);
        if (!AskUserText(text.c_str(), IdsUeberschreiben, IdsAbbruch2))
            return 0;
    }
    // A new VIP's wave projects are named after it; the VIP file must name them as renamed.
    if (vip && IsNewVipName(project->pi_Name) && !RenameVipWaveProjekte(project, path))
        return 0;
    RedrawProjekt(project);

    char oldComment[kMaxPathChars];
    char newComment[kMaxPathChars];
    MakeFullPathTo(project->pi_Directory, project->pi_Name, oldComment);
    SetExtASC(oldComment, 1);
    MakeFullPathTo(folder, name, newComment);
    SetExtASC(newComment, 1);

    // The project takes the new name only for the save; a failed save gives the old one back,
    // so the project never names a file that was not written.
    char oldName[kMaxPathChars];
    char oldFolder[kMaxPathChars];
    CopyPath(oldName, project->pi_Name);
    CopyPath(oldFolder, project->pi_Directory);
    const int32_t wasSaved = project->pi_Saved;
    CopyPath(project->pi_Name, name);
    CopyPath(project->pi_Directory, folder);
    project->pi_Saved = 1;
    const int result = SaveProjektByKind(project, a, filterIndex == 2, 1);
    if (result) {
        // A missing comment is no error; the comment must not stop a save that succeeded.
        CopyCommentFileTo(oldComment, newComment);
        ProjektViews().AddToRecentFileList(path);
    } else {
        CopyPath(project->pi_Name, oldName);
        CopyPath(project->pi_Directory, oldFolder);
        project->pi_Saved = wasSaved;
    }
    RedrawVipsUsingProjekt(project, 1);
    UpdateProjektTitle(project);
    return result;
}

int SaveRangeAsCommand(ProjektInfo* project)
{
    if (!project)
        return 0;
    char name[kMaxPathChars];
    char folder[kMaxPathChars];
    CopyPath(name, project->pi_Name);
    CopyPath(folder, project->pi_Directory);
    if (project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right) {
        MsgNeedRange();
        return 0;
    }
    int filter = IdsFilterVip;
    if (project->pi_Kind == PK_WAVE) {
        const bool hd = (project->pi_StorageFlags & MEM_HD) != 0;
        filter = hd ? IdsFilterHdp : IdsFilterRap;
        CopyPath(folder, hd ? Settings.HDDirectory : Settings.RamDirectory);
    }
    if (!FileDialogById(IdsSaveAsTitle, folder, name, filter, FileDialogSave))
        return 0;
    project->pi_Saved = 1;
    if (project->pi_Kind == PK_WAVE)
        return SaveRangeAsProject(project, PathBuffer);
    UpdateProjektTitle(project);
    return 1;
}
