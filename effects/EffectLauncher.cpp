#include "effects/EffectLauncher.h"
#include "effects/PlugInOffline.h"

#include "store/RecordCopy.h"
#include "store/ProjektChangeBatch.h"
#include "store/SampleRuns.h"
#include "edit/WaveEdits.h"
#include "edit/WriteChecks.h"
#include "effects/Declip.h"
#include "effects/DynamicsEffect.h"
#include "effects/EffectServices.h"
#include "effects/EqEffect.h"
#include "effects/Normalize.h"
#include "effects/RangeOps.h"
#include "effects/ResampleKernels.h"
#include "effects/TimeStretch.h"
#include "effects/SampleBlocks.h"
#include "engine/display/PositionText.h"
#include "engine/master/StereoEnhancer.h"
#include "engine/play/Units.h"
#include "platform/Drives.h"
#include "platform/StringTable.h"
#include "store/Export.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"
#include "store/WavTransaction.h"
#include "store/WaveUndo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <deque>
#include <vector>

uint32_t EffectCopyOptions = 0;
double StretchFactor = 1.0;
int32_t AbortWarnLength = 0;
int16_t FftFilterRtAllocated = 0;
int16_t NoiseRtAllocated = 0;

namespace {

// The abort question's warning that positions in the project no longer hold.
constexpr int32_t kWarnPositionsChange = 1;

int NormalizeEngine(const EffectRun& run)
{
    if (run.er_OnCopy)
        return NormalizeToCopy(run.er_Src, run.er_Dst, run.er_Left, run.er_Right, run.er_Dest, NormalizePeak);
    return NormalizeInPlace(run.er_Src, NormalizePeak);
}

int DcRemovalEngine(const EffectRun& run)
{
    if (run.er_OnCopy)
        return 1;
    RemoveDCOffset(run.er_Src, run.er_Left, run.er_Right);
    return 1;
}

int ChannelSwapEngine(const EffectRun& run)
{
    if (run.er_OnCopy)
        return 1;
    SwapChannels(run.er_Src, run.er_Left, run.er_Right);
    return 1;
}

// An equaliser writes its range to the destination itself, in place or on the copy.
int EqEngine(const EffectRun& run)
{
    return ApplyEqToProjekt(run.er_Src, run.er_Dst, run.er_Left, run.er_Right, run.er_Dest);
}

int DynamicsEngine(const EffectRun& run)
{
    auto* params = static_cast<DynamicsParams*>(run.er_DialogResult);
    return ApplyDynamics(run.er_Src, params ? *params : gDynamicsParams, run.er_Left, run.er_Right - run.er_Left,
                         run.er_Dest);
}

int ResampleEngine(const EffectRun& run)
{
    return EffectResample(run.er_Dst, run.er_Src, run.er_Left, run.er_Right, run.er_Dest);
}

int TimeStretchEngine(const EffectRun& run)
{
    return EffectTimeStretch(run.er_Dst, run.er_Src, run.er_Left, run.er_Right, run.er_Dest);
}

// The pitch shift leaves exactly the range's length at dest; the scratch room behind it goes.
int PitchShiftEngine(const EffectRun& run)
{
    EffectPitchShift(run.er_Dst, run.er_Src, run.er_Left, run.er_Right, run.er_Dest);
    if (run.er_Mode >= RUN_WAVE_COPY && run.er_Mode <= RUN_OBJECT_IN_PLACE) {
        SetProjektLength(run.er_Src, run.er_Dest + (run.er_Right - run.er_Left));
        *run.er_Factor = 1.0;
    }
    return 1;
}

constexpr int IdsNormalizeLongName = 518;  // "Normalisierung"
constexpr int IdsDynamicsLongName = 519;   // "Dynamik-Bearbeitung"
constexpr int IdsParaEqLongName = 521;     // "Parametrischer Equalizer"

// The effects of this library; the higher libraries add theirs with RegisterEffectType. A code
// neither lists does nothing and its command is greyed.
constexpr EffectTypeInfo kEffectTypes[] = {
    {EFFECT_NORMALIZE, 32873, 2105, NormalizeEngine, "Normal.", IdsNormalizeLongName, 0x1, false, false, true, 0},
    {EFFECT_PARA_EQ, 32998, 153, EqEngine, "Par.Eq.", IdsParaEqLongName, 0x2, false, false, false, UNIT_EQ_TEST},
    {EFFECT_DYNAMICS, 33053, 169, DynamicsEngine, "Dynam.", IdsDynamicsLongName, 0x20, false, false, false,
     UNIT_DYNAMICS_TEST},
    {EFFECT_DC_REMOVAL, 33197, 0, DcRemovalEngine, nullptr, 0, 0, false, false, false, 0},
    {EFFECT_CHANNEL_SWAP, 33257, 0, ChannelSwapEngine, nullptr, 0, 0, false, false, false, 0},
    // Command 32918 names resampling; its dialog tells the launcher which of the three runs.
    {EFFECT_RESAMPLE, 32918, 110, ResampleEngine, "Resam.", 531, 0, true, false, false, 0},
    {EFFECT_TIME_STRETCH, 32918, 110, TimeStretchEngine, "Timestr.", 533, 0, true, false, false, 0},
    {EFFECT_PITCH_SHIFT, 32918, 110, PitchShiftEngine, "Pitch.", 532, 0, true, false, false, 0},
    {EFFECT_PLUGINS, 33368, 280, DxApplyEngine, "PlugIn", IdsDxLongName, kDxCopyBit, false, false, true, 37},
    {EFFECT_GRAPH_EQ, 33005, 1538, EqEngine, "Graf.Eq.", 522, 0x4, false, false, false, UNIT_PARAM_EQ_TEST},
    {EFFECT_DECLIP, 33260, 1561, DeclipEngine, "Declip.", 528, 0x100, false, true, true, 0},
};



std::vector<SampleInfo*> Channels(ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s);
    return out;
}

// The objects of a VIP in track order, then list order, that are selected.
std::vector<PlayListEntry*> SelectedObjects(const ProjektInfo* vip)
{
    std::vector<PlayListEntry*> out;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (object->pl_ObjFlags & OBJ_SELECTED)
                out.push_back(object);
    return out;
}

bool IsFirstChannelObject(const PlayListEntry* object)
{
    return object->pl_Projekt && object->pl_Sample == ListFirst<SampleInfo>(&object->pl_Projekt->pi_Samples);
}

// The other selected object that plays the other record of the same two-record recording over
// the same stretch; null when none.
PlayListEntry* FindStereoPartnerObject(const ProjektInfo* vip, const PlayListEntry* object)
{
    const ProjektInfo* src = object->pl_Projekt;
    if (!src || src->pi_Mode != 2)
        return nullptr;
    for (PlayListEntry* other : SelectedObjects(vip))
        if (other != object && other->pl_Projekt == src && other->pl_Sample != object->pl_Sample &&
            other->pl_SrcStart == object->pl_SrcStart && other->pl_SrcEnd == object->pl_SrcEnd)
            return other;
    return nullptr;
}

// Flags and buffers that a run leaves behind, put back on every way out of the launcher.
void CleanUp()
{
    AbortCheckOn = 0;
    AbortWarnLength = 0;
    AbortWarningKind = 0;
    ContinueFlag = 1;
    // The FFT filter's and the noise removal's real-time state is freed by their own dialogs and
    // runs; the flags are cleared so that a later run does not free twice.
    FftFilterRtAllocated = 0;
    NoiseRtAllocated = 0;
    // The master enhancer's work buffers go too: the master chain allocates them again, with the
    // buffer size of the day, at its next block.
    FreeRtFxBuffers();
}

// Re-points an object at the processed copy at Lo of its source.
void RepointObject(PlayListEntry* object, int32_t lo, int32_t shift, double factor)
{
    const int32_t m = object->pl_PosEnd - object->pl_Pos;
    const int32_t scaled = static_cast<int32_t>(m * factor);
    object->pl_SrcStart = lo;
    object->pl_SrcEnd = lo + scaled;
    object->pl_PosEnd = object->pl_Pos + scaled;
    if (object->pl_ObjFlags & OBJ_LOOP) {
        object->pl_LoopStart += shift;
        object->pl_LoopEnd += shift;
    }
}

int WaveSteps(ProjektInfo* project, const EffectTypeInfo& info, void* dialogResult)
{
    const int32_t type = info.et_Code;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    const int32_t n = r - l;
    double factor = 1.0;
    const bool onCopy = EffectWorksOnCopy(project, info) != 0;
    if (!onCopy) {
        if (!TakeUndoCopy(project, l, r, l, r, UNDO_REPLACE, type))
            return 0;
        AbortCheckOn = 1;
        RunFunction(info, project, project, dialogResult, nullptr, l, r, l, 0, &factor, RUN_WAVE_IN_PLACE);
        if (!ContinueFlag)
            EffectRedraw(project);
        return 1;
    }
    // On a copy: the engine leaves its output after the old end; nothing of the project is
    // replaced until that output is complete.
    const int32_t lo = project->pi_Length;
    factor = EffectLengthFactor(type);
    if (!SetProjektLength(project, lo + static_cast<int32_t>(n * factor)))
        return 0;
    // The pitch engine leaves exactly n frames, so the range keeps its length and the undo copy
    // can be taken before the run.
    if (type == EFFECT_PITCH_SHIFT && !TakeUndoCopy(project, l, r, l, r, UNDO_REPLACE, type)) {
        SetProjektLength(project, lo);
        return 0;
    }
    AbortCheckOn = 1;
    AbortWarnLength = 1;
    AbortWarningKind = kWarnPositionsChange;
    const int ok = RunFunction(info, project, project, dialogResult, nullptr, l, r, lo, 1, &factor, RUN_WAVE_COPY);
    AbortWarnLength = 0;
    AbortWarningKind = 0;
    if (!ok || !ContinueFlag) {
        SetProjektLength(project, lo);
        EffectRedraw(project);
        return 1;
    }
    const int32_t out = project->pi_Length - lo;
    int32_t d = 0;
    const bool movesTail = type != EFFECT_PITCH_SHIFT;
    const std::vector<SampleInfo*> ch = Channels(project);
    if (movesTail) {
        if (!TakeUndoCopy(project, l, r, l, l + out, UNDO_REPLACE, type)) {
            SetProjektLength(project, lo);
            EffectRedraw(project);
            return 0;
        }
        if (out > n) {
            if (!SetProjektLength(project, lo + 2 * out - n)) {
                SetProjektLength(project, lo);
                return 0;
            }
            for (SampleInfo* s : ch) {
                const int32_t c = ValuesPerFrame(s);
                CopySampleRangeBackward(s, s, r * c, (l + out) * c, (lo + out - r) * c, IdsDataToClip);
            }
            d = out - n;
        } else if (out < n) {
            for (SampleInfo* s : ch) {
                const int32_t c = ValuesPerFrame(s);
                CopySampleRange(s, s, r * c, (l + out) * c, (lo - r) * c, IdsDataToClip);
            }
        }
    }
    for (SampleInfo* s : ch) {
        const int32_t c = ValuesPerFrame(s);
        CopySampleRange(s, s, (lo + d) * c, l * c, out * c, IdsDataToClip);
    }
    SetProjektLength(project, lo + out - n);
    EffectRedraw(project);
    return 1;
}

int VipSteps(ProjektInfo* vip, const EffectTypeInfo& info, void* dialogResult)
{
    const int32_t type = info.et_Code;
    const bool onCopy = EffectWorksOnCopy(vip, info) != 0;
    int result = 1;
    bool processed = false;
    for (PlayListEntry* object : SelectedObjects(vip)) {
        ProjektInfo* src = object->pl_Projekt;
        if (!IsWave(src))
            continue;
        PlayListEntry* partner = FindStereoPartnerObject(vip, object);
        if (partner && !IsFirstChannelObject(object))
            continue;
        int32_t s = 0, e = 0;
        ObjectStretch(object, &s, &e);
        // Each source is changed in a step of its own, on the disk before the next one begins.
        WavTransaction step(src, std::clamp(s, 0, src->pi_Length));
        if (!step.Ok()) {
            result = 0;
            break;
        }
        EffectSetRange(src, s, e);
        double factor = 1.0;
        if (!onCopy) {
            AbortCheckOn = 1;
            RunFunction(info, src, src, dialogResult, object, s, e, s, 0, &factor, RUN_OBJECT_IN_PLACE);
            processed = true;
            EffectRedrawVips(src, 1);
            ContinueFlag = 1;
            continue;
        }
        const int32_t lo = src->pi_Length;
        factor = EffectLengthFactor(type);
        if (!SetProjektLength(src, lo + static_cast<int32_t>((e - s) * factor))) {
            // The objects processed before keep their changes; their undo snapshot is still taken.
            result = 0;
            break;
        }
        AbortCheckOn = 1;
        AbortWarnLength = 1;
        AbortWarningKind = kWarnPositionsChange;
        const int ok = RunFunction(info, src, src, dialogResult, object, s, e, lo, 1, &factor, RUN_OBJECT_COPY);
        AbortWarnLength = 0;
        AbortWarningKind = 0;
        if (!ok || !ContinueFlag) {
            SetProjektLength(src, lo);
            ContinueFlag = 1;
            continue;
        }
        processed = true;
        const int32_t shift = lo - object->pl_SrcStart;
        RepointObject(object, lo, shift, factor);
        if (partner)
            RepointObject(partner, lo, shift, factor);
        EffectSetRange(src, lo, lo + static_cast<int32_t>((e - s) * factor));
        FunctionHistoryName(src, lo, type);
        // The source grew by the copy: its window shows all of it, the copy included.
        ProjektViews().ShowWholeProjekt(src);
        EffectRedraw(src);
        EffectRedrawVips(src, 1);
    }
    if (processed)
        CreateUndoProjekt(vip, EffectLongNameId(vip, type));
    EffectRedraw(vip);
    return result;
}

} // namespace

void SetEffectCopyBit(uint32_t bit, bool on)
{
    if (on)
        EffectCopyOptions |= bit;
    else
        EffectCopyOptions &= ~bit;
    Settings.UndoFunctionFlags = static_cast<int32_t>(EffectCopyOptions);
}

std::span<const EffectTypeInfo> EffectTypes()
{
    return kEffectTypes;
}

namespace {

// Rows registered by higher libraries; a deque keeps the rows where they are, so the pointers
// FindEffectType hands out stay valid.
std::deque<EffectTypeInfo>& RegisteredTypes()
{
    static std::deque<EffectTypeInfo> rows;
    return rows;
}

} // namespace

void RegisterEffectType(const EffectTypeInfo& row)
{
    if (!FindEffectType(row.et_Code))
        RegisteredTypes().push_back(row);
}

const EffectTypeInfo* FindEffectType(int32_t code)
{
    for (const EffectTypeInfo& e : kEffectTypes)
        if (e.et_Code == code)
            return &e;
    for (const EffectTypeInfo& e : RegisteredTypes())
        if (e.et_Code == code)
            return &e;
    return nullptr;
}

const EffectTypeInfo* FindEffectTypeByCommand(unsigned command)
{
    for (const EffectTypeInfo& e : kEffectTypes)
        if (e.et_Command == command)
            return &e;
    for (const EffectTypeInfo& e : RegisteredTypes())
        if (e.et_Command == command)
            return &e;
    return nullptr;
}

int EffectWorksOnCopy(const ProjektInfo* project, const EffectTypeInfo& type)
{
    if (type.et_AlwaysCopy)
        return 1;
    if (IsVip(project))
        return (EffectCopyOptions & type.et_CopyBit) != 0;
    return 0;
}

int EffectWorksOnCopy(const ProjektInfo* project, int32_t type)
{
    const EffectTypeInfo* info = FindEffectType(type);
    return info ? EffectWorksOnCopy(project, *info) : 0;
}

int EffectCopiesRangeFirst(int32_t type)
{
    switch (type) {
    case 5: case 10: case 30: case 31: case 32: case 34: case 35:
        return 1;
    default:
        return 0;
    }
}

double EffectLengthFactor(int32_t type)
{
    switch (type) {
    case EFFECT_TIME_STRETCH:
    case EFFECT_RESAMPLE:
        return StretchFactor;
    case EFFECT_PITCH_SHIFT:
        return 1.0 / StretchFactor + 1.0;
    case EFFECT_PLUGINS:
        return 0.0;
    default:
        return 1.0;
    }
}

int CheckEffectBitDepth(const ProjektInfo* project)
{
    bool ok = true;
    if (IsWave(project)) {
        const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
        ok = first && first->si_Bits > 8;
    } else if (IsVip(project)) {
        for (const PlayListEntry* object : SelectedObjects(project))
            if (!object->pl_Sample || object->pl_Sample->si_Bits <= 8)
                ok = false;
    }
    if (ok)
        return 1;
    MsgBoxId(IdsNeed16Bit, MB_OK);
    return 0;
}

void FunctionHistoryName(ProjektInfo* wave, int32_t position, int32_t type)
{
    const EffectTypeInfo* info = FindEffectType(type);
    const char* shortName = info && info->et_ShortName ? info->et_ShortName : "";
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char name[96];
    std::snprintf(name, sizeof name, "%s %02d/%02d/%02d %02d:%02d:%02d", shortName, t.tm_mon + 1, t.tm_mday,
                  t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
    RangeEntryDesc desc{position, position, 0, 0, name};
    NewCursorEntry(wave, &desc);
}

int32_t EffectLongNameId(const ProjektInfo*, int32_t type)
{
    const EffectTypeInfo* info = FindEffectType(type);
    return info ? info->et_LongNameId : 0;
}

int CopyProjektRange(ProjektInfo* src, ProjektInfo* dst, int32_t from, int32_t count, int32_t to, int textId)
{
    const std::vector<SampleInfo*> a = Channels(src), b = Channels(dst);
    int ok = 1;
    for (size_t i = 0; i < a.size() && i < b.size() && ContinueFlag; ++i) {
        const int32_t c = ValuesPerFrame(a[i]);
        if (!CopySampleRange(a[i], b[i], from * c, to * c, count * c, textId))
            ok = 0;
    }
    return ContinueFlag ? ok : 0;
}

int SetProjektLength(ProjektInfo* project, int32_t n)
{
    if (!project || n < 0)
        return 0;
    const int32_t lo = project->pi_Length;
    if (IsWave(project)) {
        const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
        if (!first)
            return 0;
        // 64-bit: the product overflows 32 bits long before the limit is reached.
        const int64_t b = int64_t(ValuesPerFrame(first)) * first->si_BytesPerSample * project->pi_Mode;
        if (b * n > 2140000000LL) {
            MsgBoxId(IdsTooLarge2GB, MB_OK);
            return 0;
        }
        int64_t grow = b * (int64_t(n) - lo);
        grow += grow / 128;
        if (grow > 0) {
            const uint64_t free = GetDriveFreeBytes(project->pi_Directory);
            if (free != DriveFreeUnknown && uint64_t(grow) + 1000 > free) {
                char freeText[32], growText[32];
                FormatSampleCount64(static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX)), freeText);
                FormatSampleCount64(grow, growText);
                const std::string text = LowDiskSpaceText(project->pi_Directory, freeText, growText);
                if (AskUserText(text.c_str(), IdsContinue, IdsCancelRun) == 0)
                    return 0;
            }
        }
        if (!ResizeProjektChannels(project, n))
            return 0;
    }
    project->pi_Length = n;
    ++project->pi_Changes;
    return 1;
}

int RunFunction(const EffectTypeInfo& info, ProjektInfo* dst, ProjektInfo* src, void* dialogResult,
                PlayListEntry* object, int32_t left, int32_t right, int32_t dest, int32_t onCopy, double* factor,
                int32_t mode)
{
    const int32_t n = right - left;
    EffectRun run{dst, src, dialogResult, object, info.et_Code, left, right, dest, onCopy, factor, mode};
    if (onCopy && info.et_FirstCopy) {
        if (!CopyProjektRange(src, dst, left, n, dest, IdsCreateUndoFile))
            return 0;
        run.er_Left = dest;
        run.er_Right = dest + n;
        run.er_OnCopy = 0;
    }
    if (!info.et_Engine)
        return 1;
    return info.et_Engine(run);
}

int RunFunction(ProjektInfo* dst, ProjektInfo* src, void* dialogResult, PlayListEntry* object, int32_t type,
                int32_t left, int32_t right, int32_t dest, int32_t onCopy, double* factor, int32_t mode)
{
    const EffectTypeInfo* info = FindEffectType(type);
    if (!info)
        return 1;
    return RunFunction(*info, dst, src, dialogResult, object, left, right, dest, onCopy, factor, mode);
}

int RunEffectSteps(ProjektInfo* project, const EffectTypeInfo& info, void* dialogResult)
{
    if (!IsWave(project) && !IsVip(project))
        return 0;
    if (!CheckProjektWritable(project, 1)) {
        CleanUp();
        return 0;
    }
    // The windows hear of the step once it is whole, each change once.
    ProjektChangeBatch batch;
    int result = 0;
    if (IsWave(project)) {
        // One step on the project's files, from the range's start: a run that fails to write
        // is taken back whole, and a finished one is on the disk when the launcher returns.
        // A run in place writes its range alone; one on a copy grows the project and moves the tail.
        const int32_t l = std::clamp(project->pi_RangeInfo.ri_Left, 0, project->pi_Length);
        const int32_t r = std::clamp(project->pi_RangeInfo.ri_Right, l, project->pi_Length);
        WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything,
                            EffectWorksOnCopy(project, info) ? -1 : r);
        if (step.Ok())
            result = step.Finish(WaveSteps(project, info, dialogResult));
        SaveWhereFilesDiffer(project);
    } else {
        result = VipSteps(project, info, dialogResult);
    }
    CleanUp();
    return result;
}

void ObjectStretch(const PlayListEntry* object, int32_t* s, int32_t* e)
{
    *s = object->pl_SrcStart;
    *e = object->pl_SrcEnd;
    if (object->pl_ObjFlags & OBJ_LOOP) {
        *s = std::min(object->pl_SrcStart, object->pl_LoopStart);
        *e = object->pl_LoopEnd;
    }
}

void SelectObjectStretch(const PlayListEntry* object)
{
    if (!object || !object->pl_Projekt)
        return;
    int32_t s = 0, e = 0;
    ObjectStretch(object, &s, &e);
    EffectSetRange(object->pl_Projekt, s, e);
}
