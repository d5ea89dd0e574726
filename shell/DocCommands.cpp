/*
 * Decides whether document commands may run, and where some of them take effect. Guards refuse
 * with a message box, while DocRuleEnabled answers silently from the project's kind, length,
 * range, flags and object selection. DocRuleApplies says whether that answer counts at all.
 * Selection queries walk a project's tracks and, inside each, its object list. LassoState and
 * NewObjectMenuPoint are shared state: the first feeds the lasso rule, the second steers
 * NewObjectPlace.
 */
#include "shell/DocCommands.h"

#include "platform/StringTable.h"
#include "store/Settings.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t LassoState = 0;

namespace {

constexpr int IdsOnlyWave = 61254;
constexpr int IdsOnlyVip = 61255;
constexpr int IdsAbortQuestion = 61790;
constexpr uint32_t kObjectSelected = 0x1;

// Compares for inequality only, so a cursor (left equal to right) is no range. Null gives false,
// which lets callers dereference p after a true result.
bool HasRange(const ProjektInfo* p)
{
    return p && p->pi_RangeInfo.ri_Left != p->pi_RangeInfo.ri_Right;
}

bool IsStereoSource(const ProjektInfo* source)
{
    if (!source)
        return false;
    // One record without MEM_STEREO disqualifies the whole source; a source with no records
    // passes.
    for (SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples))
        if (!(s->si_Flags & MEM_STEREO))
            return false;
    return true;
}

// Selected objects of a VIP; with writable, 0 once one comes from a read-only HD project; with
// stereo, also 0 once one comes from a project that is not all interleaved stereo.
int CountSelected(const ProjektInfo* project, bool writable, bool stereo)
{
    if (!IsVip(project))
        return 0;
    int n = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!(object->pl_ObjFlags & kObjectSelected))
                continue;
            // A disqualifying object voids the whole count instead of being left out: with three
            // objects selected and the second read-only, the result is 0, not 2. A rule testing
            // for more than 0 therefore means that every selected object qualifies.
            if (writable && IsReadOnlyHDProjekt(object->pl_Projekt))
                return 0;
            if (stereo && !IsStereoSource(object->pl_Projekt))
                return 0;
            ++n;
        }
    return n;
}

bool WaveHasStereo(const ProjektInfo* p)
{
    // Stereo is held either as two or more channels or as a single interleaved record, so the flag
    // matters only when pi_Mode is below 2.
    if (p->pi_Mode >= 2)
        return true;
    SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples);
    return first && (first->si_Flags & MEM_STEREO);
}

} // namespace

// The kind is checked before the write flag, so a project of the wrong kind gets just the first
// message. An empty wave project passes here, though DocRule::WaveEdit demands a length above 0.
int CheckWaveProjektEditable(const ProjektInfo* project)
{
    if (!IsWave(project)) {
        MsgBoxId(IdsOnlyWave, MB_OK);
        return 0;
    }
    if (project->pi_ProjektFlags & PF_READONLY) {
        MsgBoxId(IdsReadOnlyProjekt, MB_OK);
        return 0;
    }
    return 1;
}

int RequireWaveProjekt(const ProjektInfo* project)
{
    if (IsWave(project))
        return 1;
    MsgBoxId(IdsOnlyWave, MB_OK);
    return 0;
}

int RequireVip(const ProjektInfo* project)
{
    if (IsVip(project))
        return 1;
    MsgBoxId(IdsOnlyVip, MB_OK);
    return 0;
}

int CheckVipSourcesWritable(const ProjektInfo* project)
{
    if (!project)
        return 0;
    // Stops at the first read-only source, so the message appears once however many objects share
    // the problem.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (IsReadOnlyHDProjekt(object->pl_Projekt)) {
                MsgBoxId(IdsReadOnlySources, MB_OK);
                return 0;
            }
    return 1;
}

PlayListEntry* GetFirstSelectedObject(const ProjektInfo* project)
{
    if (!project)
        return nullptr;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (object->pl_ObjFlags & kObjectSelected)
                return object;
    return nullptr;
}

int CountSelectedObjects(const ProjektInfo* project)
{
    return CountSelected(project, false, false);
}

int CountWritableSelectedObjects(const ProjektInfo* project)
{
    return CountSelected(project, true, false);
}

int CountStereoSelectedObjects(const ProjektInfo* project)
{
    return CountSelected(project, true, true);
}

bool DocRuleEnabled(const ProjektInfo* p, DocRule rule)
{
    switch (rule) {
    case DocRule::None:
        return true;
    case DocRule::WaveEdit:
        return IsWave(p) && p->pi_Length > 0 && !IsReadOnlyHDProjekt(p);
    case DocRule::Renamable:
        return p && !IsReadOnlyHDProjekt(p);
    case DocRule::Wave:
        return IsWave(p) && p->pi_Length > 0;
    // The two kinds differ in what an effect works on: a wave project needs a range, a VIP needs
    // selected objects, all from writable sources.
    case DocRule::Effect:
        if (IsWave(p))
            return p->pi_Length > 0 && !IsReadOnlyHDProjekt(p) && HasRange(p);
        return IsVip(p) && p->pi_Length > 0 && CountWritableSelectedObjects(p) > 0;
    case DocRule::StereoEffect:
        if (IsWave(p))
            return p->pi_Length > 0 && !IsReadOnlyHDProjekt(p) && HasRange(p) && WaveHasStereo(p);
        return IsVip(p) && p->pi_Length > 0 && CountStereoSelectedObjects(p) > 0;
    case DocRule::Vip:
        return IsVip(p);
    case DocRule::VipRange:
        return IsVip(p) && HasRange(p);
    case DocRule::VipSelection:
        return IsVip(p) && CountSelectedObjects(p) > 0;
    case DocRule::Range:
        return HasRange(p);
    case DocRule::WritableRange:
        // HasRange must come first: it is false for null, so the flags are read only from an
        // existing project.
        return HasRange(p) && !(p->pi_ProjektFlags & PF_READONLY);
    case DocRule::FloatWave: {
        if (!IsWave(p))
            return false;
        SampleInfo* first = ListFirst<SampleInfo>(&p->pi_Samples);
        // Only the first channel record's bit depth is examined; an empty list gives false.
        return first && (first->si_Bits == 24 || first->si_Bits == 32);
    }
    case DocRule::HasMarkers:
        return p && !IsListEmpty(&p->pi_Markers);
    case DocRule::Lasso:
        return IsVip(p) && LassoState == 0;
    }
    return false;
}

// None never applies, and Lasso applies even with the switch off, because it guards a pending
// request.
bool DocRuleApplies(DocRule rule)
{
    if (rule == DocRule::Lasso)
        return true;
    return rule != DocRule::None && (Settings.Flags & kFlagEnablingRules) != 0;
}

void RequestObjectLasso(const ProjektInfo* project)
{
    // Once the state is 1, DocRule::Lasso is disabled until the state is 0 again.
    if (IsVip(project))
        LassoState = 1;
}

void AbortCommand()
{
    if (!AbortCheckOn)
        return;
    if (AskUserText(GetStringById(IdsAbortQuestion), IdsWeiter, IdsAbbruch) == 0)
        ContinueFlag = 0;
}

int BeatRangeFor(const ProjektInfo* project, int beats, RangeInfo* out)
{
    if (!project || !out || project->pi_Length == 0 || project->pi_Tempo <= 0.0)
        return 0;
    // Whole samples for the beats, fraction dropped: 4 beats at tempo 120 and 44100 Hz give 44100
    // * 4 * 60 / 120 = 88200.
    const double samples = std::trunc(static_cast<double>(project->pi_SampleRate) * beats * 60.0 / project->pi_Tempo);
    RangeInfo r = project->pi_RangeInfo;
    // The sum stays in double until it is capped at the project's length, so a long range cannot
    // overflow the 32-bit end. From 44100, 88200 samples end at 132300, or at 100000 in a project
    // of that length.
    const double right = std::min(static_cast<double>(r.ri_Left) + samples, static_cast<double>(project->pi_Length));
    r.ri_Right = static_cast<int32_t>(right);
    // Channels are filled in only when both are -1; a range that names its channels keeps them.
    if (r.ri_StartChannel == -1 && r.ri_EndChannel == -1) {
        r.ri_StartChannel = 0;
        r.ri_EndChannel = project->pi_Mode - 1;
    }
    *out = r;
    return 1;
}

TrackMenuPoint NewObjectMenuPoint;

void NewObjectPlace(const ProjektInfo* vip, int32_t* track, int32_t* position)
{
    if (!vip)
        return;
    const TrackMenuPoint& m = NewObjectMenuPoint;
    // The menu point counts only for this very VIP and an existing track; otherwise the range
    // decides. A null vip leaves both outputs untouched.
    if (m.tm_Project == vip && m.tm_Track >= 0 && m.tm_Track < vip->pi_Mode) {
        *track = m.tm_Track;
        *position = std::max(m.tm_Position, 0);
        return;
    }
    const RangeInfo& r = vip->pi_RangeInfo;
    *track = r.ri_Left != r.ri_Right && r.ri_StartChannel >= 0 ? r.ri_StartChannel : 0;
    *position = r.ri_Left;
}
