// The original-files preparation and the range bounce of the CD menu.
#include "cd/burn/CdModes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cd/toc/TocWriters.h"
#include "edit/Curves.h"
#include "edit/ObjectPlacement.h"
#include "edit/SaveAs.h"
#include "edit/VipRangeEdits.h"
#include "engine/mix/Bounce.h"
#include "engine/mix/Render.h"
#include "platform/Files.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/ObjectOverlaps.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/RiffWalk.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/WavJournal.h"
#include "store/WavTransaction.h"

namespace {

constexpr int IdsNotDirect = 323;
constexpr int IdsWideObjects = 291;
constexpr int IdsContinue = 61247;
constexpr int IdsAbort = 61368;
constexpr int32_t kNeutralObjectVolume = 65535;
constexpr int32_t kNeutralTrackVolume = 32767;
// Settings "Flags" bits the range bounce clears: the bounce's peak measurement and the two
// switches of the bounce dialog that do not apply to a bounce onto a track.
constexpr uint32_t kBounceFlagsOff = 0x1000 | 0x20 | 0x10;
constexpr uint32_t kBounceObjectColour = 255;
constexpr uint32_t kBounceObjectValue = 0x800080;

std::vector<SampleInfo*> Tracks(ProjektInfo* vip)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        out.push_back(t);
    return out;
}

std::vector<PlayListEntry*> Objects(SampleInfo* track)
{
    std::vector<PlayListEntry*> out;
    if (track)
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            out.push_back(o);
    return out;
}

// Where an object stops sounding on its own: its effective end, less the crossfade the next
// object makes into it (that part is rendered with the next object's start).
int32_t SoundingEnd(PlayListEntry* o)
{
    PlayListEntry* next = ListNext(o);
    int32_t overlap = 0;
    if (next && (next->pl_ObjFlags & OBJ_XFADEIN) && next->pl_Pos < o->pl_EffEnd)
        overlap = o->pl_EffEnd - next->pl_Pos;
    return o->pl_EffEnd - overlap;
}

bool TrackChangesSound(SampleInfo* track)
{
    return (IsCurveActive(track, track->si_TrackFlags, 0) && track->si_VolumeCurveCount > 0) ||
           (IsCurveActive(track, track->si_TrackFlags, 1) && track->si_PanCurveCount > 0) ||
           track->si_Volume != kNeutralTrackVolume || track->si_Pan != 0;
}

// A looped object repeats a stretch of its file, so what it plays is no stretch of that file
// once the loop comes round: it gets a file of its own that holds its sound as the VIP plays it.
bool Unrolls(PlayListEntry* o)
{
    const int32_t length = SoundingEnd(o) - o->pl_Pos;
    return (o->pl_ObjFlags & OBJ_LOOP) && o->pl_LoopEnd > o->pl_LoopStart && length > 0 &&
           int64_t{o->pl_SrcStart} + length > o->pl_LoopEnd;
}

// A silent 16-bit stereo WAV file of `frames` frames, written whole before it appears.
bool WriteSilentWav(const char* path, int32_t frames, int32_t rate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * 4;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLe32(header + 4, 36 + dataBytes);
    PutLe32(header + 16, 16);
    PutLe16(header + 20, 1);
    PutLe16(header + 22, 2);
    PutLe32(header + 24, static_cast<uint32_t>(rate));
    PutLe32(header + 28, static_cast<uint32_t>(rate) * 4);
    PutLe16(header + 32, 4);
    PutLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, dataBytes);
    SafeSave save{};
    MMFile* file = BeginSafeSave(&save, path, 1);
    if (!file)
        return false;
    bool ok = WriteFileChecked(file, header, 44, path, 1) == 44;
    const std::vector<uint8_t> zeros(64 * 1024, 0);
    for (uint32_t left = dataBytes; ok && left > 0;) {
        const int32_t n = static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(zeros.size())));
        ok = WriteFileChecked(file, zeros.data(), n, path, 1) == n;
        left -= static_cast<uint32_t>(n);
    }
    if (!ok) {
        AbortSafeSave(&save);
        return false;
    }
    return CommitSafeSave(&save, 1) == 1;
}

// The files of the looped objects, beside the VIP. They go again unless the objects were
// pointed at them (Keep).
class OwnFiles {
public:
    OwnFiles() = default;
    OwnFiles(const OwnFiles&) = delete;
    OwnFiles& operator=(const OwnFiles&) = delete;
    ~OwnFiles()
    {
        if (m_kept)
            return;
        for (Entry& e : m_files) {
            ProjektViews().CloseProjekt(e.project);
            FileDelete(e.path.c_str());
        }
    }

    bool Make(ProjektInfo* vip, PlayListEntry* o)
    {
        char stem[kMaxPathChars] = "";
        std::snprintf(stem, sizeof stem, "%s", o->pl_Projekt->pi_Name);
        if (char* dot = std::strrchr(stem, '.'))
            *dot = '\0';
        char path[kMaxPathChars] = "";
        bool free = false;
        for (int n = 1; n < 10000 && !free; ++n) {
            char name[kMaxPathChars];
            std::snprintf(name, sizeof name, "%.200s_Loop%d.WAV", stem, n);
            if (!MakeFullPathTo(vip->pi_Directory, name, path))
                return false;
            free = !FileExists(path);
        }
        if (!free || !WriteSilentWav(path, SoundingEnd(o) - o->pl_Pos, vip->pi_SampleRate))
            return false;
        ProjektInfo* p = OpenWaveProjekt(path, 0, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p) {
            FileDelete(path);
            return false;
        }
        m_files.push_back({o, p, path});
        return true;
    }

    ProjektInfo* Of(const PlayListEntry* o) const
    {
        for (const Entry& e : m_files)
            if (e.object == o)
                return e.project;
        return nullptr;
    }

    // Each looped object plays its own file from its start, without the loop.
    void Keep()
    {
        m_kept = true;
        for (Entry& e : m_files) {
            PlayListEntry* o = e.object;
            UnLockSample(o->pl_Sample);
            o->pl_Sample = LockSample(GetProjektSample(e.project, 0));
            o->pl_Projekt = e.project;
            o->pl_SrcStart = 0;
            o->pl_ObjFlags &= ~OBJ_LOOP;
            // The object plays the new project now: closing its window keeps it open (the
            // shell only minimises a window whose samples a VIP uses).
            if (e.project->pi_Window)
                ProjektViews().CloseProjekt(e.project);
        }
    }

private:
    struct Entry {
        PlayListEntry* object;
        ProjektInfo* project;
        std::string path;
    };
    std::vector<Entry> m_files;
    bool m_kept = false;
};

// One stretch [from, to) of the VIP, rendered into the source record of an object at frame at.
struct RenderStretch {
    int32_t from;
    int32_t to;
    ProjektInfo* target;
    SampleInfo* record;
    int32_t at;
    int32_t scratch = 0;  // where the rendered frames wait in the scratch record
};

using UsageMarks = std::vector<std::pair<int32_t, int32_t>>;

// `at` is where the stretch goes in the object's own file; a looped object's file holds the
// object from its position on.
void Add(std::vector<RenderStretch>& plan, const OwnFiles& own, PlayListEntry* o, int32_t from, int32_t to,
         int32_t at, UsageMarks* marks)
{
    if (from >= to || !o->pl_Projekt)
        return;
    if (ProjektInfo* p = own.Of(o))
        plan.push_back({from, to, p, GetProjektSample(p, 0), from - o->pl_Pos});
    else
        plan.push_back({from, to, o->pl_Projekt, o->pl_Sample, at});
    if (marks)
        marks->emplace_back(from, to);
}

void PlanObjects(std::vector<RenderStretch>& plan, const OwnFiles& own, SampleInfo* track, UsageMarks* marks)
{
    ComputeObjectOverlaps(nullptr, track);
    const bool trackChanges = TrackChangesSound(track);
    for (PlayListEntry* o : Objects(track)) {
        if (o->pl_Volume != kNeutralObjectVolume || trackChanges || own.Of(o)) {
            Add(plan, own, o, o->pl_Pos, SoundingEnd(o), o->pl_SrcStart, marks);
            continue;
        }
        if (o->pl_FadeIn > 0)
            Add(plan, own, o, o->pl_Pos, std::min(o->pl_PosEnd, o->pl_Pos + o->pl_FadeIn), o->pl_SrcStart, marks);
        if (o->pl_FadeOut > 0) {
            const int32_t from = std::max(o->pl_Pos, o->pl_PosEnd - o->pl_FadeOut);
            Add(plan, own, o, from, o->pl_PosEnd, o->pl_SrcEnd - (o->pl_PosEnd - from), marks);
        }
    }
    if (marks)
        std::sort(marks->begin(), marks->end());
}

// The stretches between the usage marks, from 0 to the project's length.
UsageMarks Gaps(const UsageMarks& marks, int32_t length)
{
    UsageMarks gaps;
    int32_t at = 0;
    for (const auto& [a, b] : marks) {
        gaps.emplace_back(at, a);
        at = std::max(at, b);
    }
    gaps.emplace_back(at, length);
    return gaps;
}

void PlanGap(std::vector<RenderStretch>& plan, const OwnFiles& own, SampleInfo* track, int32_t a, int32_t b)
{
    if (a >= b)
        return;
    ComputeObjectOverlaps(nullptr, track);
    for (PlayListEntry* o : Objects(track)) {
        const int32_t end = SoundingEnd(o);
        if (o->pl_Pos >= b || end <= a)
            continue;
        Add(plan, own, o, std::max(o->pl_Pos, a), std::min(b, end),
            o->pl_SrcStart + (o->pl_Pos < a ? a - o->pl_Pos : 0), nullptr);
    }
}

void ResetObjects(SampleInfo* track)
{
    if (!track)
        return;
    ComputeObjectOverlaps(nullptr, track);
    std::vector<int32_t> ends;
    for (PlayListEntry* o : Objects(track))
        ends.push_back(SoundingEnd(o));
    size_t i = 0;
    for (PlayListEntry* o : Objects(track)) {
        o->pl_Volume = kNeutralObjectVolume;
        o->pl_FadeIn = 0;
        o->pl_FadeOut = 0;
        o->pl_PosEnd = ends[i++];
        o->pl_SrcEnd = o->pl_SrcStart + (o->pl_PosEnd - o->pl_Pos);
    }
    ComputeObjectOverlaps(nullptr, track);
}

void ClampObjects(SampleInfo* track, int32_t a, int32_t b)
{
    if (a >= b)
        return;
    ComputeObjectOverlaps(nullptr, track);
    for (PlayListEntry* o : Objects(track)) {
        if (o->pl_Pos >= b || o->pl_PosEnd <= a)
            continue;
        if (o->pl_Pos < a) {
            o->pl_SrcStart += a - o->pl_Pos;
            o->pl_Pos = a;
        }
        if (o->pl_PosEnd > b) {
            o->pl_SrcEnd -= o->pl_PosEnd - b;
            o->pl_PosEnd = b;
        }
    }
    ComputeObjectOverlaps(nullptr, track);
}

void NeutraliseTrack(SampleInfo* track)
{
    if (!track)
        return;
    FreeCurvePointList(&track->si_VolumeCurve, &track->si_VolumeCurveCount);
    FreeCurvePointList(&track->si_PanCurve, &track->si_PanCurveCount);
    track->si_Volume = kNeutralTrackVolume;
    track->si_Pan = 0;
}

bool TracksOverlap(SampleInfo* t1, SampleInfo* t2)
{
    for (PlayListEntry* x : Objects(t1))
        for (PlayListEntry* y : Objects(t2))
            if (std::max(x->pl_Pos, y->pl_Pos) < std::min(x->pl_PosEnd, y->pl_PosEnd))
                return true;
    return false;
}

// The scratch project the rendered stretches wait in (and, behind them, what they replace).
class ScratchProjekt {
public:
    ScratchProjekt(const ProjektInfo* vip, int32_t frames)
    {
        const std::string folder = GetInternalProjektFolder();
        if (folder.empty() || frames <= 0)
            return;
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = 16;
        r.np_Flags = MEM_HD | MEM_STEREO;
        r.np_Count = 1;
        r.np_Name = "CdOriginalFiles.hdp";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = vip->pi_SampleRate;
        m_project = CreateProjekt(&r);
        if (m_project)
            m_project->pi_TempFlags |= TMP_TEMPORARY;
    }
    ~ScratchProjekt()
    {
        if (m_project)
            DeleteProjekt(m_project);
    }
    ScratchProjekt(const ScratchProjekt&) = delete;
    ScratchProjekt& operator=(const ScratchProjekt&) = delete;
    ProjektInfo* Projekt() const { return m_project; }
    SampleInfo* Record() const { return m_project ? GetProjektSample(m_project, 0) : nullptr; }

private:
    ProjektInfo* m_project = nullptr;
};

// Renders every stretch into the scratch record; false at the first failure.
bool RenderAll(ProjektInfo* vip, std::vector<RenderStretch>& plan, ProjektInfo* scratch)
{
    const RangeInfo saved = vip->pi_RangeInfo;
    int32_t offset = 0;
    bool ok = true;
    for (RenderStretch& s : plan) {
        s.scratch = offset;
        vip->pi_RangeInfo.ri_Left = s.from;
        vip->pi_RangeInfo.ri_Right = s.to;
        if (!RenderRangeToProject(vip, scratch, offset)) {
            ok = false;
            break;
        }
        offset += s.to - s.from;
    }
    vip->pi_RangeInfo = saved;
    return ok;
}

int32_t Values(int32_t frames)
{
    return frames * 2;
}

// Writes the rendered stretches into their files, one journaled step per file. The bytes each
// stretch replaces are kept behind the rendered ones (from `backup` on); a file that cannot be
// written gets them back, and so does every file written before it. Its write errors, one per
// page, are held back: once everything is back, one box names the file.
bool ReplaceAll(std::vector<RenderStretch>& plan, SampleInfo* scratch, int32_t backup)
{
    FileErrorHold hold;
    std::vector<ProjektInfo*> targets;
    for (const RenderStretch& s : plan)
        if (std::find(targets.begin(), targets.end(), s.target) == targets.end())
            targets.push_back(s.target);
    auto firstFrame = [&](ProjektInfo* p) {
        int32_t first = INT32_MAX;
        for (const RenderStretch& s : plan)
            if (s.target == p)
                first = std::min(first, s.at);
        return first;
    };
    auto putBack = [&](ProjektInfo* p) {
        WavTransaction step(p, firstFrame(p), WJ_EDIT, WavTransaction::Keeps::FilesOnly);
        for (const RenderStretch& s : plan)
            if (s.target == p)
                CopySampleRange(scratch, s.record, Values(backup + s.scratch), Values(s.at), Values(s.to - s.from), 0);
        step.Commit();
        WriteAllPagesForProjekt(p);
    };
    for (size_t k = 0; k < targets.size(); ++k) {
        ProjektInfo* p = targets[k];
        WavTransaction step(p, firstFrame(p), WJ_EDIT, WavTransaction::Keeps::FilesOnly);
        bool ok = step.Ok();
        for (const RenderStretch& s : plan) {
            if (!ok || s.target != p)
                continue;
            const int32_t n = Values(s.to - s.from);
            ok = CopySampleRange(s.record, scratch, Values(s.at), Values(backup + s.scratch), n, 0) == 1 &&
                 CopySampleRange(scratch, s.record, Values(s.scratch), Values(s.at), n, 0) == 1;
        }
        // An error the store only reported (a page that read as silence) fails the file too.
        const bool committed = ok && step.Commit();
        ok = committed && WriteAllPagesForProjekt(p) == 1 && !hold.Failed();
        if (!ok) {
            // A file whose step did not stand goes back from its journal; the ones that stood
            // get the bytes kept behind the rendered ones.
            if (!committed)
                step.RollBack();
            for (size_t j = 0; j < (committed ? k + 1 : k); ++j)
                putBack(targets[j]);
            hold.Show();
            return false;
        }
    }
    for (ProjektInfo* p : targets) {
        ProjektViews().SamplesChanged(p, nullptr, 0, p->pi_Length);
    }
    return true;
}

} // namespace

int PrepareOriginalFilesCD(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 0;
    std::vector<SampleInfo*> tracks = Tracks(vip);
    bool direct = !tracks.empty() && tracks[0]->si_Channels == 2 && vip->pi_Mode != 1;
    bool wide = false;
    for (SampleInfo* t : tracks)
        for (PlayListEntry* o : Objects(t)) {
            const SampleInfo* src = o->pl_Sample;
            // The rendered stretches go into the object's own file: a file the user protected
            // or that could not be opened for writing cannot take them (a looped object's
            // file is only read: its sound goes into a new file).
            const bool loops = (o->pl_ObjFlags & OBJ_LOOP) != 0;
            if (!src || !o->pl_Projekt || (src->si_Flags & MEM_RAM) || src->si_Channels != 2 ||
                (!loops && (o->pl_Projekt->pi_ProjektFlags & (PF_READONLY | PF_READONLY2))))
                direct = false;
            else if (src->si_Bits > 16)
                wide = true;
        }
    if (!direct) {
        MsgBoxId(IdsNotDirect, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (wide) {
        MsgBoxId(IdsWideObjects, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    SampleInfo* t1 = tracks[0];
    SampleInfo* t2 = tracks.size() > 1 ? tracks[1] : nullptr;
    const bool objects1 = t1->si_ObjectCount > 0;
    const bool objects2 = t2 && t2->si_ObjectCount > 0;
    if (objects1 && objects2 && TracksOverlap(t1, t2)) {
        MsgBoxId(IdsOverlappingObjects, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }

    OwnFiles own;
    for (SampleInfo* t : {t1, t2}) {
        if (!t)
            continue;
        ComputeObjectOverlaps(nullptr, t);
        for (PlayListEntry* o : Objects(t))
            if (Unrolls(o) && !own.Make(vip, o))
                return 0;
    }

    std::vector<RenderStretch> plan;
    UsageMarks gaps;
    if (!objects2) {
        PlanObjects(plan, own, t1, nullptr);
    } else if (objects1) {
        UsageMarks marks;
        PlanObjects(plan, own, t1, &marks);
        gaps = Gaps(marks, vip->pi_Length);
        for (const auto& [a, b] : gaps)
            PlanGap(plan, own, t2, a, b);
    } else {
        PlanObjects(plan, own, t2, nullptr);
    }

    int32_t frames = 0;
    for (const RenderStretch& s : plan)
        frames += s.to - s.from;
    if (frames > 0) {
        // Room for the rendered frames and, behind them, the frames they replace.
        ScratchProjekt scratch(vip, 2 * frames);
        if (!scratch.Record() || !RenderAll(vip, plan, scratch.Projekt()) ||
            !ReplaceAll(plan, scratch.Record(), frames))
            return 0;
    }

    own.Keep();
    if (!objects2) {
        ResetObjects(t1);
    } else if (objects1) {
        ResetObjects(t1);
        ResetObjects(t2);
        for (const auto& [a, b] : gaps)
            ClampObjects(t2, a, b);
    } else {
        ResetObjects(t2);
    }
    NeutraliseTrack(t1);
    NeutraliseTrack(t2);
    NotifyTrackMixRestored(vip);
    // The snapshots would bring back fades that are in the files now; they go only now that
    // every file holds its rendered stretches.
    DeleteAllUndoProjekte(vip);
    CreateUndoProjekt(vip, IdsUndoTrackBouncing);
    ++vip->pi_Changes;
    ProjektViews().ProjektChanged(vip);
    return WriteOriginalFilesToc(vip, CurrentTocForm());
}

int BounceRangeToTrack(ProjektInfo* vip, int bits24)
{
    if (!vip)
        return 0;
    const int32_t a = std::min(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
    const int32_t b = std::max(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
    if (a == b) {
        MsgNeedRange();
        return 0;
    }
    const bool wide = HasWideObjectsInRange(vip, a, b) != 0;
    if (bits24 && !wide && AskUserId(IdsOnly16BitInRange, IdsContinue, IdsAbort) != 1)
        return 0;
    if (!bits24 && wide && AskUserId(IdsWideInRange, IdsContinue, IdsAbort) != 1)
        return 0;
    Settings.Flags &= ~kBounceFlagsOff;
    ProjektInfo* bounce = DoTrackBounce(vip, 0, 0, 1, 0, bits24);
    if (!bounce)
        return 0;
    // The step sets the levels and pans itself, so its undo gives them back: what was changed
    // without a step before it is carried into the snapshots first, and the step's own snapshot
    // carries nothing.
    CarryUnsteppedMix(vip);
    for (SampleInfo* t : Tracks(vip)) {
        DeleteObjectsInRange(vip, t, a, b, 0);
        NeutraliseTrack(t);
    }
    NotifyTrackMixRestored(vip);
    if (SysBase)
        SysBase->sb_ActiveProjekt = bounce;
    bounce->pi_CurrentRange = nullptr;
    bounce->pi_RangeInfo.ri_Left = 0;
    bounce->pi_RangeInfo.ri_Right = bounce->pi_Length;
    SaveWaveProjekt(bounce);
    const int32_t autoFades = vip->pi_AutoFades;
    vip->pi_AutoFades = 0;
    PlayListEntry* placed =
        InsertClipIntoVIP(vip, a, 0, kBounceObjectColour, static_cast<int32_t>(kBounceObjectValue), 0, "", 1);
    vip->pi_AutoFades = autoFades;
    CreateMixUndoProjekt(vip, IdsUndoTrackBouncing);
    // Objects play the new project now: closing its window keeps it open (the shell only
    // minimises a window whose samples a VIP uses).
    if (bounce->pi_Window)
        ProjektViews().CloseProjekt(bounce);
    ++vip->pi_Changes;
    ProjektViews().ProjektChanged(vip);
    return placed ? 1 : 0;
}
