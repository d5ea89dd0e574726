#include "store/ProjektOps.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/FilePrim.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektViews.h"
#include "store/SampleFile.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VipChunks.h"

namespace {

struct Move {
    std::string from;
    std::string to;
};

bool IsNewVipName(const char* name)
{
    return strcasecmp(name, "NEW.VIP") == 0 || strcasecmp(name, "NEW_LR.VIP") == 0;
}

size_t StemLength(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name ? size_t(dot - name) : std::strlen(name);
}

// The texts of the rename questions when the string table has none.
const char* RenameText(int id)
{
    switch (id) {
    case IdsRenameConflict:
        return "Fehler beim Umbenennen eines HD-Wave-Projektes. Kann nicht umbenennen:\n%s in\n%s\nGrund: Die "
               "Datei existiert bereits.";
    case IdsRenameConflictVip:
        return "Fehler beim Umbenennen eines HD-wave-Projektess im VIP. Kann nicht umbenennen:\n%s in\n%s\nGrund: "
               "Datei existiert bereits.";
    default:
        return "Kann nicht umbenennen:\n%s in\n%s\nGrund: Datei existiert bereits und kann nicht gelöscht werden.";
    }
}

std::string Format2(int id, const std::string& a, const std::string& b)
{
    const char* text = FindStringById(id);
    std::string format = text && *text ? text : RenameText(id);
    // The texts come from a file: only their two "%s" are filled, never used as a format.
    for (const std::string* arg : {&a, &b}) {
        const size_t at = format.find("%s");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, *arg);
    }
    return format;
}

// The files of a project and where they go under the new project file name.
std::vector<Move> FilesToMove(ProjektInfo* p, const char* folder, const char* newName, const char* newPath)
{
    std::vector<Move> moves;
    int32_t index = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        if (s->si_Extension) {
            char to[kMaxPathChars];
            MakeSampleFileName(folder, newName, index, to, s->si_Flags, p->pi_Mode, nullptr);
            moves.push_back({s->si_Extension->sf_Path, to});
        }
        if (SampleInfo* level = s->si_SubSample; level && level->si_Extension) {
            char to[kMaxPathChars];
            MakeSubSampleFileName(folder, newName, index, to);
            moves.push_back({level->si_Extension->sf_Path, to});
        }
        ++index;
    }
    char own[kMaxPathChars];
    GetProjektPath(p, own);
    if (FileExists(own))
        moves.push_back({own, newPath});
    return moves;
}

bool SameFile(const std::string& a, const std::string& b)
{
    return strcasecmp(FileResolveCase(a.c_str()).c_str(), FileResolveCase(b.c_str()).c_str()) == 0;
}

// Every target free, or freed with the user's consent. false when the user stops or a target
// cannot be deleted.
bool FreeTargets(const std::vector<Move>& moves, int conflictId)
{
    for (const Move& m : moves) {
        if (SameFile(m.from, m.to) || !FileExists(m.to.c_str()))
            continue;
        const std::string text = Format2(conflictId, m.from, m.to);
        if (AskUserText(text.c_str(), IdsUeberschreiben, IdsAbbruch2) != 1)
            return false;
        if (!FileDelete(m.to.c_str()) && FileExists(m.to.c_str())) {
            MsgBoxText(Format2(IdsRenameNotDeleted, m.from, m.to).c_str());
            return false;
        }
    }
    return true;
}

// Moves a record's file and reopens it under the new name; false (the file reopened under its
// old name) when the move fails.
bool MoveRecordFile(SampleInfo* record, const std::string& to)
{
    SampleFile* file = record->si_Extension;
    if (!file)
        return true;
    if (SameFile(file->sf_Path, to))
        return true;
    if (file->sf_File) {
        Close(file->sf_File);
        file->sf_File = nullptr;
    }
    const bool moved = MoveFileChecked(file->sf_Path, to.c_str()) != 0;
    if (moved)
        CopyText(file->sf_Path, sizeof file->sf_Path, to.c_str());
    file->sf_File = OpenMMFile(file->sf_Path, MM_READWRITE, 1);
    return moved && file->sf_File;
}

} // namespace

int MoveRecordFileTo(SampleInfo* record, const char* to)
{
    return record && to && MoveRecordFile(record, to) ? 1 : 0;
}

int RenameProjektTo(ProjektInfo* project, const char* newPath, int conflictId)
{
    if (!project || !newPath)
        return 0;
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(newPath, folder, name);
    if (project->pi_Kind == PK_VIP) {
        // The VIP's own file is written under the new name by its next save.
        if (!RenameVipWaveProjekte(project, newPath))
            return 0;
        CopyText(project->pi_Name, sizeof project->pi_Name, name);
        CopyText(project->pi_Directory, sizeof project->pi_Directory, folder);
        return 1;
    }
    if (project->pi_Kind != PK_WAVE)
        return 0;
    const std::vector<Move> moves = FilesToMove(project, folder, name, newPath);
    if (!FreeTargets(moves, conflictId))
        return 0;
    if (!WriteAllPagesForProjekt(project))
        return 0;

    // A project whose files are half under the old and half under the new name can be opened
    // under neither: every file moved so far goes back when a later one fails.
    std::vector<std::pair<SampleInfo*, std::string>> moved;
    char oldName[kMaxPathChars];
    char oldFolder[kMaxPathChars];
    CopyText(oldName, sizeof oldName, project->pi_Name);
    CopyText(oldFolder, sizeof oldFolder, project->pi_Directory);
    auto putBack = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            MoveRecordFile(it->first, it->second);
        CopyText(project->pi_Name, sizeof project->pi_Name, oldName);
        CopyText(project->pi_Directory, sizeof project->pi_Directory, oldFolder);
        return 0;
    };
    auto move = [&](SampleInfo* record, const char* to) {
        const std::string from = record->si_Extension ? record->si_Extension->sf_Path : "";
        if (!MoveRecordFile(record, to))
            return false;
        if (record->si_Extension && !SameFile(from, to))
            moved.emplace_back(record, from);
        return true;
    };
    int32_t index = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        char to[kMaxPathChars];
        MakeSampleFileName(folder, name, index, to, s->si_Flags, project->pi_Mode, nullptr);
        if (!move(s, to))
            return putBack();
        if (s->si_SubSample) {
            MakeSubSampleFileName(folder, name, index, to);
            if (!move(s->si_SubSample, to))
                return putBack();
        }
        ++index;
    }
    char oldPath[kMaxPathChars];
    GetProjektPath(project, oldPath);
    char oldComment[kMaxPathChars];
    CopyText(oldComment, sizeof oldComment, oldPath);
    SetExtASC(oldComment, 1);
    CopyText(project->pi_Name, sizeof project->pi_Name, name);
    CopyText(project->pi_Directory, sizeof project->pi_Directory, folder);
    if (project->pi_StorageFlags & MEM_HD) {
        // The project file names the channel files: it is written anew under the new name,
        // and the old one goes only once the new one is complete.
        if (!SaveProjektFile(project, newPath, 1, 1))
            return putBack();
        if (!SameFile(oldPath, newPath) && FileExists(oldPath))
            FileDelete(oldPath);
    }
    if (FileExists(oldComment)) {
        char newComment[kMaxPathChars];
        CopyText(newComment, sizeof newComment, newPath);
        SetExtASC(newComment, 1);
        MoveFileChecked(oldComment, newComment);
    }
    return 1;
}

int RenameVipWaveProjekte(ProjektInfo* vip, const char* newPath)
{
    if (!vip || !newPath || !IsNewVipName(vip->pi_Name))
        return 1;
    const size_t stem = StemLength(vip->pi_Name);
    char newName[kMaxPathChars];
    SplitFolderAndName(newPath, nullptr, newName);
    const std::string newStem(newName, StemLength(newName));
    std::vector<std::pair<ProjektInfo*, std::string>> renames;
    for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        if (!IsProjektUsedByVip(vip, wave) || strncasecmp(wave->pi_Name, vip->pi_Name, stem) != 0)
            continue;
        const std::string name = newStem + (wave->pi_Name + stem);
        char path[kMaxPathChars];
        if (!MakeFullPathTo(wave->pi_Directory, name.c_str(), path))
            return 0;
        renames.emplace_back(wave, path);
    }
    // All conflicts first, so that nothing is renamed when the user stops at one of them.
    for (const auto& [wave, path] : renames) {
        char folder[kMaxPathChars];
        char name[kMaxPathChars];
        SplitFolderAndName(path.c_str(), folder, name);
        if (!FreeTargets(FilesToMove(wave, folder, name, path.c_str()), IdsRenameConflictVip))
            return 0;
    }
    // The VIP names its wave projects by path: when one of them cannot be renamed, those
    // renamed before it take their old names back, so the VIP still finds every one.
    std::vector<std::pair<ProjektInfo*, std::string>> done;
    for (const auto& [wave, path] : renames) {
        char oldPath[kMaxPathChars];
        GetProjektPath(wave, oldPath);
        if (!RenameProjektTo(wave, path.c_str(), IdsRenameConflictVip)) {
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                RenameProjektTo(it->first, it->second.c_str(), IdsRenameConflictVip);
                ProjektViews().TitleChanged(it->first);
            }
            return 0;
        }
        done.emplace_back(wave, oldPath);
        ProjektViews().TitleChanged(wave);
    }
    int32_t number = 1;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        std::snprintf(track->si_TrackName, sizeof track->si_TrackName, "%s%lx.HDP", newStem.c_str(),
                      static_cast<unsigned long>(number++));
        SetTrackRecordName(track, track->si_TrackName);
    }
    return 1;
}
