/*
 * Renders a project without a device by opening output units and calling the buffer filler in a
 * loop. The 16-bit frames then go to a WAV file, to another project's sample record, or to a
 * caller that pulls bytes. A first fill primes the mix, because a finished buffer comes one call
 * late; after that, one fill yields one finished buffer. Setup and Stream are file-wide, so one
 * render or stream can run at a time. What BeginRender changes stays in force until EndRender, and
 * a stream has to be closed with EndRenderStream.
 */
#include "engine/mix/Render.h"
#include "engine/plugins/PlugInChain.h"

#include <algorithm>
#include <cstring>

#include "engine/play/FillBuffers.h"
#include "engine/master/MasterSection.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "platform/UiBridge.h"
#include "store/Overview.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace {

constexpr int IdsNeedRange = 61266;

// What BeginRender changed, for EndRender.
struct RenderSetup {
    int32_t Routing = 1;
    uint32_t MasterFlags = 0;
    // Routing and MasterFlags count only while this is set. EndRender clears it before restoring,
    // so a second EndRender does not write old values back again.
    bool Active = false;
};
RenderSetup Setup;

// The render stream.
struct RenderStream {
    PU* Unit = nullptr;
    ProjektInfo* Project = nullptr;
    // The unit buffer being read; ReadOffset counts the bytes, not frames, already taken from it.
    int32_t ReadIndex = 0;
    int32_t ReadOffset = 0;
    bool FirstSkip = false;
    int32_t SavedBuffer = 0;
};
RenderStream Stream;

// The next buffer of the render loop (wave projects compute their range first).
int FillNext(PU* unit)
{
    if (unit->pu_Projekt->pi_Kind != PK_VIP && !ComputePlayRange(unit))
        return 0;
    return FillOutputBuffer(unit, 1, -1, 0);
}

// Stores the low byte first whatever the host's byte order is, and drops the bits above 16: 44100
// (0xAC44) becomes 44 AC.
void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v)
{
    PutLE16(p, v & 0xFFFF);
    PutLE16(p + 2, v >> 16);
}

} // namespace

int BeginRender(ProjektInfo* project)
{
    if (!project)
        return 0;
    // The old values are taken before anything changes. Two calls without an EndRender between
    // them would save the forced routing and flags as if they were the originals.
    Setup.Routing = project->pi_OutputCount;
    if (project->pi_OutputCount != 1)
        project->pi_OutputCount = 1;
    Setup.MasterFlags = CurrentMixMaster->mm_Flags;
    Setup.Active = true;
    // No AUX send plays on a device of its own while rendering.
    CurrentMixMaster->mm_Flags &= ~(MM_AUX1_OWNDEVICE | MM_AUX2_OWNDEVICE);
    for (PU& u : AOUTable)
        u.pu_Master = 0;
    StartProjectChains(project);
    const MixMaster* m = CurrentMixMaster;
    // AUX sends and bus chains need several units, so this layout opens every device in use. The
    // first one that is no AUX send becomes the only master; AUX units are opened with their
    // device number, the others with -1.
    if (project->pi_Kind == PK_VIP &&
        ((m->mm_Flags & (MM_AUX1_ON | MM_AUX2_ON)) || m->mm_BusChain1 || m->mm_BusChain2)) {
        PlayLayout = LAYOUT_AUX;
        bool haveMaster = false;
        for (int32_t i = 0; i < AOUCount; ++i) {
            if (!DeviceInUse(i))
                continue;
            const bool aux = AuxSendOfDevice(i) != 0;
            if (!aux && !haveMaster) {
                AOUTable[i].pu_Master = 1;
                haveMaster = true;
            }
            if (!OpenAOUForProject(&AOUTable[i], project, aux ? i : -1, nullptr))
                return 0;
        }
        if (haveMaster)
            return 1;
        // No unit was in use: render through unit 0 alone.
    }
    PlayLayout = LAYOUT_SINGLE;
    AOUTable[0].pu_Master = 1;
    return OpenAOUForProject(&AOUTable[0], project, -1, nullptr);
}

void EndRender(ProjektInfo* project)
{
    // Stopping and closing happen whether or not a render is active, and before the restore, so
    // the units are closed by the time the routing and flags change back.
    StopAllAOU(project);
    StopProjectChains(project);
    CloseAllAOU();
    if (!Setup.Active)
        return;
    Setup.Active = false;
    CurrentMixMaster->mm_Flags = Setup.MasterFlags;
    if (project)
        project->pi_OutputCount = Setup.Routing;
}

int RenderProjectToFile(ProjektInfo* project, MMFile* file, const char* path, int32_t frames)
{
    if (!project || !file)
        return 0;
    CloseAllAOU();
    // Range and play mode are put back at the end on success and failure alike, also when
    // BeginRender fails.
    const RangeInfo savedRange = project->pi_RangeInfo;
    const int32_t savedMode = project->pi_PlayMode;
    frames = std::min(frames, project->pi_Length);
    project->pi_RangeInfo.ri_Left = 0;
    project->pi_RangeInfo.ri_Right = frames;
    CurrentProjekt = project;
    project->pi_PlayMode = PM_ONCE;
    FlushProjectPages(project);
    int ok = 0;
    if (BeginRender(project)) {
        PU* unit = GetActiveAOU(project);
        ok = unit != nullptr;
        if (ok) {
            unit->pu_Current = 0;
            unit->pu_Position = 0;
            PlayStopRequest = 0;
            // Only the progress display uses this count: 100000 frames in buffers of 8192 give 12
            // steps, while the loop runs 13 times, the last time for 1696 frames. The two std::max
            // calls prevent a division by zero and a step count of zero.
            const int32_t steps = std::max(1, frames / std::max(unit->pu_Frames, 1));
            StartProgressGlobal(0, steps, IdsBouncing);
            // This fill only starts the mix. Each later one completes the buffer before it, which
            // is why the loop fills first and then writes from pu_PrevData.
            ok = FillNext(unit);
            int32_t left = frames;
            int32_t step = 0;
            while (ok && !PlayStopRequest && left > 0) {
                SetProgress(++step);
                if (!FillNext(unit)) {
                    ok = 0;
                    break;
                }
                const int32_t take = std::min(left, unit->pu_Frames);
                const int32_t bytes = take * unit->pu_Channels * 2;
                if (WriteFileChecked(file, unit->pu_PrevData[unit->pu_Current], bytes, path, 1) != bytes) {
                    ok = 0;
                    PlayStopRequest = 1;
                    break;
                }
                left -= take;
            }
            EndProgress();
        }
    }
    EndRender(project);
    project->pi_RangeInfo = savedRange;
    project->pi_PlayMode = savedMode;
    return ok;
}

int WriteProjectAsWave(ProjektInfo* project, const char* path, int32_t frames)
{
    if (!project || !path)
        return 0;
    frames = std::max(0, std::min(frames, project->pi_Length));
    const SampleInfo* first = GetProjektSample(project, 0);
    // Mono takes a project mode of 1, a first record with fewer than two channels, and no VIP with
    // a template; a missing record gives stereo. The choice has to agree with pu_Channels of the
    // rendering unit, because RenderProjectToFile writes that many samples per frame behind this
    // header.
    const uint16_t channels = project->pi_Mode == 1 && first && first->si_Channels < 2 &&
                                      !(project->pi_Kind == PK_VIP && project->pi_Template != 0)
                                  ? 1
                                  : 2;
    const uint32_t rate = static_cast<uint32_t>(GetProjectRate(project));
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * channels * 2;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The sizes are known before rendering, so the header is written complete and not patched
    // later. For 1000 stereo frames dataBytes is 4000 and this field 4036: the 44 header bytes
    // without the first 8, plus the data.
    PutLE32(header + 4, 36 + dataBytes);
    PutLE32(header + 16, 16);
    PutLE16(header + 20, 1);
    PutLE16(header + 22, channels);
    PutLE32(header + 24, rate);
    PutLE32(header + 28, rate * channels * 2);
    PutLE16(header + 32, static_cast<uint16_t>(channels * 2));
    PutLE16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLE32(header + 40, dataBytes);
    SafeSave save{};
    MMFile* file = BeginSafeSave(&save, path, 1);
    if (!file)
        return 0;
    if (WriteFileChecked(file, header, 44, path, 1) != 44) {
        AbortSafeSave(&save);
        return 0;
    }
    if (!RenderProjectToFile(project, file, path, frames)) {
        AbortSafeSave(&save);
        return 0;
    }
    return CommitSafeSave(&save, 1);
}

int RenderRangeToProject(ProjektInfo* source, ProjektInfo* target, int32_t position)
{
    if (!source || !target)
        return 0;
    RangeInfo& range = source->pi_RangeInfo;
    // The range may run backwards: 5000 to 2000 renders 3000 frames from 2000. An empty one is
    // refused before any unit is closed or setting changed.
    const int32_t from = std::min(range.ri_Left, range.ri_Right);
    const int32_t length = std::abs(range.ri_Right - range.ri_Left);
    if (length == 0) {
        MsgBoxId(IdsNeedRange, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    SampleInfo* record = GetProjektSample(target, 0);
    if (!record)
        return 0;
    CloseAllAOU();
    const int32_t savedMode = source->pi_PlayMode;
    const int32_t savedRouting = source->pi_OutputCount;
    // Unit 0 is set up here directly, not through BeginRender, so the project chains are not
    // started and the master flags stay as they are.
    source->pi_OutputCount = 1;
    source->pi_PlayMode = PM_ONCE;
    PlayLayout = LAYOUT_SINGLE;
    for (PU& u : AOUTable)
        u.pu_Master = 0;
    AOUTable[0].pu_Master = 1;
    PU* unit = &AOUTable[0];
    int ok = OpenAOUForProject(unit, source, -1, nullptr);
    if (ok) {
        CurrentProjekt = source;
        FlushProjectPages(source);
        FlushProjectPages(target);
        // The frames go to the file directly: a page of the target read before (by an overview
        // build after an earlier render) would keep showing what the file held then.
        FreeAllPagesForSI(record);
        unit->pu_Current = 0;
        unit->pu_Position = from;
        PlayStopRequest = 0;
        const int32_t steps = std::max(1, length / std::max(unit->pu_Frames, 1));
        StartProgressGlobal(0, steps, IdsBouncing);
        ok = FillNext(unit); // the first fill finishes nothing: the mix is one buffer behind
        int32_t done = 0;
        int32_t step = 0;
        while (ok && done < length) {
            SetProgress(++step);
            if (!FillNext(unit)) {
                ok = 0;
                break;
            }
            const int32_t take = std::min(length - done, unit->pu_Frames);
            // A byte offset for interleaved stereo samples, computed in 64 bits: position 1000
            // with 2 bytes per sample gives 4000 for the first buffer. The 4 in the write below is
            // one 16-bit stereo frame in bytes.
            const int64_t at = (int64_t{position} + done) * 2 * record->si_BytesPerSample;
            if (!WritePosition(record, unit->pu_PrevData[unit->pu_Current], take * 4, at, 0)) {
                ok = 0;
                break;
            }
            done += take;
        }
        EndProgress();
        // Position and length are passed as interleaved samples, hence the factor 2.
        if (OverviewBuildFn build = CurrentOverviewBuild(); ok && build)
            build(record, position * 2, length * 2, 0);
    }
    CloseAllAOU();
    source->pi_PlayMode = savedMode;
    source->pi_OutputCount = savedRouting;
    return ok;
}

int BeginRenderStream(ProjektInfo* project)
{
    Stream = {};
    if (!project)
        return 0;
    CloseAllAOU();
    project->pi_RangeInfo.ri_Left = project->pi_RangeInfo.ri_Right = 0;
    CurrentProjekt = project;
    FlushProjectPages(project);
    project->pi_PlayMode = PM_ONCE;
    const bool vip = project->pi_Kind == PK_VIP;
    // The project kind decides which buffer setting applies. It is replaced before BeginRender
    // opens the units and kept in Stream for the way back.
    int32_t& setting = vip ? Settings.StudioBuffer : Settings.TestBuffer;
    Stream.SavedBuffer = setting;
    setting = kRenderStreamFrames;
    FreeMasterFxBuffers();
    Stream.FirstSkip = true;
    Stream.Project = project;
    if (!BeginRender(project)) {
        setting = Stream.SavedBuffer;
        Stream = {};
        return 0;
    }
    PU* unit = GetActiveAOU(project);
    // A failure from here on leaves Stream.Project set, so EndRenderStream still restores the
    // buffer setting and closes the units.
    if (!unit)
        return 0;
    unit->pu_Current = 0;
    unit->pu_Position = 0;
    Stream.Unit = unit;
    PlayStopRequest = 0;
    if (!FillNext(unit))
        return 0;
    // The buffer of the first fill is the one to read; the second fill finishes it.
    Stream.ReadIndex = unit->pu_Current;
    Stream.ReadOffset = 0;
    return FillNext(unit);
}

int32_t ReadRenderStream(void* target, int32_t bytes)
{
    PU* unit = Stream.Unit;
    if (!unit)
        return bytes;
    // Only a null target clears the flag. If real reads come first, the first skip after them is
    // still the one that moves nothing.
    if (!target && Stream.FirstSkip) {
        Stream.FirstSkip = false;
        return bytes;
    }
    auto* out = static_cast<uint8_t*>(target);
    int32_t left = bytes;
    while (left > 0) {
        // The unit is the stream's until EndRenderStream; one closed or taken over meanwhile
        // (a play started while a CD is written) fails the read instead of reading its freed
        // buffers.
        if (unit->pu_State == AOU_CLOSED || unit->pu_Projekt != Stream.Project || !unit->pu_Data[Stream.ReadIndex])
            return 0;
        // A request may span buffers. With two channels a buffer holds 64000 * 4 = 256000 bytes,
        // so a read of 300000 takes 256000 from one and 44000 from the next.
        const int32_t bufferBytes = unit->pu_Frames * unit->pu_Channels * 2;
        if (Stream.ReadOffset >= bufferBytes) {
            // A VIP's mix runs one buffer behind: the buffer just filled is finished by the
            // next fill, which is the one made here.
            Stream.ReadIndex = unit->pu_Current;
            Stream.ReadOffset = 0;
            if (!FillNext(unit))
                return 0;
        }
        const int32_t take = std::min(left, bufferBytes - Stream.ReadOffset);
        const uint8_t* from = unit->pu_Data[Stream.ReadIndex] + Stream.ReadOffset;
        if (out) {
            std::memcpy(out, from, static_cast<size_t>(take));
            out += take;
        }
        Stream.ReadOffset += take;
        left -= take;
    }
    return bytes;
}

int EndRenderStream()
{
    // Without a stream only the fields are cleared. The kind picks the setting again, so it must
    // not change between begin and end.
    if (Stream.Project) {
        int32_t& setting = Stream.Project->pi_Kind == PK_VIP ? Settings.StudioBuffer : Settings.TestBuffer;
        setting = Stream.SavedBuffer;
        FreeMasterFxBuffers();
        EndRender(Stream.Project);
    }
    Stream = {};
    return 1;
}
