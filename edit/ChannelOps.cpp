#include "edit/ChannelOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/RecordCopy.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "store/Export.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/SampleFile.h"
#include "store/SampleBlocks.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WavJournal.h"
#include "store/WavTransaction.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/WaveUndo.h"
#include "store/SystemBase.h"
#include "store/PlayList.h"
#include "store/Lookup.h"
#include "edit/ObjectOps.h"
#include <vector>

namespace {

constexpr size_t kSplitStemChars = 20;
// A WAV file of nothing but its form, a 16-byte "fmt " chunk and the head of its "data" chunk.
constexpr int32_t kPlainWavHeaderBytes = 44;
constexpr int IdsNewFileName = 604;   // "Neuer Dateiname"
constexpr int IdsSaveAsTitle = 61293; // "Projekt speichern als..."
constexpr int IdsHdFilter = 61262;

// The undo copies hold the old channel layout: an undo after the change would write them
// into the wrong channels, so the history goes first.
bool DropWaveUndo(ProjektInfo* project)
{
    return FreeUndoHistory(project) != 0;
}

void ShowChannels(ProjektInfo* p, int32_t start, int32_t end)
{
    for (int i = 0; i < 3; ++i) {
        p->pi_VisibleStartChannels[i] = start;
        p->pi_VisibleEndChannels[i] = end;
    }
}

void Redraw(ProjektInfo* p)
{
    MarkActiveDisplaySection(p);
    ProjektViews().ProjektChanged(p);
}

ProjektInfo* CreateThroughProtocol(NewProjektInfo* request)
{
    return ProjektViews().CreateProjektWindow(request);
}

std::string Format2(int id, const char* a, const char* b)
{
    const char* text = FindStringById(id);
    std::string format = text ? text : "";
    // The text comes from a file: only its two "%s" are filled, it is never a format.
    for (const char* arg : {a, b}) {
        const size_t at = format.find("%s");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, arg);
    }
    return format;
}

// Writes silence over [from, to) of a record and rebuilds its overview there.
void Silence(SampleInfo* s, int32_t from, int32_t to)
{
    if (to <= from)
        return;
    VPointer* w = CreateSamplePointer(s, from, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    for (int32_t i = from; w && i < to; ++i)
        PutNextSample(w, 0.0f);
    FreeVPointer(w, VP_HERE);
    if (s->si_SubSample)
        BuildWholeSubSample(s, 0);
}

bool Lengthen(ProjektInfo* p, int32_t length)
{
    const int32_t old = p->pi_Length;
    if (length <= old)
        return true;
    WavTransaction step(p, old);
    if (!step.Ok())
        return false;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        const int32_t values = length * RecordChannels(s);
        const int32_t before = s->si_Length;
        if (!SetSampleSize(s, values))
            return step.Finish(0) != 0;
        Silence(s, before, values);
    }
    p->pi_Length = length;
    return step.Finish(1) != 0;
}

// A new channel record of the model's format for a project, named as channel `index` of `count`:
// a hard-disk project's channel and overview files are made whole under temporary names beside
// those names (a RAM project's record has none). With `startFrom` (the model's own channel file)
// the new channel file begins as a copy of it, so that the chunks beside its samples (markers,
// texts of other programs) stay; `fill` then writes over every sample. `fill` writes the
// samples; the overview's second level is built after it. A write the disk refuses is counted
// here, not told: the caller tells it once, naming the project file, never a temporary name.
struct NewChannel {
    SampleInfo* made = nullptr;
    std::string temps[2];
    bool whole = false;

    // The temporary files go (those a placement has not taken).
    void Abandon()
    {
        for (const std::string& temp : temps)
            if (!temp.empty())
                AbandonReplacement(temp.c_str());
    }
};

// Whether a channel's WAV file holds chunks beside its format and samples.
bool HoldsOtherChunks(const SampleInfo* channel)
{
    const SampleFile* file = channel->si_Extension;
    if (!file || !(channel->si_Flags & MEM_WAVEHEADER))
        return false;
    return file->sf_TailBytes > 0 || file->sf_DataOffset > kPlainWavHeaderBytes;
}

NewChannel MakeNewChannel(ProjektInfo* project, SampleInfo* model, int32_t index, int32_t count,
                          const std::function<bool(SampleInfo*)>& fill, const char* startFrom = nullptr)
{
    NewChannel c;
    const bool hd = project->pi_StorageFlags & MEM_HD;
    char path[kMaxPathChars];
    char overview[kMaxPathChars];
    MakeSampleFileName(project->pi_Directory, project->pi_Name, index, path, model->si_Flags, count, nullptr);
    MakeSubSampleFileName(project->pi_Directory, project->pi_Name, index, overview);
    FileErrorHold hold;
    QuietFileWriteErrors quiet;
    const int64_t failuresBefore = FileChangeFailureCount();
    if (hd) {
        c.temps[0] = BeginReplacementName(path);
        c.temps[1] = BeginReplacementName(overview);
    }
    const bool named = !hd || (!c.temps[0].empty() && !c.temps[1].empty());
    // The model's file is copied as it stands on the disk once its pages are written back.
    const bool copied = hd && startFrom && named && WriteAllPagesForSI(model) && CopyFileWhole(startFrom, c.temps[0].c_str());
    if (named && (!startFrom || !hd || copied))
        c.made = CreateSampleWithSubSamplesAt(model, hd ? c.temps[0].c_str() : path, hd ? c.temps[1].c_str() : overview,
                                              copied ? 1 : 0);
    if (c.made) {
        // A copy the program made for the step, not a file the user had.
        if (copied && c.made->si_Extension)
            c.made->si_Extension->sf_Found = 0;
        c.whole = fill(c.made);
        if (c.whole && c.made->si_SubSample)
            BuildWholeSubSample(c.made, 0);
        c.whole = c.whole && !hold.Failed() && FileChangeFailureCount() == failuresBefore;
        // The fill left every overview value current (a copy of the model's, or written along with
        // the samples): the overview file gets its seal when the channel closes, and the next open
        // takes it as it is.
        SampleInfo* level1 = c.made->si_SubSample;
        if (c.whole && level1 && level1->si_Extension)
            level1->si_Extension->sf_OverviewComplete = 1;
    }
    return c;
}

} // namespace

void MakeSplitName(const char* name, char* out, int second)
{
    const char* dot = std::strrchr(name, '.');
    const size_t stem = std::min(dot ? size_t(dot - name) : std::strlen(name), kSplitStemChars);
    std::snprintf(out, kMaxPathChars, "%.*s%c%s", int(stem), name, second ? '2' : '1', dot ? dot : "");
}

namespace {

// The split itself: the second channel moves into a new project named secondName, the project
// takes firstName. The new project, or null (a new project that could not take the channel is
// closed again and the project keeps both channels).
ProjektInfo* SplitInto(ProjektInfo* project, const char* firstName, const char* secondName, int showWindow)
{
    ShowChannels(project, 0, 1);
    NewProjektInfo r{};
    r.np_Bits = 16;
    r.np_Flags = project->pi_StorageFlags;
    r.np_Name = secondName;
    r.np_Directory = project->pi_Directory;
    r.np_Kind = PK_WAVE;
    r.np_ShowWindow = showWindow;
    r.np_SavedByCreator = 1; // its project file is written when the halves take their names
    r.np_SampleRate = project->pi_SampleRate;
    r.np_Tempo = project->pi_Tempo;
    r.np_PPQ = project->pi_PPQ;
    ProjektInfo* other = CreateThroughProtocol(&r);
    if (!other) {
        ShowChannels(project, 0, 2);
        MsgBoxId(IdsCannotOpenProject, MB_OK);
        return nullptr;
    }
    other->pi_Displays = project->pi_Displays;
    other->pi_GridShown = project->pi_GridShown;
    other->pi_ObjectView = project->pi_ObjectView;

    SampleInfo* moved = GetProjektSample(project, 1);
    RemoveNode(ToNode(moved));
    --project->pi_Mode;
    AddTail(&other->pi_Samples, ToNode(moved));
    ++other->pi_Mode;
    SetChannelLabel(moved, 0);
    // The new project was asked for at 16 bits like every new project; its one channel may be
    // 8-bit or float, and the project's width must say what the channel holds.
    other->pi_BytesPerSample = moved->si_BytesPerSample;
    ShowChannels(other, 0, 1);
    other->pi_Length = project->pi_Length;
    CopyRangeEntries(project, other, 0, project->pi_Length);
    CopyCursorEntries(project, other, 0, project->pi_Length + 1);
    other->pi_RangeInfo = project->pi_RangeInfo;
    other->pi_SampleRate = project->pi_SampleRate;
    other->pi_ActiveDisplay = project->pi_ActiveDisplay;

    // Both halves take their names as one placement: the first channel's files and the
    // project's file those of firstName, the second channel's those of secondName, the files of
    // the old name go. A kill at any moment leaves the two-channel project as it was or the two
    // halves, never one half beside what is left of the whole.
    std::vector<ProjektFilePlace> places(2);
    char firstPath[kMaxPathChars];
    char secondPath[kMaxPathChars];
    GetProjektPath(other, secondPath);
    places[0].project = project;
    places[1].project = other;
    places[1].path = secondPath;
    places[1].fresh = true;
    const bool named = MakeFullPathTo(project->pi_Directory, firstName, firstPath);
    places[0].path = firstPath;
    if (!named || !PlaceProjekte(places, IdsRenameConflict, true)) {
        // The channel goes back under its old name; the new project closes again.
        RemoveNode(ToNode(moved));
        --other->pi_Mode;
        AddTail(&project->pi_Samples, ToNode(moved));
        ++project->pi_Mode;
        SetChannelLabel(moved, 1);
        other->pi_Changes = 0;
        CloseProjekt(other);
        ShowChannels(project, 0, 2);
        return nullptr;
    }
    // A hard-disk half stands on the disk as it is shown (the placement wrote both project
    // files); a RAM half is still to be saved.
    if (!(other->pi_StorageFlags & MEM_HD)) {
        project->pi_Saved = 0;
        ++project->pi_Changes;
        other->pi_Saved = 0;
        other->pi_Changes = project->pi_Changes;
    }
    Redraw(other);
    Redraw(project);
    return other;
}

// The first file the split would put where a file already lies: the second channel's files
// under secondName, the project's own under firstName. False when every target is free.
bool SplitTargetTaken(ProjektInfo* p, const char* firstName, const char* secondName, std::string* from,
                      std::string* to)
{
    struct Target {
        SampleInfo* record;
        const char* name;
        bool overview;
    };
    SampleInfo* first = GetProjektSample(p, 0);
    SampleInfo* second = GetProjektSample(p, 1);
    const Target targets[] = {{second, secondName, false}, {second, secondName, true},
                              {first, firstName, false}, {first, firstName, true}};
    for (const Target& t : targets) {
        SampleInfo* record = t.overview ? t.record->si_SubSample : t.record;
        if (!record || !record->si_Extension)
            continue;
        char path[kMaxPathChars];
        if (t.overview)
            MakeSubSampleFileName(p->pi_Directory, t.name, 0, path);
        else
            MakeSampleFileName(p->pi_Directory, t.name, 0, path, record->si_Flags, 1, nullptr);
        if (FileExists(path)) {
            *from = record->si_Extension->sf_Path;
            *to = path;
            return true;
        }
    }
    char own[kMaxPathChars];
    char path[kMaxPathChars];
    GetProjektPath(p, own);
    if (MakeFullPathTo(p->pi_Directory, firstName, path) && FileExists(path)) {
        *from = own;
        *to = path;
        return true;
    }
    return false;
}

} // namespace

ProjektInfo* SplitLRWave(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_WAVE)
        return nullptr;
    if (IsProjektSampleUsed(project)) {
        MsgBoxId(IdsUsedByVipLayout, MB_OK);
        return nullptr;
    }
    if (project->pi_Mode != 2) {
        MsgBoxId(IdsWrongTrackCount, MB_OK);
        return nullptr;
    }
    if (!DropWaveUndo(project))
        return nullptr;
    char firstName[kMaxPathChars];
    char secondName[kMaxPathChars];
    MakeSplitName(project->pi_Name, firstName, 0);
    MakeSplitName(project->pi_Name, secondName, 1);
    return SplitInto(project, firstName, secondName, 1);
}

ProjektInfo* SplitLRWaveForVip(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_WAVE || project->pi_Mode != 2 || !DropWaveUndo(project))
        return nullptr;
    char base[kMaxPathChars];
    CopyText(base, sizeof base, project->pi_Name);
    char firstName[kMaxPathChars];
    char secondName[kMaxPathChars];
    MakeSplitName(base, firstName, 0);
    MakeSplitName(base, secondName, 1);
    std::string from;
    std::string to;
    if (SplitTargetTaken(project, firstName, secondName, &from, &to)) {
        const std::string text = Format2(IdsRenameConflict, from.c_str(), to.c_str());
        if (AskUserText(text.c_str(), IdsNewFileName, IdsAbbruch2) != 1)
            return nullptr;
        char folder[kMaxPathChars];
        CopyText(folder, sizeof folder, project->pi_Directory);
        if (!ProjektNameDialog(IdsSaveAsTitle, folder, base, IdsHdFilter, ".HDP"))
            return nullptr;
        MakeSplitName(base, firstName, 0);
        MakeSplitName(base, secondName, 1);
        if (SplitTargetTaken(project, firstName, secondName, &from, &to))
            return nullptr;
    }
    return SplitInto(project, firstName, secondName, 0);
}

void RepointVipObjects(ProjektInfo* from, ProjektInfo* to)
{
    SampleInfo* channel = to ? GetProjektSample(to, 0) : nullptr;
    if (!from || !channel || channel->si_Users <= 0)
        return;
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        bool had = false;
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                if (o->pl_Sample == channel) {
                    o->pl_Projekt = to;
                    ++vip->pi_Changes;
                    had = true;
                }
        // Snapshots name the old project with the moved channel: none of them can come back.
        if (had)
            DeleteAllUndoProjekte(vip);
    }
}

int SplitLRWaveInVip(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 0;
    std::vector<ProjektInfo*> sources;
    for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (wave->pi_Mode == 2 && IsProjektUsedBySelectedObject(vip, wave))
            sources.push_back(wave);
    for (ProjektInfo* wave : sources) {
        ProjektInfo* made = SplitLRWaveForVip(wave);
        if (!made)
            return 0;
        RepointVipObjects(wave, made);
    }
    UngroupSelectedObjects(vip);
    UngroupSelectedObjects(vip);
    DeselectObjectsInRange(vip, 0, vip->pi_Length);
    ProjektViews().ObjectsChanged(vip);
    ProjektViews().ProjektChanged(vip);
    return 1;
}

int JoinProjekte(ProjektInfo* project, ProjektInfo* other)
{
    if (!project || !other)
        return 0;
    const std::string question = Format2(IdsJoinQuestion, ProjektWavName(project).c_str(), ProjektWavName(other).c_str());
    if (AskUserText(question.c_str(), IdsVerbinden, IdsAbbruch2) != 1)
        return 0;
    auto refuse = [](int id) {
        MsgBoxId(id, MB_OK);
        return 0;
    };
    if (project == other)
        return refuse(IdsJoinSelf);
    if (project->pi_Kind != other->pi_Kind || project->pi_Kind != PK_WAVE)
        return refuse(IdsJoinWaveWithVip);
    if (project->pi_Mode != 1 || other->pi_Mode != 1)
        return refuse(IdsWrongTrackCount);
    if (IsProjektSampleUsed(project) || IsProjektSampleUsed(other))
        return refuse(IdsUsedByVipLayout);
    if ((project->pi_StorageFlags & MEM_HD) != (other->pi_StorageFlags & MEM_HD))
        return refuse(IdsJoinRamWithHd);
    SampleInfo* first = GetProjektSample(project, 0);
    SampleInfo* second = GetProjektSample(other, 0);
    if ((first->si_Flags | second->si_Flags) & MEM_STEREO)
        return refuse(IdsJoinStereo);
    if (first->si_Bits != second->si_Bits)
        return refuse(IdsJoinBits);
    if (!DropWaveUndo(project) || !DropWaveUndo(other))
        return 0;

    // The shorter one is lengthened with silence first, a step of its own on its files: a kill
    // leaves it as it was or lengthened, whole either way.
    const int32_t length = std::max(project->pi_Length, other->pi_Length);
    if (!Lengthen(project, length) || !Lengthen(other, length))
        return 0;
    // A journal the lengthening could not remove would put the old length back at the next
    // open: the files stay as they are, under their names, until then.
    for (ProjektInfo* p : {project, other})
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            if (s->si_Extension && WavJournalStands(s->si_Extension->sf_Path)) {
                char path[kMaxPathChars];
                GetProjektPath(p, path);
                ShowFileMessage(IdsFileNotWritten, path);
                return 0;
            }
    RemoveNode(ToNode(second));
    --other->pi_Mode;
    AddTail(&project->pi_Samples, ToNode(second));
    ++project->pi_Mode;
    SetChannelLabel(second, 1);
    ShowChannels(project, 0, 2);
    // The second channel's files take the names of the project's second channel (the first
    // channel of a WAV-header project is named by the count too, ".WAV" -> ".WA0"), the project
    // file names both, and the other project's file goes: one placement, so a kill at any
    // moment leaves the two mono projects or the one of two channels.
    const bool hd = other->pi_StorageFlags & MEM_HD;
    char projectPath[kMaxPathChars];
    char otherPath[kMaxPathChars];
    GetProjektPath(project, projectPath);
    GetProjektPath(other, otherPath);
    ProjektFilePlace place;
    place.project = project;
    place.path = projectPath;
    place.targetFiles = false;
    if (hd)
        place.before.push_back(otherPath);
    if (!PlaceProjekte({place}, IdsRenameConflict, false)) {
        RemoveNode(ToNode(second));
        --project->pi_Mode;
        AddTail(&other->pi_Samples, ToNode(second));
        ++other->pi_Mode;
        SetChannelLabel(second, 0);
        ShowChannels(project, 0, 1);
        Redraw(project);
        return 0;
    }
    ResetViewRanges(project);
    // A hard-disk project is its files now; a RAM project's join is kept by its next save.
    if (!hd)
        project->pi_Changes += other->pi_Changes + 1;
    // Nothing of it is left to keep: no save question when it closes, and no project file
    // written anew on the way out (the placement removed it; its channel is the project's now).
    other->pi_Changes = 0;
    other->pi_Saved = 1;
    other->pi_TempFlags |= TMP_DISCARDED;
    CloseProjekt(other);
    Redraw(project);
    return 1;
}

int LRWaveToMono(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_WAVE)
        return 0;
    if (IsProjektSampleUsed(project)) {
        MsgBoxId(IdsUsedByVipLayout, MB_OK);
        return 0;
    }
    if (!DropWaveUndo(project))
        return 0;
    SampleInfo* first = GetProjektSample(project, 0);
    SampleInfo* second = GetProjektSample(project, 1);
    if (project->pi_Mode != 2 || !first || !second || (first->si_Flags & MEM_STEREO)) {
        Redraw(project);
        return 1;
    }
    // The mix goes into a channel record of its own, named as the one channel of a mono
    // project; a first channel's WAV with chunks of its own (markers, texts) lends them to it,
    // as a copy the mix is written into. A hard-disk project's files are made whole under temporary names beside those
    // names; then the record takes the place of the two, and the placement puts its files in
    // place, writes the project file naming one channel and removes the files of the two: a kill
    // at any moment leaves the two channels as they were or the one mixed, nothing between.
    const bool hd = project->pi_StorageFlags & MEM_HD;
    char projectPath[kMaxPathChars];
    GetProjektPath(project, projectPath);
    NewChannel mix = MakeNewChannel(project, first, 0, 1, [&](SampleInfo* made) {
        const int32_t both = std::min(first->si_Length, second->si_Length);
        VPointer* a = CreateSamplePointer(first, 0, VP_READ, VP_HERE, 0);
        VPointer* b = CreateSamplePointer(second, 0, VP_READ, VP_HERE, 0);
        VPointer* w = CreateSamplePointer(made, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        const bool ok = a && b && w;
        // Where the second channel is shorter the first one's samples stay as they are.
        for (int32_t i = 0; ok && i < made->si_Length; ++i) {
            const float left = GetNextSample(a);
            PutNextSample(w, i < both ? (left + GetNextSample(b)) * 0.5f : left);
        }
        FreeVPointer(w, VP_HERE);
        FreeVPointer(b, VP_HERE);
        FreeVPointer(a, VP_HERE);
        return ok;
    }, HoldsOtherChunks(first) ? first->si_Extension->sf_Path : nullptr);
    SampleInfo* made = mix.made;
    if (!mix.whole) {
        if (made)
            DeleteOneSample(project, made);
        mix.Abandon();
        if (hd)
            ShowFileMessage(IdsFileNotWritten, projectPath);
        Redraw(project);
        return 0;
    }
    SetChannelLabel(made, 0);
    for (int i = 0; i < 3; ++i)
        made->si_DisplayViews[i] = first->si_DisplayViews[i];
    std::vector<std::string> removals;
    for (SampleInfo* s : {first, second})
        for (SampleInfo* level : {s, s->si_SubSample})
            if (level && level->si_Extension)
                removals.push_back(level->si_Extension->sf_Path);
    RemoveNode(ToNode(second));
    RemoveNode(ToNode(first));
    AddTail(&project->pi_Samples, ToNode(made));
    project->pi_Mode = 1;
    ShowChannels(project, 0, 1);
    if (hd) {
        // PlaceProjektFiles tells a failure itself. Nothing placed: the mix's files under their
        // temporary names are gone and the two channels are the project's again. Once placed,
        // the files on the disk are the one channel's, and so is the project.
        if (!PlaceProjektFiles(project, removals) && made->si_Extension && mix.temps[0] == made->si_Extension->sf_Path) {
            RemoveNode(ToNode(made));
            AddTail(&project->pi_Samples, ToNode(first));
            AddTail(&project->pi_Samples, ToNode(second));
            project->pi_Mode = 2;
            ShowChannels(project, 0, 2);
            DeleteOneSample(project, made);
            Redraw(project);
            return 0;
        }
    } else {
        ++project->pi_Changes;
    }
    // The old records still hold the files of the two channels open, which the placement
    // removed: nothing they write reaches a name on the disk.
    DeleteOneSample(project, second);
    DeleteOneSample(project, first);
    Redraw(project);
    return 1;
}

int MonoToLRWave(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_WAVE)
        return 0;
    if (IsProjektSampleUsed(project)) {
        MsgBoxId(IdsUsedByVipLayout, MB_OK);
        return 0;
    }
    if (!DropWaveUndo(project))
        return 0;
    SampleInfo* first = GetProjektSample(project, 0);
    if (project->pi_Mode != 1 || !first || (first->si_Flags & MEM_STEREO))
        return 0;
    // The second channel's files are named as those of the second of two channels. A hard-disk
    // project's are made whole under temporary names beside them; then they take their names,
    // the first channel's WAV those of the first of two (".WAV" -> ".WA0") and the project file
    // names both, as one placement: a kill at any moment leaves the mono project or the one of
    // two channels, nothing of the other beside it.
    const bool hd = project->pi_StorageFlags & MEM_HD;
    char projectPath[kMaxPathChars];
    GetProjektPath(project, projectPath);
    NewChannel copy = MakeNewChannel(project, first, 1, 2, [&](SampleInfo* made) {
        AddTail(&project->pi_Samples, ToNode(made));
        ++project->pi_Mode;
        return CopyChannel(project, first, made) != 0;
    });
    SampleInfo* made = copy.made;
    auto undo = [&] {
        if (made) {
            RemoveNode(ToNode(made));
            --project->pi_Mode;
            DeleteOneSample(project, made);
        }
        copy.Abandon();
        ShowChannels(project, 0, 1);
        Redraw(project);
    };
    if (!copy.whole) {
        undo();
        if (hd)
            ShowFileMessage(IdsFileNotWritten, projectPath);
        return 0;
    }
    SetChannelLabel(made, 1);
    for (int i = 0; i < 3; ++i)
        made->si_DisplayViews[i] = first->si_DisplayViews[i];
    ShowChannels(project, 0, 2);
    if (hd) {
        // PlaceProjektFiles tells a failure itself. Nothing placed: the new files under their
        // temporary names are gone, the channel still names one of them. Once placed, the
        // files on the disk are the two channels', and so is the project.
        if (!PlaceProjektFiles(project, {}) && made->si_Extension && copy.temps[0] == made->si_Extension->sf_Path) {
            undo();
            return 0;
        }
    } else {
        ++project->pi_Changes;
    }
    Redraw(project);
    return 1;
}
