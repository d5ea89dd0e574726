#include "store/ProjektOps.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/FileReplacement.h"
#include "store/ChangeMarks.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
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

// The files of the name a project is renamed to that would go: those its own files take the
// places of, and the files of the old project of that name the new one has none for (the
// overviews and channel files of other channel counts and layouts, the comment). The channel
// and overview files of other layouts are counted only beside a project file of that name: a
// WAV of the name without one is a file of its own, not part of a project.
std::vector<std::string> FilesOfTarget(const std::vector<Move>& moves, const char* folder, const char* name,
                                       const char* newPath, bool comment)
{
    std::vector<std::string> found;
    auto add = [&](const std::string& path) {
        const std::string onDisk = FileResolveCase(path.c_str());
        if (!FileExists(onDisk.c_str()))
            return;
        for (const Move& m : moves)
            if (SameFile(m.from, onDisk))
                return; // the project's own file (a name that differs only in case)
        for (const std::string& f : found)
            if (SameFile(f, onDisk))
                return;
        found.push_back(onDisk);
    };
    for (const Move& m : moves)
        add(m.to);
    const bool projectThere = FileExists(FileResolveCase(newPath).c_str());
    if (projectThere) {
        constexpr int32_t kMostChannels = 8;
        for (int32_t count = 1; count <= kMostChannels; ++count)
            for (int32_t index = 0; index < count; ++index)
                for (uint32_t flags : {uint32_t(MEM_HD), uint32_t(MEM_HD | MEM_WAVEHEADER)}) {
                    char path[kMaxPathChars];
                    MakeSampleFileName(folder, name, index, path, flags, count, nullptr);
                    add(path);
                }
        for (int32_t index = 0; index < kMostChannels; ++index) {
            char path[kMaxPathChars];
            MakeSubSampleFileName(folder, name, index, path);
            add(path);
        }
    }
    if (comment) {
        char path[kMaxPathChars];
        CopyText(path, sizeof path, newPath);
        SetExtASC(path, 1);
        add(path);
    }
    return found;
}

// Asks about every file of the target that would go ("Überschreiben" / "Abbruch"); nothing is
// deleted here: the files go in the step that puts the project's own in their places. false
// when the user stops.
bool MayReplaceTargets(const std::vector<Move>& moves, const std::vector<std::string>& targets, int conflictId)
{
    for (const std::string& target : targets) {
        std::string from = moves.empty() ? std::string() : moves.front().from;
        for (const Move& m : moves)
            if (SameFile(m.to, target))
                from = m.from;
        const std::string text = Format2(conflictId, from, target);
        if (AskUserText(text.c_str(), IdsUeberschreiben, IdsAbbruch2) != 1)
            return false;
    }
    return true;
}

// Gives the temporary name beside `target` (BeginReplacementName) the bytes of `from`: a second
// name of the same file where the file system allows it, else a copy forced onto the disk. ""
// when it could not be made (nothing left under the temporary name).
std::string SecondNameBeside(const std::string& from, const std::string& target)
{
    const std::string temp = BeginReplacementName(target.c_str());
    if (temp.empty())
        return temp;
    if (::link(from.c_str(), temp.c_str()) == 0)
        return temp;
    bool ok = false;
    if (OsFile* in = FileOpen(from.c_str(), FileAccessRead)) {
        if (OsFile* out = FileCreate(temp.c_str())) {
            std::vector<char> buffer(1 << 20);
            ok = true;
            for (;;) {
                const int64_t got = FileRead(in, buffer.data(), int64_t(buffer.size()));
                if (got < 0)
                    ok = false;
                if (got <= 0)
                    break;
                if (FileWrite(out, buffer.data(), got) != got) {
                    ok = false;
                    break;
                }
            }
            ok = ok && FileSync(out) == 1;
            ok = FileClose(out) == 1 && ok;
        }
        FileClose(in);
    }
    if (!ok) {
        AbandonReplacement(temp.c_str());
        return std::string();
    }
    return temp;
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

namespace {

// The rename of a wave project as one step. Every file of the project is made whole under a
// temporary name beside the file of the new name it goes to (a second name of the same file, or
// a copy), the project file under the new name is written there too, and then all of them take
// their names, the files of the old name and those of the target's old project go, as one
// placement (store/Internal.h PlaceAsOneStep): a kill at any moment leaves the project under
// its old name and the target's project as they were, or, once the plan is on the disk, the
// project under its new name only. `ask`: the target's files are asked about first.
// `targetFiles`: the files of the new name's old project go too (a rename); without, only
// `extra` goes beside what the project's own files replace (its own layout changed).
int RenameWave(ProjektInfo* project, const char* folder, const char* name, const char* newPath, int conflictId,
               bool ask, bool targetFiles = true, const std::vector<std::string>& extra = {})
{
    const std::vector<Move> all = FilesToMove(project, folder, name, newPath);
    std::vector<Move> moves; // the record files and the comment; the project file is written anew
    char oldPath[kMaxPathChars];
    GetProjektPath(project, oldPath);
    for (const Move& m : all)
        if (!SameFile(m.from, oldPath))
            moves.push_back(m);
    char oldComment[kMaxPathChars];
    CopyText(oldComment, sizeof oldComment, oldPath);
    SetExtASC(oldComment, 1);
    const std::string comment = FileResolveCase(oldComment);
    if (FileExists(comment.c_str())) {
        char newComment[kMaxPathChars];
        CopyText(newComment, sizeof newComment, newPath);
        SetExtASC(newComment, 1);
        moves.push_back({comment, newComment});
    }
    const bool hd = project->pi_StorageFlags & MEM_HD;
    std::vector<Move> targetsOf = moves;
    if (hd)
        targetsOf.push_back({oldPath, newPath});
    std::vector<std::string> targets = targetFiles ? FilesOfTarget(targetsOf, folder, name, newPath, true)
                                                   : std::vector<std::string>{};
    for (const std::string& path : extra)
        if (FileExists(path.c_str()))
            targets.push_back(path);
    if (ask && !MayReplaceTargets(targetsOf, targets, conflictId))
        return 0;
    if (!WriteAllPagesForProjekt(project))
        return 0;

    std::vector<std::pair<std::string, std::string>> places;
    std::vector<std::string> removals, oldNames;
    auto abandon = [&] {
        for (const auto& [temp, to] : places)
            AbandonReplacement(temp.c_str());
    };
    // The project in memory under the new names, and back.
    struct Named {
        SampleInfo* record;
        std::string path;
    };
    std::vector<Named> records;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        if (s->si_Extension)
            records.push_back({s, s->si_Extension->sf_Path});
        if (s->si_SubSample && s->si_SubSample->si_Extension)
            records.push_back({s->si_SubSample, s->si_SubSample->si_Extension->sf_Path});
    }
    char oldName[kMaxPathChars];
    char oldFolder[kMaxPathChars];
    CopyText(oldName, sizeof oldName, project->pi_Name);
    CopyText(oldFolder, sizeof oldFolder, project->pi_Directory);
    auto toNames = [&](bool fresh) {
        for (const Named& r : records) {
            std::string path = r.path;
            if (fresh)
                for (const Move& m : moves)
                    if (m.from == r.path)
                        path = m.to;
            CopyText(r.record->si_Extension->sf_Path, sizeof r.record->si_Extension->sf_Path, path.c_str());
        }
        CopyText(project->pi_Name, sizeof project->pi_Name, fresh ? name : oldName);
        CopyText(project->pi_Directory, sizeof project->pi_Directory, fresh ? folder : oldFolder);
    };

    bool made = true;
    {
        // A write the disk refuses is told once, naming the project file of the new name.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        for (const Move& m : moves) {
            if (SameFile(m.from, m.to))
                continue;
            const std::string temp = SecondNameBeside(m.from, m.to);
            if (temp.empty()) {
                made = false;
                break;
            }
            places.emplace_back(temp, m.to);
            oldNames.push_back(m.from);
        }
        if (made && hd) {
            const std::string temp = BeginReplacementName(newPath);
            toNames(true);
            made = !temp.empty() && SaveProjektFile(project, temp.c_str(), 1, 0);
            toNames(false);
            if (!temp.empty()) {
                if (made)
                    places.emplace_back(temp, newPath);
                else
                    AbandonReplacement(temp.c_str());
            }
            if (!SameFile(oldPath, newPath) && FileExists(oldPath))
                removals.push_back(oldPath);
        }
        // The old names of the files go after the old project file: while any is left, it is
        // the second name of a file the step puts in place, which proves to a start that
        // finishes the step that these files of another name are the step's own.
        removals.insert(removals.end(), oldNames.begin(), oldNames.end());
        made = made && !hold.Failed() && FileChangeFailureCount() == failuresBefore;
    }
    if (!made) {
        abandon();
        ShowFileMessage(IdsFileNotWritten, newPath);
        return 0;
    }
    for (const std::string& target : targets) {
        bool placed = false;
        for (const auto& [temp, to] : places)
            placed = placed || SameFile(to, target);
        if (!placed)
            removals.push_back(target);
    }
    if (places.empty() && removals.empty()) {
        toNames(true);
        return 1;
    }
    // The handles on the old names go first: the files are reopened under the new ones.
    for (const Named& r : records)
        if (r.record->si_Extension->sf_File) {
            Close(r.record->si_Extension->sf_File);
            r.record->si_Extension->sf_File = nullptr;
        }
    std::string left;
    const int placed = PlaceAsOneStep(places, removals, &left);
    toNames(placed != kPlacedNothing);
    bool reopened = true;
    for (const Named& r : records) {
        SampleFile* file = r.record->si_Extension;
        // A file the step did not move yet is still under its temporary name, which the exit
        // moves: its handle is taken there, so it follows the file to its place.
        char path[kMaxPathChars];
        CopyText(path, sizeof path, file->sf_Path);
        if (placed == kPlacedInPart)
            for (const auto& [temp, to] : places)
                if (to == file->sf_Path && FileExists(temp.c_str()))
                    CopyText(path, sizeof path, temp.c_str());
        file->sf_File = OpenMMFile(path, MM_READWRITE, 1);
        reopened = reopened && file->sf_File;
    }
    if (placed == kPlacedNothing) {
        ShowFileMessage(IdsFileNotWritten, newPath);
        return 0;
    }
    if (placed == kPlacedInPart) {
        // The next start (or the exit) finishes the step; the box names what is left.
        bool moved = false;
        for (const auto& [temp, to] : places)
            if (temp == left) {
                ShowFileMessage(IdsFileRenameFailed, temp.c_str(), to.c_str());
                moved = true;
            }
        if (!moved)
            ShowFileMessage(IdsFileDeleteFailed, left.c_str());
    }
    if (hd)
        project->pi_Saved = 1;
    return reopened ? 1 : 0;
}

} // namespace

std::vector<std::string> HdProjektFilesOf(const char* path)
{
    std::vector<std::string> files;
    if (!path || !*path)
        return files;
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    const std::string own = FileResolveCase(path);
    if (FileExists(own.c_str()))
        files.push_back(own);
    for (const std::string& f : FilesOfTarget({}, folder, name, path, false))
        files.push_back(f);
    return files;
}

int PlaceProjektFiles(ProjektInfo* project, const std::vector<std::string>& removals)
{
    if (!project || project->pi_Kind != PK_WAVE || !(project->pi_StorageFlags & MEM_HD))
        return 0;
    char path[kMaxPathChars];
    GetProjektPath(project, path);
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, project->pi_Directory);
    CopyText(name, sizeof name, project->pi_Name);
    return RenameWave(project, folder, name, path, IdsRenameConflict, false, false, removals);
}

int RenameProjektTo(ProjektInfo* project, const char* newPath, int conflictId)
{
    if (!project || !newPath)
        return 0;
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(newPath, folder, name);
    char oldPath[kMaxPathChars];
    GetProjektPath(project, oldPath);
    const bool moved = !SameFile(oldPath, newPath);
    if (project->pi_Kind == PK_VIP) {
        // The VIP's own file is written under the new name by its next save: until then no file
        // has what it holds under its name.
        if (!RenameVipWaveProjekte(project, newPath))
            return 0;
        CopyText(project->pi_Name, sizeof project->pi_Name, name);
        CopyText(project->pi_Directory, sizeof project->pi_Directory, folder);
        if (moved)
            MarkUnsaved(project);
        return 1;
    }
    if (project->pi_Kind != PK_WAVE)
        return 0;
    if (!RenameWave(project, folder, name, newPath, conflictId, true))
        return 0;
    // A RAM project's file keeps its old name: under the new one the project has no file until
    // it is saved, and a VIP that plays it may not name it before.
    if (moved && !(project->pi_StorageFlags & MEM_HD)) {
        project->pi_Saved = 0;
        MarkUnsaved(project);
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
    // All conflicts first, so that nothing is renamed when the user stops at one of them; the
    // files asked about go in the step of each rename.
    for (const auto& [wave, path] : renames) {
        char folder[kMaxPathChars];
        char name[kMaxPathChars];
        SplitFolderAndName(path.c_str(), folder, name);
        std::vector<Move> moves = FilesToMove(wave, folder, name, path.c_str());
        const std::vector<std::string> targets = FilesOfTarget(moves, folder, name, path.c_str(), true);
        if (!MayReplaceTargets(moves, targets, IdsRenameConflictVip))
            return 0;
    }
    // The VIP names its wave projects by path: when one of them cannot be renamed, those
    // renamed before it take their old names back, so the VIP still finds every one.
    std::vector<std::pair<ProjektInfo*, std::string>> done;
    for (const auto& [wave, path] : renames) {
        char oldPath[kMaxPathChars];
        GetProjektPath(wave, oldPath);
        char folder[kMaxPathChars];
        char name[kMaxPathChars];
        SplitFolderAndName(path.c_str(), folder, name);
        if (!RenameWave(wave, folder, name, path.c_str(), IdsRenameConflictVip, false)) {
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                SplitFolderAndName(it->second.c_str(), folder, name);
                RenameWave(it->first, folder, name, it->second.c_str(), IdsRenameConflictVip, false);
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
