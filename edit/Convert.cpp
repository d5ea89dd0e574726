#include "edit/Convert.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/RecordFileBits.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/WavTransaction.h"
#include "store/WaveUndo.h"

namespace {

constexpr int IdsCopyingSamples = 61303;

// The float format is shown and scaled like 24 bits.
int32_t ScaleBits(int32_t bits)
{
    return bits == 32 ? 24 : bits;
}

SampleFormatSpec SpecFor(const SampleInfo* first, int32_t targetBits)
{
    return {targetBits, first->si_Bits, MemoryWidthOfBits(targetBits), first->si_BytesPerSample};
}

int32_t ShiftValue(int32_t v, int32_t d)
{
    if (d > 0)
        return int32_t(int64_t(v) * (int64_t(1) << d));
    return v >> -d;
}

float ScaleValue(float v, int32_t d)
{
    return d >= 0 ? v * float(int64_t(1) << d) : v / float(int64_t(1) << -d);
}

// The value bands that follow the samples: the current range's, every channel view's, every
// named range's.
void RescaleValueBands(ProjektInfo* p, int32_t sourceBits, int32_t targetBits)
{
    const int32_t d = ScaleBits(targetBits) - ScaleBits(sourceBits);
    if (d == 0)
        return;
    p->pi_RangeInfo.ri_Top = ShiftValue(p->pi_RangeInfo.ri_Top, d);
    p->pi_RangeInfo.ri_Bottom = ShiftValue(p->pi_RangeInfo.ri_Bottom, d);
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        for (TrackSectionView& v : s->si_DisplayViews) {
            v.tsv_TopValue = ScaleValue(v.tsv_TopValue, d);
            v.tsv_BottomValue = ScaleValue(v.tsv_BottomValue, d);
            v.tsv_Drawn.TopValue = ScaleValue(v.tsv_Drawn.TopValue, d);
            v.tsv_Drawn.BottomValue = ScaleValue(v.tsv_Drawn.BottomValue, d);
        }
    }
    for (PlayListEntry* r : ListItems<PlayListEntry>(p->pi_Ranges)) {
        r->pl_Low = ShiftValue(r->pl_Low, d);
        r->pl_High = ShiftValue(r->pl_High, d);
    }
}

// Sets the record and its overview levels to the new bit count (the width stays).
void SetRecordBits(SampleInfo* s, int32_t bits)
{
    SetSampleFormat(s, bits, s->si_BytesPerSample);
    for (SampleInfo* level = s->si_SubSample; level; level = level->si_SubSample)
        SetSampleFormat(level, bits, level->si_BytesPerSample);
}

// The storage flags a new project takes from a record: its layout, never how its files were found.
uint32_t CopyFlags(uint32_t flags)
{
    return flags & ~(MEM_EXISTING | MEM_EXTTEXT);
}

// Whether `path` names the project's own file: its files are open, and a new project never
// takes their place.
bool IsOwnFile(ProjektInfo* project, const char* path)
{
    char own[kMaxPathChars];
    GetProjektPath(project, own);
    return strcasecmp(FileResolveCase(own).c_str(), FileResolveCase(path).c_str()) == 0;
}

// Makes a new project and fills it with its writes held: the writes go to the new project's
// own (temporary) files, and one that fails (a full disk) is told once, naming the file the user
// chose at `path`, once the new project is gone. Cut short by the user or by a write, it is no
// copy: it goes. The new project, or null after the one message.
template <class Create, class Fill>
ProjektInfo* MakeWhole(const char* path, Create create, Fill fill)
{
    ProjektInfo* copy = nullptr;
    bool whole = true, writeFailed = false, created = false;
    {
        FileErrorHold hold;
        QuietFileWriteErrors quiet;
        const int64_t failuresBefore = FileChangeFailureCount();
        copy = create();
        created = copy != nullptr;
        if (copy)
            whole = fill(copy);
        writeFailed = hold.Failed() || FileChangeFailureCount() != failuresBefore;
        if (copy && (!whole || writeFailed || ContinueFlag != 1)) {
            CloseAndDeleteProjekt(copy);
            copy = nullptr;
        }
    }
    if (!copy) {
        if (writeFailed)
            ShowFileMessage(IdsFileNotWritten, path);
        else if (!created)
            MsgBoxId(IdsConvertCannotOpen, MB_OK);
    }
    return copy;
}

// Makes the new project: a hard-disk project under the temporary name of a project that takes
// the place of the files of its name once it is whole (PlaceTemporaryProjekt), a RAM project
// under its own name. In the float form when the request asks for 32 bits.
ProjektInfo* CreateTarget(NewProjektInfo* request, const char* folder, const char* name, std::string* temporary)
{
    const bool hd = (request->np_Flags & MEM_HD) != 0;
    *temporary = hd ? BeginTemporaryProjekt(folder, name) : std::string(name);
    request->np_Name = temporary->c_str();
    request->np_Directory = folder;
    ProjektInfo* made = ProjektViews().CreateProjektWindow(request);
    if (!made && hd)
        RemoveTemporaryProjektFiles(folder, temporary->c_str());
    return made;
}

// False: the new project closed, its files deleted; a hard-disk project's failure told once,
// naming the user's project file.
bool EndTarget(ProjektInfo* copy, const char* folder, const char* name)
{
    if (copy->pi_StorageFlags & MEM_HD)
        return PlaceTemporaryProjekt(copy, folder, name) != 0;
    if (!SaveWaveProjekt(copy)) {
        CloseAndDeleteProjekt(copy);
        return false;
    }
    ProjektViews().TitleChanged(copy);
    return true;
}

class ContinueScope {
public:
    ContinueScope() : m_saved(ContinueFlag) { ContinueFlag = 1; }
    ~ContinueScope() { ContinueFlag = m_saved; }
    ContinueScope(const ContinueScope&) = delete;
    ContinueScope& operator=(const ContinueScope&) = delete;

private:
    int32_t m_saved;
};

// Whether a change of the project to `bits` in place rewrites the layout of a channel file: 24
// bits lie packed in three bytes, the float format in four, while both are floats in memory.
bool RelaysFiles(ProjektInfo* project, int32_t bits)
{
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (s->si_Extension && s->si_BytesPerSample == 4 && FileBytesPerSample(bits) != s->si_FileBytesPerSample)
            return true;
    return false;
}

// The step of an in-place change: one that rewrites the channel files' layout journals every
// channel file whole, any other the samples it changes.
int32_t StepKind(ProjektInfo* project, int32_t bits)
{
    return RelaysFiles(project, bits) ? WJ_EDIT | WJ_EVERY_FILE : WJ_EDIT;
}
int32_t StepEnd(ProjektInfo* project, int32_t bits)
{
    return RelaysFiles(project, bits) ? -1 : project->pi_Length;
}

// The records take back the bits they had, with the value bands.
void PutBackBits(ProjektInfo* project, const std::vector<int32_t>& oldBits, const SampleFormatSpec& spec)
{
    size_t i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (i < oldBits.size())
            SetRecordBits(s, oldBits[i++]);
    RescaleValueBands(project, spec.sfs_TargetBits, spec.sfs_SourceBits);
}

std::vector<int32_t> BitsOf(ProjektInfo* project)
{
    std::vector<int32_t> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s->si_Bits);
    return out;
}

ProjektInfo* ConvertInPlace(ProjektInfo* project, const SampleFormatSpec& spec)
{
    // Between 24 bits and the float format the samples in memory stay; a hard-disk project's
    // channel files change their layout, all of them in one step, and its project file follows
    // them (it names the format the files hold).
    const bool relaid = RelaysFiles(project, spec.sfs_TargetBits);
    WavTransaction step(project, 0, StepKind(project, spec.sfs_TargetBits), WavTransaction::Keeps::Everything,
                        StepEnd(project, spec.sfs_TargetBits));
    if (!step.Ok())
        return nullptr;
    const std::vector<int32_t> oldBits = BitsOf(project);
    const int32_t n = project->pi_Mode;
    int32_t i = 0;
    bool failed = false;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        if (spec.sfs_SourceWidth != 4 || spec.sfs_TargetWidth != 4) {
            SampleFormatSpec own = spec;
            own.sfs_SourceBits = s->si_Bits;
            const SampleRunResult r = ConvertPages(s, s, 0, 0, s->si_Length, own, i, n);
            if (r.failed)
                ContinueFlag = 0;
            SetRecordBits(s, spec.sfs_TargetBits);
        } else if (!ChangeRecordFileBits(s, spec.sfs_TargetBits)) {
            // Float to float keeps every value; only a channel file's layout may change.
            failed = true;
            break;
        }
        ++i;
        if (ContinueFlag != 1)
            break;
    }
    RescaleValueBands(project, spec.sfs_SourceBits, spec.sfs_TargetBits);
    if (failed || !step.Commit()) {
        // The files and the samples are back as they were, and so is their generation.
        step.RollBack();
        PutBackBits(project, oldBits, spec);
        ProjektViews().ProjektChanged(project);
        return nullptr;
    }
    if (relaid)
        SaveWaveProjekt(project);
    ProjektViews().SamplesChanged(project, nullptr, 0, project->pi_Length);
    ProjektViews().ProjektChanged(project);
    ProjektViews().TitleChanged(project);
    return project;
}

// Fills the new project with the source's samples in the target's format, with the views,
// ranges and markers. False when a channel could not be converted whole.
bool ConvertInto(ProjektInfo* project, ProjektInfo* copy, const SampleFormatSpec& spec)
{
    copy->pi_Displays = project->pi_Displays;
    copy->pi_ObjectView = project->pi_ObjectView;
    copy->pi_GridShown = project->pi_GridShown;
    copy->pi_TimeUnit = project->pi_TimeUnit;
    copy->pi_ActiveDisplay = 0;
    copy->pi_Saved = 0;
    MarkActiveDisplaySection(copy);
    ResetViewRanges(copy);

    bool whole = true;
    const int32_t n = project->pi_Mode;
    for (int32_t i = 0; i < n && ContinueFlag == 1; ++i) {
        SampleInfo* a = GetProjektSample(project, i);
        SampleInfo* b = GetProjektSample(copy, i);
        if (!a || !b) {
            whole = false;
            break;
        }
        SampleFormatSpec own = spec;
        own.sfs_SourceBits = a->si_Bits;
        const int32_t count = a->si_Length;
        MarkBlocksDirty(b, 0, count);
        const SampleRunResult run = ConvertPages(a, b, 0, 0, count, own, i, n);
        if (run.failed || run.done != std::min(count, b->si_Length))
            whole = false;
        for (int k = 0; k < 3; ++k)
            b->si_DisplayViews[k] = a->si_DisplayViews[k];
    }
    copy->pi_SampleRate = project->pi_SampleRate;
    CopyRangeEntries(project, copy, 0, project->pi_Length);
    CopyCursorEntries(project, copy, 0, project->pi_Length + 1);
    RescaleValueBands(copy, spec.sfs_SourceBits, spec.sfs_TargetBits);
    return whole;
}

ProjektInfo* ConvertIntoNew(ProjektInfo* project, const SampleFormatSpec& spec)
{
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, project->pi_Directory);
    ProposeConvertName(project, spec.sfs_TargetBits, name);
    if (!FileDialogById(IdsConvertSaveTitle, folder, name, IdsConvertHdFilter, FileDialogSave))
        return nullptr;
    const bool ram = (first->si_Flags & MEM_RAM) != 0;
    if (ram)
        SetExtRAP(name, 1);
    else
        SetExtHDP(name, 1);
    char path[kMaxPathChars];
    if (!MakeFullPathTo(folder, name, path))
        return nullptr;
    if (IsOwnFile(project, path)) {
        MsgBoxId(IdsProjektStillOpen, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }

    NewProjektInfo r{};
    r.np_Length = project->pi_Length;
    r.np_Bits = spec.sfs_TargetBits;
    r.np_Flags = CopyFlags(first->si_Flags);
    r.np_Count = project->pi_Mode;
    r.np_Kind = PK_WAVE;
    r.np_ShowWindow = 1;
    r.np_SampleRate = project->pi_SampleRate;
    r.np_Tempo = 120.0;
    r.np_PPQ = 384;
    r.np_Name = name;
    r.np_Directory = folder;
    // The files of that name are replaced only when the user says so, and only once the new
    // project is whole: until then they hold the project they held.
    if (!ram && !MayReplaceProjektFilesOf(folder, name, r.np_Flags, r.np_Count))
        return nullptr;
    if (!CheckDiskSpaceForProject(project, &r))
        return nullptr;
    std::string temporary;
    ContinueScope scope;
    ProjektInfo* copy = MakeWhole(
        path, [&] { return CreateTarget(&r, folder, name, &temporary); },
        [&](ProjektInfo* made) { return ConvertInto(project, made, spec); });
    if (!copy)
        return nullptr;
    if (!EndTarget(copy, folder, name))
        return nullptr;
    copy->pi_Changes = project->pi_Changes + 1;
    project->pi_Changes = 0;
    ProjektViews().TitleChanged(copy);
    ProjektViews().TitleChanged(project);
    ProjektViews().ProjektChanged(copy);
    return copy;
}

} // namespace

int32_t MemoryWidthOfBits(int32_t bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

void ValueRangeOfBits(int32_t bits, int32_t* minValue, int32_t* maxValue)
{
    const int32_t n = ScaleBits(bits) - 1;
    *minValue = -(int32_t(1) << n);
    *maxValue = (int32_t(1) << n) - 1;
}

void ProposeConvertName(const ProjektInfo* project, int32_t targetBits, char* out)
{
    const SampleInfo* first = project ? ListFirst<SampleInfo>(&project->pi_Samples) : nullptr;
    const int32_t sourceBits = first ? first->si_Bits : 16;
    char stem[kMaxPathChars];
    CopyText(stem, sizeof stem, project ? project->pi_Name : "");
    if (char* dot = std::strrchr(stem, '.'))
        *dot = 0;
    char suffix[16];
    if (MemoryWidthOfBits(targetBits) == 4 && sourceBits == 16)
        CopyText(suffix, sizeof suffix, targetBits == 24 ? "_24b" : "_flt");
    else
        std::snprintf(suffix, sizeof suffix, "_%ldb", long(targetBits));
    std::snprintf(out, kMaxPathChars, "%.*s%s.HDP", int(kMaxPathChars - 24), stem, suffix);
}

ProjektInfo* ConvertProjektBits(ProjektInfo* project, const SampleFormatSpec& spec)
{
    if (!IsWave(project) || !ListFirst<SampleInfo>(&project->pi_Samples))
        return nullptr;
    if (spec.sfs_TargetWidth == spec.sfs_SourceWidth)
        return ConvertInPlace(project, spec);
    return ConvertIntoNew(project, spec);
}

namespace {

// An in-place change with its undo copy as one step on the project's files.
ProjektInfo* ConvertInPlaceWithUndo(ProjektInfo* project, const SampleFormatSpec& spec)
{
    WavTransaction step(project, 0, StepKind(project, spec.sfs_TargetBits), WavTransaction::Keeps::Everything,
                        StepEnd(project, spec.sfs_TargetBits));
    if (!step.Ok())
        return nullptr;
    if (!TakeUndoCopy(project, 0, project->pi_Length, 0, project->pi_Length, UNDO_REPLACE, IdsBitChangeUndo))
        return nullptr;
    const std::vector<int32_t> oldBits = BitsOf(project);
    const bool relaid = RelaysFiles(project, spec.sfs_TargetBits);
    ProjektInfo* done = ConvertProjektBits(project, spec);
    if (done && step.Commit()) {
        // The project file names the format the channel files now hold.
        if (relaid)
            SaveWaveProjekt(project);
        return done;
    }
    // Taken back: the samples are as they were, and so is their generation.
    step.RollBack();
    if (done) {
        PutBackBits(project, oldBits, spec);
        ProjektViews().ProjektChanged(project);
    }
    return nullptr;
}

} // namespace

ProjektInfo* ChangeBitResolutionTo(ProjektInfo* project, int32_t bits)
{
    if (!IsWave(project) || bits < 1 || (bits > 16 && bits != 24))
        return nullptr;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first || first->si_Bits == bits)
        return nullptr;
    const SampleFormatSpec spec = SpecFor(first, bits);
    if (spec.sfs_TargetWidth != spec.sfs_SourceWidth)
        return ConvertProjektBits(project, spec);
    return ConvertInPlaceWithUndo(project, spec);
}

ProjektInfo* ConvertProjektBitsQuick(ProjektInfo* project, int which)
{
    if (!IsWave(project))
        return nullptr;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    const int32_t bits = which ? 32 : 16;
    if (!first || first->si_Bits == bits)
        return nullptr;
    const SampleFormatSpec spec = SpecFor(first, bits);
    // A hard-disk project whose channel files change their layout can be taken back like the
    // other change in place.
    if (spec.sfs_TargetWidth == spec.sfs_SourceWidth && RelaysFiles(project, bits))
        return ConvertInPlaceWithUndo(project, spec);
    return ConvertProjektBits(project, spec);
}

int32_t CurrentChannelLayout(const ProjektInfo* project)
{
    if (!project)
        return LAYOUT_MONO;
    if (project->pi_Mode == 2)
        return LAYOUT_TWO_MONO;
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (project->pi_Mode == 1 && first && (first->si_Flags & MEM_STEREO))
        return LAYOUT_STEREO;
    return LAYOUT_MONO;
}

ProjektInfo* SaveInFormatAs(ProjektInfo* project, const SaveFormatChoice& choice)
{
    if (!IsWave(project))
        return nullptr;
    // The folder of projects of the chosen kind, the project's own when it is of that kind.
    char* kindFolder = choice.sfc_Hd ? Settings.HDDirectory : Settings.RamDirectory;
    const bool sameKind = choice.sfc_Hd ? (project->pi_StorageFlags & MEM_HD) != 0
                                        : (project->pi_StorageFlags & MEM_RAM) != 0;
    if (sameKind && *project->pi_Directory)
        CopyText(kindFolder, SettingsPathMax, project->pi_Directory);
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, kindFolder);
    CopyText(name, sizeof name, project->pi_Name);
    if (choice.sfc_Hd)
        SetExtHDP(name, 1);
    else
        SetExtRAP(name, 1);
    // The project's own files are in use: the proposal is a free name beside them.
    if (choice.sfc_Hd)
        ProposeFreeProjektName(folder, name);
    if (!FileDialogById(IdsConvertSaveTitle, folder, name, choice.sfc_Hd ? IdsConvertHdFilter : IdsConvertRamFilter,
                        FileDialogSave))
        return nullptr;
    if (choice.sfc_Hd)
        SetExtHDP(name, 1);
    else
        SetExtRAP(name, 1);
    char path[kMaxPathChars];
    if (!MakeFullPathTo(folder, name, path))
        return nullptr;
    return SaveInFormatTo(project, choice, path);
}

namespace {

// Fills the new project with the source's samples in the chosen layout, with the ranges and
// markers. False when a channel could not be copied whole.
bool TransferInto(ProjektInfo* project, ProjektInfo* copy, int32_t from, int32_t to)
{
    copy->pi_Displays = 1;
    copy->pi_ActiveDisplay = 0;
    copy->pi_ObjectView = project->pi_ObjectView;
    copy->pi_GridShown = project->pi_GridShown;
    copy->pi_TimeUnit = project->pi_TimeUnit;
    copy->pi_SampleRate = project->pi_SampleRate;
    MarkActiveDisplaySection(copy);
    ResetViewRanges(copy);

    const int32_t frames = project->pi_Length;
    SampleInfo* a = GetProjektSample(project, 0);
    SampleInfo* b = GetProjektSample(project, 1);
    SampleInfo* x = GetProjektSample(copy, 0);
    SampleInfo* y = GetProjektSample(copy, 1);
    SampleRunResult run;
    bool whole = true;
    if (from == to) {
        for (int32_t i = 0; i < project->pi_Mode && whole && ContinueFlag == 1; ++i) {
            SampleInfo* s = GetProjektSample(project, i);
            SampleInfo* t = GetProjektSample(copy, i);
            const int32_t values = s && t ? std::min(s->si_Length, t->si_Length) : 0;
            if (!s || !t)
                whole = false;
            else {
                MarkBlocksDirty(t, 0, values);
                whole = CopySampleRange(s, t, 0, 0, values, IdsCopyingSamples) != 0;
            }
        }
    } else {
        LayoutTransfer kind = LayoutTransfer::Average;
        if (from == LAYOUT_TWO_MONO)
            kind = to == LAYOUT_MONO ? LayoutTransfer::Average : LayoutTransfer::Interleave;
        else if (from == LAYOUT_STEREO)
            kind = to == LAYOUT_MONO ? LayoutTransfer::StereoMono : LayoutTransfer::Split;
        else
            kind = to == LAYOUT_TWO_MONO ? LayoutTransfer::Duplicate : LayoutTransfer::Double;
        run = TransferLayoutRun(kind, a, b, x, y, frames);
        whole = !run.failed && run.done == frames;
    }
    CopyRangeEntries(project, copy, 0, project->pi_Length);
    CopyCursorEntries(project, copy, 0, project->pi_Length + 1);
    copy->pi_RangeInfo.ri_Left = copy->pi_RangeInfo.ri_Right = 0;
    ResetViewRanges(copy);
    return whole;
}

} // namespace

ProjektInfo* SaveInFormatTo(ProjektInfo* project, const SaveFormatChoice& choice, const char* path)
{
    if (!IsWave(project) || !path)
        return nullptr;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return nullptr;
    const int32_t from = CurrentChannelLayout(project);
    const int32_t to = choice.sfc_Layout;
    if (to < LAYOUT_MONO || to > LAYOUT_STEREO) {
        INTERNAL_ERROR("Unknown SourceFormat");
        return nullptr;
    }
    // The project's own files are never the target.
    if (IsOwnFile(project, path)) {
        MsgBoxId(IdsProjektStillOpen, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    if (!*folder)
        CopyText(folder, sizeof folder, ".");

    NewProjektInfo r{};
    r.np_Length = project->pi_Length;
    r.np_Bits = first->si_Bits;
    r.np_Flags = (choice.sfc_Hd ? MEM_HD : MEM_RAM) | (choice.sfc_Wave ? MEM_WAVEHEADER : 0u) |
                 (to == LAYOUT_STEREO ? MEM_STEREO : 0u);
    r.np_Count = to == LAYOUT_TWO_MONO ? 2 : 1;
    r.np_Kind = PK_WAVE;
    r.np_ShowWindow = 1;
    r.np_SampleRate = project->pi_SampleRate;
    r.np_Tempo = project->pi_Tempo;
    r.np_PPQ = project->pi_PPQ;
    r.np_Name = name;
    r.np_Directory = folder;
    const bool hd = choice.sfc_Hd != 0;
    // The files of that name are replaced only when the user says so, and only once the new
    // project is whole: until then they hold the project they held.
    if (hd && !MayReplaceProjektFilesOf(folder, name, r.np_Flags, r.np_Count))
        return nullptr;
    if (!CheckDiskSpaceForProject(project, &r))
        return nullptr;

    const std::string temporary = hd ? BeginTemporaryProjekt(folder, name) : std::string(name);
    r.np_Name = temporary.c_str();
    ContinueScope scope;
    ProjektInfo* copy = MakeWhole(
        path,
        [&] {
            ProjektInfo* made = CreateProjektForFile(&r);
            if (!made && hd)
                RemoveTemporaryProjektFiles(folder, temporary.c_str());
            return made;
        },
        [&](ProjektInfo* made) { return TransferInto(project, made, from, to); });
    if (!copy)
        return nullptr;
    if (!EndTarget(copy, folder, name))
        return nullptr;
    // A RAM project has no file until the user saves it.
    copy->pi_Changes = hd ? 0 : 1;
    if (from == to)
        RetargetObjects(project, copy, 0, 1);
    ProjektViews().ProjektChanged(copy);
    return copy;
}
