#include "store/ProjektOps.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>
#include <sys/stat.h>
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

// Whether `from` already is a temporary name beside `to` (a file the step made whole there, as
// the new channel of a mono project made two): it goes to its place as it is.
bool IsTemporaryNameBeside(const std::string& from, const std::string& to)
{
    const size_t a = from.rfind('/');
    const size_t b = to.rfind('/');
    if (a == std::string::npos || a != b || from.compare(0, a, to, 0, b) != 0)
        return false;
    return IsReplacementTempNameOf(std::string_view(from).substr(a + 1), std::string_view(to).substr(b + 1));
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
    const bool ok = CopyFileWhole(from.c_str(), temp.c_str());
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

bool CopyFileWhole(const char* from, const char* to)
{
    OsFile* in = FileOpen(from, FileAccessRead);
    if (!in)
        return false;
    bool ok = false;
    if (OsFile* out = FileCreate(to)) {
        std::vector<char> buffer(size_t(1) << 20);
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
    return ok;
}

int MoveRecordFileTo(SampleInfo* record, const char* to)
{
    return record && to && MoveRecordFile(record, to) ? 1 : 0;
}

namespace {

// One wave project's part of a placement: every file of the project is made whole under a
// temporary name beside the file of the new name it goes to (a second name of the same file, or
// a copy), and its project file under the new name is written there too. The placement then
// puts them in their places and removes the files of the old names (PlaceProjekte).
class WaveStep {
public:
    WaveStep(const ProjektFilePlace& place) : m_project(place.project), m_newPath(place.path)
    {
        char folder[kMaxPathChars];
        char name[kMaxPathChars];
        SplitFolderAndName(m_newPath.c_str(), folder, name);
        m_folder = folder;
        m_name = name;
        ProjektInfo* project = m_project;
        const std::vector<Move> all = FilesToMove(project, folder, name, m_newPath.c_str());
        GetProjektPath(project, m_oldPath);
        for (const Move& m : all)
            if (!SameFile(m.from, m_oldPath))
                m_moves.push_back(m);
        char oldComment[kMaxPathChars];
        CopyText(oldComment, sizeof oldComment, m_oldPath);
        SetExtASC(oldComment, 1);
        const std::string comment = FileResolveCase(oldComment);
        if (FileExists(comment.c_str())) {
            char newComment[kMaxPathChars];
            CopyText(newComment, sizeof newComment, m_newPath.c_str());
            SetExtASC(newComment, 1);
            m_moves.push_back({comment, newComment});
        }
        m_hd = project->pi_StorageFlags & MEM_HD;
        m_targetsOf = m_moves;
        // A project with no file of its own yet finds a file of its project file name a
        // target's, named beside where its first channel comes from.
        if (m_hd)
            m_targetsOf.push_back({place.fresh && !m_moves.empty() ? m_moves.front().from : std::string(m_oldPath),
                                   m_newPath});
        if (place.targetFiles)
            m_targets = FilesOfTarget(m_targetsOf, folder, name, m_newPath.c_str(), true);
        for (const std::string& path : place.extra)
            if (FileExists(path.c_str()))
                m_targets.push_back(path);
        for (const std::string& path : place.before) {
            const std::string onDisk = FileResolveCase(path.c_str());
            if (FileExists(onDisk.c_str()))
                m_before.push_back(onDisk);
        }
        for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
            if (s->si_Extension)
                m_records.push_back({s, s->si_Extension->sf_Path});
            if (s->si_SubSample && s->si_SubSample->si_Extension)
                m_records.push_back({s->si_SubSample, s->si_SubSample->si_Extension->sf_Path});
        }
        CopyText(m_oldName, sizeof m_oldName, project->pi_Name);
        CopyText(m_oldFolder, sizeof m_oldFolder, project->pi_Directory);
    }

    // Asks about every file of the target that would go; false when the user stops.
    bool Ask(int conflictId) const { return MayReplaceTargets(m_targetsOf, m_targets, conflictId); }
    const std::string& NewPath() const { return m_newPath; }

    // Makes the new files under their temporary names; false when one could not be made (what
    // this step made is gone again then). A write the disk refuses is counted by the caller.
    bool Make()
    {
        if (!WriteAllPagesForProjekt(m_project))
            return false;
        for (const Move& m : m_moves) {
            if (SameFile(m.from, m.to))
                continue;
            if (IsTemporaryNameBeside(m.from, m.to)) {
                m_places.emplace_back(m.from, m.to);
                m_made.push_back(m.from);
                continue;
            }
            const std::string temp = SecondNameBeside(m.from, m.to);
            if (temp.empty())
                return false;
            m_places.emplace_back(temp, m.to);
            m_oldNames.push_back(m.from);
        }
        if (m_hd) {
            const std::string temp = BeginReplacementName(m_newPath.c_str());
            ToNames(true);
            const bool made = !temp.empty() && SaveProjektFile(m_project, temp.c_str(), 1, 0);
            ToNames(false);
            if (!temp.empty()) {
                if (made)
                    m_places.emplace_back(temp, m_newPath);
                else
                    AbandonReplacement(temp.c_str());
            }
            if (!made)
                return false;
            if (!SameFile(m_oldPath, m_newPath) && FileExists(m_oldPath))
                m_before.insert(m_before.begin(), m_oldPath);
        }
        return true;
    }
    void Abandon()
    {
        for (const auto& [temp, to] : m_places)
            AbandonReplacement(temp.c_str());
        m_places.clear();
    }
    const std::vector<std::pair<std::string, std::string>>& Places() const { return m_places; }
    // The files of the old names that go, in their order: the old project file (and the files
    // of other projects the step leaves none of) first, then the old names of the files: while
    // any of these is left, it is the second name of a file the step puts in place, which proves
    // to a start that finishes the step that these files of another name are the step's own.
    // The target's own leftovers go after them.
    std::vector<std::string> Removals() const
    {
        std::vector<std::string> removals = m_before;
        removals.insert(removals.end(), m_oldNames.begin(), m_oldNames.end());
        for (const std::string& target : m_targets) {
            bool placed = false;
            for (const auto& [temp, to] : m_places)
                placed = placed || SameFile(to, target);
            if (!placed)
                removals.push_back(target);
        }
        return removals;
    }
    // The handles on the old names go before the placement: the files are reopened after it.
    void CloseFiles()
    {
        for (const Named& r : m_records)
            if (r.record->si_Extension->sf_File) {
                Close(r.record->si_Extension->sf_File);
                r.record->si_Extension->sf_File = nullptr;
            }
    }
    // After the placement: the project under its new names (or its old ones when nothing was
    // placed), its files reopened. False when a file could not be reopened.
    bool Finish(int placed)
    {
        ToNames(placed != kPlacedNothing);
        bool reopened = true;
        for (const Named& r : m_records) {
            SampleFile* file = r.record->si_Extension;
            if (file->sf_File)
                continue;
            // A file the step made under a temporary name went with the placement that placed
            // nothing: its record is the caller's to drop.
            if (placed == kPlacedNothing &&
                std::find(m_made.begin(), m_made.end(), std::string(file->sf_Path)) != m_made.end())
                continue;
            // A file the step did not move yet is still under its temporary name, which the
            // exit moves: its handle is taken there, so it follows the file to its place.
            char path[kMaxPathChars];
            CopyText(path, sizeof path, file->sf_Path);
            if (placed == kPlacedInPart)
                for (const auto& [temp, to] : m_places)
                    if (to == file->sf_Path && FileExists(temp.c_str()))
                        CopyText(path, sizeof path, temp.c_str());
            file->sf_File = OpenMMFile(path, MM_READWRITE, 1);
            reopened = reopened && file->sf_File;
        }
        // The project file the placement put in place holds the project as it is, and the files
        // of its channels every sample: it is as its files have it, with nothing for a close to ask.
        if (placed != kPlacedNothing && m_hd) {
            m_project->pi_Saved = 1;
            NoteSavedState(m_project);
        }
        return reopened;
    }

private:
    struct Named {
        SampleInfo* record;
        std::string path;
    };
    // The project in memory under the new names, or back under the old ones.
    void ToNames(bool fresh)
    {
        for (const Named& r : m_records) {
            std::string path = r.path;
            if (fresh)
                for (const Move& m : m_moves)
                    if (m.from == r.path)
                        path = m.to;
            CopyText(r.record->si_Extension->sf_Path, sizeof r.record->si_Extension->sf_Path, path.c_str());
        }
        CopyText(m_project->pi_Name, sizeof m_project->pi_Name, fresh ? m_name.c_str() : m_oldName);
        CopyText(m_project->pi_Directory, sizeof m_project->pi_Directory, fresh ? m_folder.c_str() : m_oldFolder);
    }

    ProjektInfo* m_project;
    std::string m_newPath, m_folder, m_name;
    char m_oldPath[kMaxPathChars] = {};
    char m_oldName[kMaxPathChars] = {};
    char m_oldFolder[kMaxPathChars] = {};
    bool m_hd = false;
    std::vector<Move> m_moves; // the record files and the comment; the project file is written anew
    std::vector<Move> m_targetsOf;
    std::vector<std::string> m_targets, m_before, m_oldNames;
    std::vector<std::string> m_made; // files the step made under their temporary names
    std::vector<std::pair<std::string, std::string>> m_places;
    std::vector<Named> m_records;
};

} // namespace

int PlaceProjekte(const std::vector<ProjektFilePlace>& places, int conflictId, bool ask)
{
    if (places.empty())
        return 1;
    for (const ProjektFilePlace& place : places)
        if (!place.project || place.project->pi_Kind != PK_WAVE || place.path.empty())
            return 0;
    std::vector<WaveStep> steps(places.begin(), places.end());
    if (ask)
        for (const WaveStep& step : steps)
            if (!step.Ask(conflictId))
                return 0;
    const std::string& told = steps.front().NewPath();
    bool made = true;
    {
        // A write the disk refuses is told once, naming the project file of the (first) new name.
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        for (WaveStep& step : steps)
            made = made && step.Make();
        made = made && !hold.Failed() && FileChangeFailureCount() == failuresBefore;
    }
    if (!made) {
        for (WaveStep& step : steps)
            step.Abandon();
        ShowFileMessage(IdsFileNotWritten, told.c_str());
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<std::string> removals;
    for (const WaveStep& step : steps) {
        moves.insert(moves.end(), step.Places().begin(), step.Places().end());
        const std::vector<std::string> own = step.Removals();
        removals.insert(removals.end(), own.begin(), own.end());
    }
    if (moves.empty() && removals.empty()) {
        for (WaveStep& step : steps)
            step.Finish(kPlacedWhole);
        return 1;
    }
    for (WaveStep& step : steps)
        step.CloseFiles();
    std::string left;
    const int placed = PlaceAsOneStep(moves, removals, &left);
    bool reopened = true;
    for (WaveStep& step : steps)
        reopened = step.Finish(placed) && reopened;
    if (placed == kPlacedNothing) {
        ShowFileMessage(IdsFileNotWritten, told.c_str());
        return 0;
    }
    if (placed == kPlacedInPart) {
        // The next start (or the exit) finishes the step; the box names what is left.
        bool moved = false;
        for (const auto& [temp, to] : moves)
            if (temp == left) {
                ShowFileMessage(IdsFileRenameFailed, temp.c_str(), to.c_str());
                moved = true;
            }
        if (!moved)
            ShowFileMessage(IdsFileDeleteFailed, left.c_str());
    }
    return reopened ? 1 : 0;
}

namespace {

// The rename of a wave project as one step (PlaceProjekte with the project alone): a kill at
// any moment leaves the project under its old name and the target's project as they were, or,
// once the plan is on the disk, the project under its new name only. `ask`: the target's files
// are asked about first. `targetFiles`: the files of the new name's old project go too (a
// rename); without, only `extra` goes beside what the project's own files replace (its own
// layout changed).
int RenameWave(ProjektInfo* project, const char* newPath, int conflictId, bool ask, bool targetFiles = true,
               const std::vector<std::string>& extra = {})
{
    ProjektFilePlace place;
    place.project = project;
    place.path = newPath;
    place.targetFiles = targetFiles;
    place.extra = extra;
    return PlaceProjekte({place}, conflictId, ask);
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

std::vector<std::string> HdProjektFilesBeside(const char* path, const std::vector<std::string>& placed)
{
    std::vector<std::string> left;
    for (const std::string& f : HdProjektFilesOf(path))
        if (std::none_of(placed.begin(), placed.end(),
                         [&](const std::string& p) { return strcasecmp(p.c_str(), f.c_str()) == 0; }))
            left.push_back(f);
    return left;
}

namespace {

// The files a project takes the place of at its first save, each as it was when the user agreed
// (its identity and time), so that a file put there since is never taken for one of them.
struct ReplacedAtSave {
    struct File {
        std::string path;
        struct stat seen;
    };
    std::string path; // the project file the first save writes
    std::vector<File> files;
};

// Kept per project until the project record is freed (FreeProjektRecord forgets it). Never
// destroyed itself: a project freed at the program's end still finds it.
std::map<const ProjektInfo*, ReplacedAtSave>& PendingReplacements()
{
    static auto* pending = new std::map<const ProjektInfo*, ReplacedAtSave>;
    return *pending;
}

bool StillTheSame(const ReplacedAtSave::File& f)
{
    struct stat now {};
    return ::lstat(f.path.c_str(), &now) == 0 && now.st_dev == f.seen.st_dev && now.st_ino == f.seen.st_ino &&
           now.st_size == f.seen.st_size && now.st_mtim.tv_sec == f.seen.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == f.seen.st_mtim.tv_nsec;
}

} // namespace

void ReplaceAtFirstSave(ProjektInfo* project, const std::vector<std::string>& files)
{
    if (!project)
        return;
    ForgetReplacedAtSave(project);
    ReplacedAtSave pending;
    char own[kMaxPathChars];
    GetProjektPath(project, own);
    pending.path = own;
    for (const std::string& f : files) {
        ReplacedAtSave::File file{f, {}};
        if (::lstat(f.c_str(), &file.seen) == 0)
            pending.files.push_back(file);
    }
    if (!pending.files.empty())
        PendingReplacements()[project] = std::move(pending);
}

std::vector<std::string> FilesReplacedBySave(ProjektInfo* project, const char* path)
{
    const auto found = PendingReplacements().find(project);
    if (found == PendingReplacements().end() || !path)
        return {};
    const ReplacedAtSave& pending = found->second;
    char own[kMaxPathChars];
    GetProjektPath(project, own);
    if (!SameFile(own, pending.path)) {
        // Saved under another name first: the old project stays.
        ForgetReplacedAtSave(project);
        return {};
    }
    if (!SameFile(path, pending.path))
        return {};
    std::vector<std::string> files;
    for (const ReplacedAtSave::File& f : pending.files) {
        // A file the user removed meanwhile is no longer there to go; one changed, replaced or
        // in use by an open project is no longer what the user agreed to give up.
        if (!FileExists(f.path.c_str()))
            continue;
        if (!StillTheSame(f) || OpenProjektOfName(f.path.c_str())) {
            ForgetReplacedAtSave(project);
            return {};
        }
        files.push_back(f.path);
    }
    return files;
}

void ForgetReplacedAtSave(ProjektInfo* project)
{
    PendingReplacements().erase(project);
}

int PlaceProjektFiles(ProjektInfo* project, const std::vector<std::string>& removals)
{
    if (!project || project->pi_Kind != PK_WAVE || !(project->pi_StorageFlags & MEM_HD))
        return 0;
    char path[kMaxPathChars];
    GetProjektPath(project, path);
    return RenameWave(project, path, IdsRenameConflict, false, false, removals);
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
    if (!RenameWave(project, newPath, conflictId, true))
        return 0;
    // A RAM project's file keeps its old name: under the new one the project has no file until
    // it is saved, and a VIP that plays it may not name it before.
    if (moved && !(project->pi_StorageFlags & MEM_HD)) {
        project->pi_Saved = 0;
        MarkUnsaved(project);
    }
    return 1;
}

bool IsNewVipName(const char* name)
{
    if (!name)
        return false;
    for (const char* stem : {"NEW", "NEW_LR"}) {
        const size_t n = std::strlen(stem);
        if (strncasecmp(name, stem, n) != 0)
            continue;
        const char* rest = name + n;
        // "NEW_2.VIP": the new VIP made while a project of the plain name was open.
        if (rest[0] == '_' && std::isdigit(static_cast<unsigned char>(rest[1]))) {
            ++rest;
            while (std::isdigit(static_cast<unsigned char>(*rest)))
                ++rest;
        }
        if (strcasecmp(rest, ".VIP") == 0)
            return true;
    }
    return false;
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
    // All conflicts first, so that nothing is renamed when the user stops at one of them; then
    // every wave project takes its new name in one placement: the VIP names its wave projects by
    // path, and a kill or a failure at any moment leaves all of them under their old names or
    // all under the new ones, so the VIP finds every one.
    std::vector<ProjektFilePlace> places;
    for (const auto& [wave, path] : renames) {
        ProjektFilePlace place;
        place.project = wave;
        place.path = path;
        places.push_back(place);
    }
    if (!PlaceProjekte(places, IdsRenameConflictVip, true))
        return 0;
    for (const auto& [wave, path] : renames)
        ProjektViews().TitleChanged(wave);
    int32_t number = 1;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        std::snprintf(track->si_TrackName, sizeof track->si_TrackName, "%s%lx.HDP", newStem.c_str(),
                      static_cast<unsigned long>(number++));
        SetTrackRecordName(track, track->si_TrackName);
    }
    return 1;
}

std::string ProjektWavName(const ProjektInfo* project)
{
    std::string name = project->pi_Name;
    const size_t n = name.size();
    if (project->pi_Kind != PK_WAVE || n <= 4 || strcasecmp(name.c_str() + n - 4, ".HDP") != 0)
        return name;
    name.replace(n - 4, 4, ".WAV");
    // A WAV file used where it lies (opened in place) is its one channel's file, which the
    // project reaches by a name of another case when the user's name differs from the project's:
    // it is shown by the name it has on the disk, its extension written as the user wrote it.
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    auto fileName = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    if (project->pi_Mode == 1 && first && first->si_Extension &&
        strcasecmp(fileName(first->si_Extension->sf_Path).c_str(), name.c_str()) == 0) {
        const std::string file = fileName(FileResolveCase(first->si_Extension->sf_Path));
        if (strcasecmp(file.c_str(), name.c_str()) == 0)
            name = file;
    }
    return name;
}
