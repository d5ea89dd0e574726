// Project records: creating a project from a request and taking it apart again.

#include "store/Export.h"
#include "store/RecordCopy.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektParticipants.h"
#include "store/WaveUndo.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/ChangeMarks.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/ProjektOps.h"
#include "store/SampleFile.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/VipTemplates.h"
#include "store/VipChunks.h"
#include "store/VipUndoBase.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleFileNames.h"
#include "store/SampleOps.h"

NewProjektInfo* GlobalNewProjekt = nullptr;

namespace {

constexpr int IdsNoFloatLoad = 321;        // "Diese Version kann keine 32-Bit-Float-Daten laden."
constexpr int IdsHdProjektTwice = 61235;   // "Kann HD-Wave-Projekt nicht zweimal öffnen"

size_t StemLength(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name ? size_t(dot - name) : std::strlen(name);
}

// The name of the wave project that recording into VIP track `number` creates:
// the VIP's stem, the track number in hexadecimal and ".HDP".
void MakeTrackWaveName(const char* vipName, int32_t number, char* out, size_t size)
{
    std::snprintf(out, size, "%.*s%lx.HDP", static_cast<int>(StemLength(vipName)), vipName,
                  static_cast<unsigned long>(number));
}

void FreeProjektRecord(ProjektInfo* project)
{
    FreeProjektInfoTexts(project);
    ForgetReplacedAtSave(project);
    MyFreeGlobalPtr(project, sizeof(ProjektInfo), MT_ProjektInfo);
}

ProjektInfo* AllocProjektRecord()
{
    auto* p = static_cast<ProjektInfo*>(MyAllocGlobalPtr(sizeof(ProjektInfo), MT_ProjektInfo));
    if (!p)
        return nullptr;
    new (p) ProjektInfo{};
    NewList(&p->pi_Samples);
    NewList(&p->pi_Ranges);
    NewList(&p->pi_Markers);
    NewList(&p->pi_UndoProjekts);
    NewList(&p->pi_UndoHistory);
    NewList(&p->pi_DroppedUndoHeads);
    NewList(&p->pi_DroppedUndoTails);
    p->pi_EditValue1 = -1;
    p->pi_EditValue2 = -1;
    p->pi_RangeInfo.ri_StartChannel = -1;
    p->pi_RangeInfo.ri_EndChannel = -1;
    p->pi_PrevRangeInfo = p->pi_RangeInfo;
    return p;
}

void EmptyRangesAndMarkers(ProjektInfo* p)
{
    FreePlayListCounted(&p->pi_Ranges, &p->pi_RangeCount);
    FreePlayListCounted(&p->pi_Markers, &p->pi_MarkerCount);
    p->pi_CurrentRange = nullptr;
    p->pi_CurrentMarker = nullptr;
}

// Deletes every channel or track of a project (with its overview levels).
void DeleteAllSamples(ProjektInfo* p)
{
    while (Node* n = RemHead(&p->pi_Samples)) {
        DeleteOneSample(p, FromNode<SampleInfo>(n));
        --p->pi_Mode;
    }
    p->pi_Mode = 0;
}

// The snapshot `steps` places from the head of the undo list, or null.
ProjektInfo* UndoSnapshotAt(ProjektInfo* vip, int32_t steps)
{
    ProjektInfo* s = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
    while (s && steps-- > 0)
        s = ListNext(s);
    return s;
}

bool VipUndoOn() { return (Settings.UndoFlags & kUndoFlagVip) != 0; }

// Snapshots keep every range, marker and curve point, not only those inside the
// VIP's length: a marker set behind the last object must survive an undo step.
constexpr int32_t kWholeTimeline = INT32_MAX;

// Creates the overview levels of a new wave channel. 1, or 0 on failure (the
// levels made so far hang from the channel, so deleting it frees them).
int CreateOverviewLevels(ProjektInfo* project, SampleInfo* channel, const NewProjektInfo* request,
                         int32_t index)
{
    const uint32_t flags = request->np_Flags & ~MEM_WAVEHEADER;
    const uint32_t kind = flags & ~kStorageLayoutFlags;
    char path[kMaxPathChars];
    const char* folder = request->np_Directory ? request->np_Directory : "";
    MakeSubSampleFileName(folder, request->np_Name, index, path);
    // A file opened where nothing may be written keeps its overview in the cache.
    if (kind == (MEM_HD | MEM_EXISTING) && !FileFolderWritable(folder)) {
        const std::string cached = GetOverviewCachePath(folder, request->np_Name, index);
        if (!cached.empty())
            CopyText(path, sizeof path, cached.c_str());
    }

    NewProjektInfo level{};
    level.np_Bits = request->np_Bits;
    level.np_Length = request->np_Length / kOverviewRatio;
    SampleInfo* level1 = nullptr;
    bool rebuild = false;
    if (kind == (MEM_HD | MEM_EXISTING)) {
        if (IsOverviewFileReusable(channel, path)) {
            level.np_Flags = flags;
            level1 = CreateSample(&level, path, 0);
            if (level1 && (!level1->si_Extension || !MMIsWritable(level1->si_Extension->sf_File) ||
                           !UnsealOverviewFile(level1))) {
                DeleteSample(project, level1);
                level1 = nullptr;
            }
            if (level1)
                level1->si_Extension->sf_OverviewComplete = 1;
        }
        if (!level1) {
            level.np_Flags = flags & ~MEM_EXISTING;
            level1 = CreateSample(&level, path, 1);
            rebuild = true;
        }
    } else {
        level.np_Flags = flags;
        level1 = CreateSample(&level, path, 1);
        // A new channel's overview is its silence.
        if (level1 && level1->si_Extension)
            level1->si_Extension->sf_OverviewComplete = 1;
    }
    if (!level1)
        return 0;
    level1->si_SubLevel = 1;
    level1->si_SampleRate = channel->si_SampleRate;
    channel->si_SubSample = level1;

    NewProjektInfo level2Request{};
    level2Request.np_Bits = request->np_Bits;
    level2Request.np_Length = level.np_Length / kOverviewRatio;
    level2Request.np_Flags = MEM_RAM | (flags & MEM_STEREO);
    SampleInfo* level2 = CreateSample(&level2Request, "", 0);
    if (!level2)
        return 0;
    level2->si_SubLevel = 2;
    level2->si_SampleRate = channel->si_SampleRate;
    level1->si_SubSample = level2;

    const OverviewBuildFn build = CurrentOverviewBuild();
    if (kind == (MEM_HD | MEM_EXISTING) && build) {
        if (rebuild) {
            const int built = build(channel, 0, channel->si_Length, 0);
            if (level1->si_Extension)
                level1->si_Extension->sf_OverviewComplete = built && ContinueFlag ? 1 : 0;
            // The values go to the file now; only closing seals it for reuse, so a program
            // that ends without closing leaves an overview that the next open builds anew.
            WriteAllPagesForSI(level1);
        }
        build(level1, 0, level1->si_Length, 0);
    }
    return 1;
}

// Deletes the channel and overview files of a temporary HD wave project whose
// record is already gone, and its project file when there is one. 1 when every
// file that existed could be deleted.
int DeleteNotedProjektFiles(const char* folder, const char* name, uint32_t flags, int32_t count,
                            const char* path)
{
    int ok = 1;
    char file[kMaxPathChars];
    for (int32_t i = 0; i < count; ++i) {
        MakeSampleFileName(folder, name, i, file, flags, count, "");
        if (MMExists(file) && !FileDelete(file))
            ok = 0;
        MakeSubSampleFileName(folder, name, i, file);
        if (MMExists(file) && !FileDelete(file))
            ok = 0;
    }
    if (MMExists(path) && !FileDelete(path))
        ok = 0;
    return ok;
}

} // namespace

// Helpers ---------------------------------------------------------------------------

SampleInfo* GetProjektSample(ProjektInfo* project, int32_t index)
{
    if (!project || index < 0)
        return nullptr;
    SampleInfo* s = ListFirst<SampleInfo>(&project->pi_Samples);
    while (s && index-- > 0)
        s = ListNext(s);
    return s;
}

void GetProjektPath(const ProjektInfo* project, char* out)
{
    const char* folder = project->pi_Directory;
    const size_t n = std::strlen(folder);
    const bool separator = n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
    const int written = std::snprintf(out, kMaxPathChars, "%s%s%s", folder,
                                      (separator || n == 0) ? "" : "/", project->pi_Name);
    if (written >= kMaxPathChars)
        out[kMaxPathChars - 1] = '\0';
}

int SetProjektInfoText(ProjektInfo* project, int index, const char* text)
{
    if (!project || index < 0 || index >= kInfoTextCount)
        return 0;
    char*& slot = project->pi_InfoTexts[index];
    if (slot) {
        MyFreeGlobalPtr(slot, int32_t(std::strlen(slot) + 1), MT_WorkBuffer);
        slot = nullptr;
    }
    if (!text || !*text)
        return 1;
    const int32_t bytes = int32_t(std::strlen(text) + 1);
    slot = static_cast<char*>(MyAllocGlobalPtr(bytes, MT_WorkBuffer));
    if (!slot)
        return 0;
    std::memcpy(slot, text, size_t(bytes));
    return 1;
}

void FreeProjektInfoTexts(ProjektInfo* project)
{
    for (int i = 0; i < kInfoTextCount; ++i)
        SetProjektInfoText(project, i, nullptr);
}

// Creating --------------------------------------------------------------------------

ProjektInfo* CreateProjekt(const NewProjektInfo* request)
{
    if (!request || !SysBase)
        return nullptr;
    if (request->np_Bits > 24) {
        MsgBoxId(IdsNoFloatLoad, MB_OK);
        return nullptr;
    }
    if ((request->np_Flags & MEM_HD) && FindWaveProjekt(request)) {
        MsgBoxId(IdsHdProjektTwice, MB_OK);
        return nullptr;
    }
    ProjektInfo* p = AllocProjektRecord();
    if (!p)
        return nullptr;

    const bool vip = request->np_Kind == PK_VIP;
    const int32_t count = request->np_Count;
    CopyText(p->pi_Name, sizeof p->pi_Name, request->np_Name);
    CopyText(p->pi_Directory, sizeof p->pi_Directory, request->np_Directory);
    for (int i = 0; i < 3; ++i) {
        p->pi_VisibleStartChannels[i] = 0;
        p->pi_VisibleEndChannels[i] = count;
    }
    p->pi_Displays = 1;
    p->pi_VerticalLock = vip ? 1 : 0;
    p->pi_BytesPerSample = BytesPerSample(request->np_Bits);
    p->pi_Kind = request->np_Kind;
    p->pi_StorageFlags = request->np_Flags & ~MEM_EXISTING;
    p->pi_SampleRate = request->np_SampleRate;
    p->pi_BeatsPerBar = 4;
    p->pi_BeatUnit = 4;
    p->pi_Tempo = request->np_Tempo;
    p->pi_PPQ = request->np_PPQ;
    p->pi_GridStyle = 1;
    p->pi_VideoFlags = 24;
    p->pi_VideoFactor = 1.0;
    p->pi_FirstFlaggedTrack = request->np_FirstFlaggedTrack;
    p->pi_OutputCount = 1;
    p->pi_Created[0] = p->pi_Created[1] = int32_t(std::time(nullptr));
    p->pi_CDOptions = 1;
    for (float& v : p->pi_MasterCurve)
        v = 1.0f;

    if (!vip) {
        if (p->pi_Tempo == 0.0)
            p->pi_Tempo = 120.0;
        p->pi_GridSpacing = double(p->pi_SampleRate) * 60.0 / p->pi_Tempo;
        p->pi_GridMode = 3;
        AddTail(&SysBase->sb_Projekts, ToNode(p));
        ++SysBase->sb_ProjektCount;
    } else {
        p->pi_GridMode = 1;
        AddTail(&SysBase->sb_PLProjekts, ToNode(p));
        ++SysBase->sb_PLProjektCount;
        p->pi_Template = request->np_Template;
        p->pi_TemplateRecord = GetVipTemplate(request->np_Template);
    }

    bool failed = count < 0 || count > (vip ? kMaxVipTracks : kMaxWaveChannels);
    for (int32_t index = 0; !failed && index < count; ++index) {
        NewProjektInfo channelRequest = *request;
        int32_t pan = 0;
        if (vip) {
            // Tracks are made short; the VIP's own length is set at the end.
            channelRequest.np_Length = 10;
            GetTemplateTrack(request->np_Template, index, &channelRequest.np_Flags, &pan);
            // A track holds objects, never samples: it is always a small RAM record,
            // whatever storage bits the template or the request carry (a template
            // without flags would otherwise make no track at all).
            channelRequest.np_Flags = (channelRequest.np_Flags & ~(MEM_HD | MEM_EXISTING)) | MEM_RAM;
        }
        char path[kMaxPathChars];
        MakeSampleFileName(request->np_Directory ? request->np_Directory : "", request->np_Name,
                           index, path, channelRequest.np_Flags, count,
                           request->np_ExtText ? request->np_ExtText : "");
        SampleInfo* s = CreateSample(&channelRequest, path, 1);
        if (!s) {
            failed = true;
            break;
        }
        AddTail(&p->pi_Samples, ToNode(s));
        ++p->pi_Mode;
        s->si_SampleRate = p->pi_SampleRate;
        if (vip) {
            s->si_RecordDevice = Settings.RecordDevice;
            s->si_Pan = pan;
            MakeTrackWaveName(p->pi_Name, index + 1, s->si_TrackName, sizeof s->si_TrackName);
            SetTrackRecordName(s, s->si_TrackName);
        }
        SetChannelLabel(s, index);
        if (!vip && !CreateOverviewLevels(p, s, request, index))
            failed = true;
    }
    if (failed) {
        DeleteProjekt(p);
        return nullptr;
    }

    p->pi_Length = request->np_Length;
    if (request->np_ProjektFlags & PF_READONLY) {
        p->pi_ProjektFlags |= PF_READONLY | PF_READONLY2;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            s->si_TrackFlags |= TF_READONLY;
    }
    if (vip) {
        int32_t index = 0;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
            if (index++ >= request->np_FirstFlaggedTrack)
                s->si_TrackFlags |= TF_BUTTON1;
    }
    NotifyProjektCreated(p);
    // A new hard-disk project has its project file from the start; one made under a temporary
    // name gets it when it takes its place (PlaceTemporaryProjekt writes it then, whole).
    if ((request->np_Flags & MEM_HD) && !(request->np_Flags & MEM_EXISTING) && !request->np_SavedByCreator &&
        !IsTemporaryProjektFileName(request->np_Name))
        SaveProjektByKind(p, 0, 0, 1);
    return p;
}

// Deleting --------------------------------------------------------------------------

namespace {

bool PlaysFrom(const PlayListEntry* object, const ProjektInfo* wave)
{
    if (object->pl_Projekt == wave)
        return true;
    for (const SampleInfo* s : ListItems<SampleInfo>(wave->pi_Samples))
        if (object->pl_Sample == s)
            return true;
    return false;
}

void DropObjectsOfTracks(ProjektInfo* vip, const ProjektInfo* wave)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        PlayListEntry* o = ListFirst<PlayListEntry>(&track->si_Objects);
        while (o) {
            PlayListEntry* next = ListNext(o);
            if (PlaysFrom(o, wave)) {
                RemoveNode(ToNode(o));
                --track->si_ObjectCount;
                if (o->pl_Sample)
                    UnLockSample(o->pl_Sample);
                FreePlayListEntry(o);
                ++vip->pi_Changes;
            }
            o = next;
        }
    }
}

// The objects of VIPs and of their undo snapshots that still play a wave project that goes:
// they go with it, so no object keeps a channel record that is freed.
void DropObjectsPlaying(ProjektInfo* wave)
{
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        DropObjectsOfTracks(vip, wave);
        for (ProjektInfo* snapshot : ListItems<ProjektInfo>(vip->pi_UndoProjekts))
            DropObjectsOfTracks(snapshot, wave);
    }
}

} // namespace


bool IsCDTocVip(const ProjektInfo* project)
{
    if (!IsVip(project) || project->pi_Mode != 1)
        return false;
    const SampleInfo* track = ListFirst<SampleInfo>(&project->pi_Samples);
    return track && track->si_Channels == 2;
}

int DeleteProjekt(ProjektInfo* project)
{
    if (!project) {
        INTERNAL_ERROR("No PI in DeleteProjekt");
        return 0;
    }
    char path[kMaxPathChars];
    GetProjektPath(project, path);
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    const bool temporaryHd = project->pi_Kind == PK_WAVE && (project->pi_TempFlags & TMP_TEMPORARY) &&
                             first && first->si_Extension;
    // What the fallback deletion needs once the record is gone.
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, project->pi_Directory);
    CopyText(name, sizeof name, project->pi_Name);
    const uint32_t channelFlags = first ? first->si_Flags : 0;
    const int32_t channelCount = project->pi_Mode;

    // The libraries above free what they keep for the project (plug-in chains, mix records,
    // the mixer window's state, the video link) while every record is intact.
    NotifyProjektDeleting(project);
    ForgetBatchedChanges(project);
    ForgetStoredState(project);

    if (project->pi_Kind == PK_WAVE && IsProjektSampleUsed(project))
        DropObjectsPlaying(project);
    DeleteAllSamples(project);

    EmptyRangesAndMarkers(project);
    ForgetUndoBase(project);
    FreeUndoProjekte(project);

    const bool vip = project->pi_Kind == PK_VIP;
    RemoveNode(ToNode(project));
    if (vip)
        --SysBase->sb_PLProjektCount;
    else
        --SysBase->sb_ProjektCount;
    if (!vip)
        FreeUndoHistory(project);
    if (SysBase->sb_ActiveProjekt == project)
        SysBase->sb_ActiveProjekt = nullptr;

    FreeProjektRecord(project);

    if (IsListEmpty(&SysBase->sb_Projekts) && IsListEmpty(&SysBase->sb_PLProjekts))
        FreeUnusedPages();

    if (!temporaryHd)
        return 0;
    return DeleteNotedProjektFiles(folder, name, channelFlags, channelCount, path);
}

// VIP undo snapshots -------------------------------------------------------------------

void CopyTrackViewSettings(ProjektInfo* from, ProjektInfo* to)
{
    if (!from || !to)
        return;
    SampleInfo* a = ListFirst<SampleInfo>(&from->pi_Samples);
    SampleInfo* b = ListFirst<SampleInfo>(&to->pi_Samples);
    const int sections = from->pi_Displays < 1 ? 1 : from->pi_Displays > 3 ? 3 : from->pi_Displays;
    for (; a && b; a = ListNext(a), b = ListNext(b)) {
        for (int d = 0; d < sections; ++d) {
            const TrackSectionView& src = a->si_DisplayViews[d];
            TrackSectionView& dst = b->si_DisplayViews[d];
            dst.tsv_TopValue = src.tsv_TopValue;
            dst.tsv_BottomValue = src.tsv_BottomValue;
            dst.tsv_FirstSample = src.tsv_FirstSample;
            dst.tsv_LastSample = src.tsv_LastSample;
            dst.tsv_WaveZoom = src.tsv_WaveZoom;
        }
    }
}

int DeleteUndoProjekt(ProjektInfo* snapshot, ProjektInfo* vip)
{
    if (!snapshot) {
        INTERNAL_ERROR("No ProjektInfo in DeleteUndoProjekt");
        return 0;
    }
    DeleteAllSamples(snapshot);
    EmptyRangesAndMarkers(snapshot);
    RemoveNode(ToNode(snapshot));
    if (vip)
        --vip->pi_UndoCount;
    FreeProjektRecord(snapshot);
    return 1;
}

void DeleteAllUndoProjekte(ProjektInfo* vip)
{
    if (!vip)
        return;
    while (vip->pi_UndoCount > 0) {
        ProjektInfo* head = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
        if (!head) {
            vip->pi_UndoCount = 0;
            break;
        }
        DeleteUndoProjekt(head, vip);
    }
    vip->pi_UndoPos = 0;
}

void DropRedoSnapshots(ProjektInfo* vip)
{
    if (!vip)
        return;
    for (int32_t i = 0; i < vip->pi_UndoPos; ++i) {
        ProjektInfo* head = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
        if (!head)
            break;
        DeleteUndoProjekt(head, vip);
    }
    vip->pi_UndoPos = 0;
}

void FreeUndoProjekte(ProjektInfo* vip)
{
    if (!vip)
        return;
    while (Node* n = RemHead(&vip->pi_UndoProjekts)) {
        auto* snapshot = FromNode<ProjektInfo>(n);
        DeleteAllSamples(snapshot);
        EmptyRangesAndMarkers(snapshot);
        FreeUndoProjekte(snapshot);
        FreeProjektRecord(snapshot);
    }
    vip->pi_UndoCount = 0;
    vip->pi_UndoPos = 0;
}

namespace {
// VIPs whose first snapshot waits, with its command text id.
std::vector<std::pair<ProjektInfo*, int32_t>> gWaitingUndoBases;
} // namespace

void DeferUndoBase(ProjektInfo* vip, int32_t commandTextId)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return;
    ForgetUndoBase(vip);
    gWaitingUndoBases.emplace_back(vip, commandTextId);
}

bool UndoBaseWaiting(const ProjektInfo* vip)
{
    for (const auto& w : gWaitingUndoBases)
        if (w.first == vip)
            return true;
    return false;
}

void ForgetUndoBase(const ProjektInfo* vip)
{
    std::erase_if(gWaitingUndoBases, [vip](const auto& w) { return w.first == vip; });
}

void TakeUndoBase(ProjektInfo* vip)
{
    for (auto it = gWaitingUndoBases.begin(); it != gWaitingUndoBases.end(); ++it)
        if (it->first == vip) {
            const int32_t text = it->second;
            gWaitingUndoBases.erase(it);
            CreateUndoProjekt(vip, text);
            return;
        }
}

void TakePendingUndoBases()
{
    if (gWaitingUndoBases.empty())
        return;
    // Only VIPs that are still open: a record freed without DeleteProjekt is never touched.
    std::vector<std::pair<ProjektInfo*, int32_t>> waiting;
    waiting.swap(gWaitingUndoBases);
    if (!SysBase)
        return;
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        for (const auto& [which, text] : waiting)
            if (which == vip) {
                CreateUndoProjekt(vip, text);
                break;
            }
}

namespace {

// The header switches carried: every one, the curve switches too, which the header toggles
// without a step (a fader drag they automate is a step, and its undo gives back the level only).
constexpr uint32_t kCarriedFlags = ~uint32_t(0);

struct TrackMix {
    int32_t volume, pan;
    uint32_t flags;
};

TrackMix MixOf(const SampleInfo* t)
{
    return {t->si_Volume, t->si_Pan, t->si_TrackFlags & kCarriedFlags};
}

// What of one track is still carried: a field stops at the first snapshot whose step set it.
struct Carry {
    TrackMix was, now;
    bool volume, pan;
    uint32_t flags;
    bool Any() const { return volume || pan || flags; }
};

// Carries into one snapshot's track; false when nothing is carried any more.
bool CarryInto(SampleInfo* t, Carry& c)
{
    if (c.volume && t->si_Volume == c.was.volume) {
        t->si_Volume = c.now.volume;
        // An active curve keeps its shape relative to the level, as a header move rescales it.
        if (t->si_TrackFlags & TF_VOLUMECURVE)
            for (PlayListEntry* p : ListItems<PlayListEntry>(t->si_VolumeCurve))
                p->pl_Value = int32_t((c.now.volume + 32768.1) * p->pl_Factor) - 32768;
    } else {
        c.volume = false;
    }
    if (c.pan && t->si_Pan == c.was.pan) {
        t->si_Pan = c.now.pan;
        if (t->si_TrackFlags & TF_PANCURVE)
            for (PlayListEntry* p : ListItems<PlayListEntry>(t->si_PanCurve))
                p->pl_Value = int32_t(p->pl_Factor - c.now.pan);
    } else {
        c.pan = false;
    }
    // A bit travels on while the snapshot still has the value it replaced.
    c.flags &= ~((t->si_TrackFlags ^ c.was.flags) & c.flags);
    t->si_TrackFlags = (t->si_TrackFlags & ~c.flags) | (c.now.flags & c.flags);
    return c.Any();
}

ProjektInfo* TakeUndoSnapshot(ProjektInfo* vip, int32_t commandTextId, bool carry);

} // namespace

void CarryUnsteppedMix(ProjektInfo* vip)
{
    if (!IsVip(vip) || vip->pi_UndoCount < 1)
        return;
    ProjektInfo* current = UndoSnapshotAt(vip, vip->pi_UndoPos);
    if (!current || current->pi_Mode != vip->pi_Mode)
        return;
    int32_t index = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        SampleInfo* head = GetProjektSample(current, index);
        if (!head)
            break;
        const TrackMix was = MixOf(head);
        const TrackMix now = MixOf(track);
        const Carry start{was, now, was.volume != now.volume, was.pan != now.pan, was.flags ^ now.flags};
        if (start.Any()) {
            // The current snapshot, then older ones while they hold what was replaced, and the
            // same towards the newer ones a redo restores.
            Carry older = start;
            for (ProjektInfo* s = current; s && s->pi_Mode == vip->pi_Mode; s = ListNext(s))
                if (!CarryInto(GetProjektSample(s, index), older))
                    break;
            Carry newer = start;
            for (Node* n = PrevNode(ToNode(current)); n; n = PrevNode(n)) {
                ProjektInfo* s = FromNode<ProjektInfo>(n);
                if (s->pi_Mode != vip->pi_Mode || !CarryInto(GetProjektSample(s, index), newer))
                    break;
            }
        }
        ++index;
    }
}

ProjektInfo* CreateUndoProjekt(ProjektInfo* vip, int32_t commandTextId)
{
    return TakeUndoSnapshot(vip, commandTextId, true);
}

ProjektInfo* CreateMixUndoProjekt(ProjektInfo* vip, int32_t commandTextId)
{
    return TakeUndoSnapshot(vip, commandTextId, false);
}

namespace {

ProjektInfo* TakeUndoSnapshot(ProjektInfo* vip, int32_t commandTextId, bool carry)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return nullptr;
    // A step that changed the VIP before its waiting first snapshot was taken: that snapshot
    // would hold the changed state, so this one stands alone.
    ForgetUndoBase(vip);
    if (!VipUndoOn())
        return nullptr;
    if (carry)
        CarryUnsteppedMix(vip);

    DropRedoSnapshots(vip);

    // The cap: drop the oldest snapshot, but keep the one taken when a recording
    // started (the engine restores it when the recording is undone).
    const int32_t levels = Settings.UndoLevels < 1 ? 1 : Settings.UndoLevels;
    while (vip->pi_UndoCount >= levels && vip->pi_UndoCount > 0) {
        auto* oldest = FromNode<ProjektInfo>(ListTailPred(&vip->pi_UndoProjekts));
        if (oldest->pi_UndoMark && vip->pi_UndoCount >= 2)
            oldest = FromNode<ProjektInfo>(PrevNode(ToNode(oldest)));
        DeleteUndoProjekt(oldest, vip);
    }

    ProjektInfo* s = AllocProjektRecord();
    if (!s)
        return nullptr;
    s->pi_SampleRate = vip->pi_SampleRate;
    s->pi_Kind = vip->pi_Kind;
    s->pi_Displays = vip->pi_Displays;
    s->pi_GridShown = vip->pi_GridShown;
    s->pi_RangeInfo = vip->pi_RangeInfo;
    s->pi_Changes = vip->pi_Changes;  // kept for the record only: an undo marks by what it leaves
    s->pi_CDOptions = vip->pi_CDOptions;
    std::memcpy(s->pi_CDCatalog, vip->pi_CDCatalog, sizeof s->pi_CDCatalog);
    std::memcpy(s->pi_CDTitle, vip->pi_CDTitle, sizeof s->pi_CDTitle);
    std::memcpy(s->pi_VisibleStartChannels, vip->pi_VisibleStartChannels,
                sizeof s->pi_VisibleStartChannels);
    std::memcpy(s->pi_VisibleEndChannels, vip->pi_VisibleEndChannels,
                sizeof s->pi_VisibleEndChannels);
    s->pi_MixerFirstTrack = vip->pi_MixerFirstTrack;
    s->pi_Tempo = 120.0;
    s->pi_PPQ = 384;
    s->pi_BeatsPerBar = 4;
    s->pi_BeatUnit = 4;
    s->pi_GridStyle = 1;
    s->pi_UndoMark = 0;

    const char* text = commandTextId ? GetResString(commandTextId) : nullptr;
    if (!text || !*text)
        text = "Unknown";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(s->pi_UndoName, sizeof s->pi_UndoName, "%s\t%02d:%02d:%02d", text, local.tm_hour,
                  local.tm_min, local.tm_sec);

    AddHead(&vip->pi_UndoProjekts, ToNode(s));
    ++vip->pi_UndoCount;

    for (int32_t i = 0; i < vip->pi_Mode; ++i) {
        NewProjektInfo request{};
        request.np_Length = 10;
        request.np_Bits = 16;
        request.np_Flags = MEM_RAM;
        SampleInfo* copy = CreateSample(&request, "", 0);
        if (!copy) {
            DeleteUndoProjekt(s, vip);
            return nullptr;
        }
        AddTail(&s->pi_Samples, ToNode(copy));
        ++s->pi_Mode;
    }
    s->pi_Length = vip->pi_Length;

    SampleInfo* copy = ListFirst<SampleInfo>(&s->pi_Samples);
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        CopyTrackObjects(track, copy, 0, kWholeTimeline);
        std::memcpy(copy->si_DisplayViews, track->si_DisplayViews, sizeof copy->si_DisplayViews);
        copy = ListNext(copy);
    }
    CopyTrackViewSettings(vip, s);
    CopyRangeEntries(vip, s, 0, kWholeTimeline);
    CopyCursorEntries(vip, s, 0, kWholeTimeline);
    CopyRubberBandsInRange(vip, s, 0, kWholeTimeline, 0, 0, vip->pi_Mode);

    vip->pi_UndoPos = 0;
    return s;
}

} // namespace

int RestoreUndoProjekt(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    ProjektInfo* s = UndoSnapshotAt(vip, vip->pi_UndoPos);
    if (!s) {
        INTERNAL_ERROR("No snapshot in RestoreUndoProjekt");
        return 0;
    }
    int layout = 0;
    vip->pi_Length = s->pi_Length;
    const bool cdBefore = CountCDMarkers(vip) > 0;
    const bool cdAfter = CountCDMarkers(s) > 0;

    EmptyRangesAndMarkers(vip);
    CopyRangeEntries(s, vip, 0, kWholeTimeline);
    CopyCursorEntries(s, vip, 0, kWholeTimeline);

    vip->pi_RangeInfo = s->pi_RangeInfo;
    vip->pi_GridShown = s->pi_GridShown;
    // The mark follows what the undo leaves: compared with the file when the step ends.
    NoteMaybeChanged(vip, true);
    vip->pi_CDOptions = s->pi_CDOptions;
    std::memcpy(vip->pi_CDCatalog, s->pi_CDCatalog, sizeof vip->pi_CDCatalog);
    std::memcpy(vip->pi_CDTitle, s->pi_CDTitle, sizeof vip->pi_CDTitle);

    std::vector<TrackMix> mixBefore;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        mixBefore.push_back(MixOf(track));
        FreeTrackCurves(track);
        FreePlayListCounted(&track->si_Objects, &track->si_ObjectCount);
    }

    const int32_t tracksBefore = vip->pi_Mode;
    while (vip->pi_Mode > s->pi_Mode) {
        auto* tail = FromNode<SampleInfo>(ListTailPred(&vip->pi_Samples));
        NotifyTrackRemoving(vip, tail);
        RemoveNode(ToNode(tail));
        --vip->pi_Mode;
        DeleteOneSample(vip, tail);
        layout = 1;
    }
    while (vip->pi_Mode < s->pi_Mode) {
        SampleInfo* model = ListFirst<SampleInfo>(&vip->pi_Samples);
        if (!model)
            model = ListFirst<SampleInfo>(&s->pi_Samples);
        SampleInfo* track = NewTrackSample(vip, model, vip->pi_Mode);
        if (!track)
            break;
        AddTail(&vip->pi_Samples, ToNode(track));
        ++vip->pi_Mode;
        layout = 1;
    }

    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    for (SampleInfo* from : ListItems<SampleInfo>(s->pi_Samples)) {
        if (!track)
            break;
        CopyTrackObjects(from, track, 0, kWholeTimeline);
        track = ListNext(track);
    }
    CopyTrackViewSettings(s, vip);
    CopyRubberBandsInRange(s, vip, 0, kWholeTimeline, 0, 0, s->pi_Mode);
    for (int i = 0; i < 3; ++i) {
        if (vip->pi_VisibleStartChannels[i] != s->pi_VisibleStartChannels[i] ||
            vip->pi_VisibleEndChannels[i] != s->pi_VisibleEndChannels[i])
            layout = 1;
        vip->pi_VisibleStartChannels[i] = s->pi_VisibleStartChannels[i];
        vip->pi_VisibleEndChannels[i] = s->pi_VisibleEndChannels[i];
    }
    if (vip->pi_Displays != s->pi_Displays)
        layout = 1;
    vip->pi_Displays = s->pi_Displays;
    if (cdBefore != cdAfter)
        layout = 1;

    NotifyMarkersChanged(vip);
    if (vip->pi_Mode != tracksBefore) {
        vip->pi_MixerFirstTrack = s->pi_MixerFirstTrack;
        NotifyUndoRestored(vip);
    }
    // A step that gave back a level, a pan or a switch has the headers laid out again with it.
    bool mixChanged = vip->pi_Mode != tracksBefore;
    size_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        const TrackMix m = MixOf(t);
        if (i >= mixBefore.size() || m.volume != mixBefore[i].volume || m.pan != mixBefore[i].pan ||
            m.flags != mixBefore[i].flags)
            mixChanged = true;
        ++i;
    }
    if (mixChanged) {
        NotifyTrackMixRestored(vip);
        layout = 1;
    }
    return layout;
}

int UndoProjekt(ProjektInfo* project)
{
    if (!project)
        return 0;
    if (project->pi_Kind != PK_VIP)
        return UndoLastEdit(project);
    if (!VipUndoOn()) {
        MsgBoxId(61285, MB_OK); // "Undo/Redo ist für virtuelle Projekte nicht freigegeben ..."
        return 0;
    }
    if (project->pi_UndoPos + 1 < project->pi_UndoCount) {
        CarryUnsteppedMix(project);
        ++project->pi_UndoPos;
        return RestoreUndoProjekt(project);
    }
    MsgBoxId(61284, MB_OK); // "Es ist kein Undo mehr möglich!"
    return 0;
}

int RedoProjekt(ProjektInfo* project)
{
    if (!project)
        return 0;
    if (project->pi_Kind != PK_VIP)
        return RedoLastEdit(project);
    if (!VipUndoOn()) {
        MsgBoxId(61285, MB_OK);
        return 0;
    }
    if (project->pi_UndoPos > 0) {
        CarryUnsteppedMix(project);
        --project->pi_UndoPos;
        return RestoreUndoProjekt(project);
    }
    MsgBoxId(61283, MB_OK); // "Es ist kein Redo mehr möglich!"
    return 0;
}

void RefreshCurrentUndoProjekt(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP || !VipUndoOn() || vip->pi_UndoCount < 1)
        return;
    ProjektInfo* s = UndoSnapshotAt(vip, vip->pi_UndoPos);
    if (!s)
        return;
    CopyTrackViewSettings(vip, s);
    s->pi_RangeInfo = vip->pi_RangeInfo;
}
