// Offline plug-in processing and the dialog's test.

#include "effects/PlugInOffline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/EffectLauncher.h"
#include "effects/EffectServices.h"
#include "effects/RealTimeTest.h"
#include "engine/kernels/BandBlocks.h"
#include "engine/plugins/PlugInChain.h"
#include "engine/play/Units.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"

int32_t DxDialogResult = 0;

namespace {

std::vector<float> WorkBuffer;

struct TestState {
    ProjektInfo* Project;
    int32_t Position, Start, End;
} Test = {};

void AllocDxWorkBuffer()
{
    const size_t n = std::max<size_t>(2 * static_cast<size_t>(std::max(Settings.RealTimeBufferSize, 0)), 16384);
    if (WorkBuffer.size() < std::max<size_t>(n, 2 * kDxBlockFrames))
        WorkBuffer.assign(std::max<size_t>(n, 2 * kDxBlockFrames), 0.0f);
}

unsigned long Address(const void* p)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

struct Records {
    SampleInfo* First = nullptr;
    SampleInfo* Second = nullptr;
    int32_t Channels = 1;   // values per frame in the block
    int32_t Single = 0;     // one mono record
    bool IsFloat = false;
};

Records RecordsOf(ProjektInfo* project)
{
    Records r;
    int k = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        if (k == 0)
            r.First = s;
        else if (k == 1)
            r.Second = s;
        ++k;
    }
    if (!r.First)
        return r;
    r.IsFloat = r.First->si_BytesPerSample == 4;
    if (r.First->si_Channels == 2) {
        r.Channels = 2;
        r.Second = nullptr;
    } else if (r.Second) {
        r.Channels = 2;
    } else {
        r.Single = 1;
    }
    return r;
}

// One block through the chain, in place: the project's values (16-bit scale for integer
// records, 1.0 for float records) to the plug-ins' scale and back. A 16-bit chain sees the
// values as 16-bit samples and gives them back clipped to 16 bits.
void ProcessBlock(DxChain* chain, float* block, int32_t frames, int32_t channels, bool sourceFloat)
{
    const size_t n = static_cast<size_t>(frames) * channels;
    const float in = sourceFloat ? 1.0f : 1.0f / 32768.0f;
    const bool sixteen = chain->dc_Format.wf_Tag == 1;
    for (size_t i = 0; i < n; ++i) {
        float v = block[i] * in;
        if (sixteen)
            v = static_cast<float>(static_cast<int16_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))) / 32768.0f;
        block[i] = v;
    }
    if (channels == chain->dc_Format.wf_Channels) {
        ProcessChainFloats(chain, block, frames);
    } else if (channels == 2 && chain->dc_Format.wf_Channels == 1) {
        // Not a format the dispatcher lets through (DxFormatMatchesProject); left unchanged.
    }
    const float out = sourceFloat ? 1.0f : 32768.0f;
    for (size_t i = 0; i < n; ++i) {
        float v = block[i];
        if (sixteen)
            v = static_cast<float>(static_cast<int16_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))) / 32768.0f;
        block[i] = v * out;
    }
}

} // namespace

void FreeDxWorkBuffer()
{
    std::vector<float>().swap(WorkBuffer);
}

void BeginOfflineEdit(ProjektInfo* project)
{
    DxLog("\nBEGIN OFFLINE EDITING");
    DxLogCode(1, Address(project));
    if (DxOfflineChain) {
        DestroyEffectChain(&DxOfflineChain, 0);
        FreeDxWorkBuffer();
    }
    CreateEffectChain(&DxOfflineChain, project, DX_OFFLINE, DX_OWNER_OFFLINE);
    AllocDxWorkBuffer();
    DxDialogResult = 0;
}

int EndOfflineEdit(ProjektInfo* project, int ok)
{
    DxLog(ok ? "END OFFLINE DIALOG VIA OK" : "END OFFLINE DIALOG VIA CANCEL");
    DxLogCode(1, Address(project));
    DxLog("\n");
    return ok && DxOfflineChain && ChainPlugInCount(DxOfflineChain) > 0 ? 1 : 0;
}

void OfflineDialogOk()
{
    DxChain* chain = DxOfflineChain;
    if (!chain)
        return;
    TakeChainSnapshot(chain);
    FreeChainSnapshot(&DxHost.LastOffline);
    DxHost.LastOffline = SnapshotChain(chain);
    for (DxChainFilter* f : chain->dc_PlugIns)
        if (f->cf_PropertyWindow) {
            f->cf_Placement = f->cf_PropertyWindow->Placement();
            f->cf_HasPlacement = true;
            DxPropertyWindow* w = f->cf_PropertyWindow;
            f->cf_PropertyWindow = nullptr;
            w->Close();
        }
    DxDialogResult = 1;
    StopEffectChain(chain);
    chain->dc_Mode = DX_OFFLINE;
    EffectStopPlay();
}

void OfflineDialogCancel()
{
    DxChain* chain = DxOfflineChain;
    if (!chain)
        return;
    TakeChainSnapshot(chain);
    FreeChainSnapshot(&DxHost.LastOffline);
    DxHost.LastOffline = SnapshotChain(chain);
    if (chain->dc_Mode == DX_OFFLINE_TEST) {
        StopEffectChain(chain);
        chain->dc_Mode = DX_OFFLINE;
    }
    EffectStopPlay();
    FreeDxWorkBuffer();
    DestroyEffectChain(&DxOfflineChain, 0);
    DxDialogResult = 0;
}

int DxFormatMatchesProject(const PlayListEntry* object)
{
    if (!DxOfflineChain || !object || !object->pl_Projekt)
        return 0;
    const Records r = RecordsOf(object->pl_Projekt);
    if (!r.First)
        return 0;
    int32_t records = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(object->pl_Projekt->pi_Samples)) {
        (void)s;
        ++records;
    }
    const int32_t channels = std::max(records, r.First->si_Channels > 1 ? 2 : 1);
    return DxOfflineChain->dc_SourceBits == 8 * r.First->si_BytesPerSample &&
                   DxOfflineChain->dc_Format.wf_Channels == channels
               ? 1
               : 0;
}

int DxApplyEngine(const EffectRun& run)
{
    if (run.er_Object && !DxFormatMatchesProject(run.er_Object))
        return 1;
    ProjektInfo* project = run.er_OnCopy ? run.er_Dst : run.er_Src;
    const int32_t length = run.er_Right - run.er_Left;
    if (run.er_OnCopy && run.er_Dst != run.er_Src) {
        // The result goes to another project: copy the range there first, then work in place.
        if (!CopyProjektRange(run.er_Src, run.er_Dst, run.er_Left, length, run.er_Dest, 0))
            return 0;
        return DxApplyToProject(project, run.er_Dest, length, run.er_Dest);
    }
    return DxApplyToProject(project, run.er_Left, length, run.er_OnCopy ? run.er_Dest : run.er_Left);
}

int DxApplyToProject(ProjektInfo* project, int32_t start, int32_t length, int32_t writePosition)
{
    if (!project || length <= 0)
        return 1;
    const int result = DxProcessRange(project, start, start + length, writePosition);
    // The windows draw from the overview levels: without them the old waveform stays on screen.
    const int32_t cont = ContinueFlag;
    BuildSubSamplesForRange(project, writePosition, length);
    ContinueFlag = cont;
    EffectRedraw(project);
    EffectRedrawVips(project, 1);
    return result;
}

int DxProcessRange(ProjektInfo* project, int32_t start, int32_t end, int32_t writePosition)
{
    DxChain* chain = DxOfflineChain;
    if (!chain || !project)
        return 0;
    const Records r = RecordsOf(project);
    if (!r.First)
        return 0;
    if (chain->dc_Running)
        StopEffectChain(chain);
    AllocDxWorkBuffer();
    const int32_t length = end - start;
    const int32_t writableEnd = writePosition == start ? end : project->pi_Length;
    const int32_t writeEnd = static_cast<int32_t>(std::min<int64_t>(writableEnd, int64_t(writePosition) + length));
    chain->dc_Mode = DX_OFFLINE;
    RunEffectChain(chain);
    float* block = WorkBuffer.data();
    // A plug-in says how late its output comes only once it has run; throw-away instances say
    // it here, so the ones that process the range start it untouched. The range is then run
    // that many frames further, through silence behind its end, and the late output is written
    // where its input was, so the result lies on the original.
    const int32_t latency = std::clamp(ProbeChainLatency(chain), 0, std::max(length, 0));
    const int32_t total = length + latency;
    const int32_t blocks = static_cast<int32_t>(static_cast<double>(total) / kDxBlockFrames) + 1;
    StartProgressGlobal(0, std::max(blocks - 1, 1), IdsDxProgress);
    ContinueFlag = 1;
    AbortCheckOn = 1;
    int32_t read = start;
    int32_t out = writePosition - latency;  // where the next output frame belongs
    for (int32_t b = 0; b < blocks && ContinueFlag; ++b) {
        const int32_t n = std::min(kDxBlockFrames, writeEnd - out);
        if (n <= 0)
            break;  // the last block of a run that is a whole number of blocks carries nothing
        const int32_t real = std::clamp(end - read, 0, n);
        if (real < n)
            std::fill(block, block + static_cast<size_t>(n) * r.Channels, 0.0f);
        if (real > 0)
            ReadFloatBlock(block, r.First, r.Second, end, nullptr, 0, r.IsFloat, 0, real, read, r.Single, 0);
        ProcessBlock(chain, block, n, r.Channels, r.IsFloat);
        WriteFloatBlock(block, r.First, r.Second, writeEnd, writePosition, writableEnd, nullptr, 0, r.IsFloat, 0, n,
                        out, -1, r.Single, 0.0f, 0);
        read += n;
        out += n;
        SetProgress(std::min(b, blocks - 1));
        CheckUserAbortSimple();
    }
    AbortCheckOn = 0;
    StopProgress();
    StopEffectChain(chain);
    return 1;
}

void DxStartTest(ProjektInfo* project, int32_t start, int32_t end)
{
    Test = {project, start, start, std::max(end, start + 1)};
    if (DxOfflineChain) {
        DxOfflineChain->dc_Mode = DX_OFFLINE_TEST;
        RunEffectChain(DxOfflineChain);
    }
    AllocDxWorkBuffer();
}

void DxTestBuffer(PU* unit)
{
    AdvanceTestBuffer(unit);
    DxChain* chain = DxOfflineChain;
    ProjektInfo* project = Test.Project ? Test.Project : unit ? unit->pu_Projekt : nullptr;
    if (!unit || !chain || !project || !unit->pu_Data[unit->pu_Current])
        return;
    const Records r = RecordsOf(project);
    if (!r.First || r.Channels != chain->dc_Format.wf_Channels)
        return;
    int16_t* out = reinterpret_cast<int16_t*>(unit->pu_Data[unit->pu_Current]);
    const int32_t outChannels = std::max(unit->pu_Channels, 1);
    const int32_t frames = unit->pu_Bytes / (2 * outChannels);
    if (WorkBuffer.size() < static_cast<size_t>(frames) * 2)
        return;  // the work buffer is made when the dialog opens; a larger unit buffer stays silent
    float* block = WorkBuffer.data();
    // The test loops the range until it is stopped.
    for (int32_t done = 0; done < frames;) {
        if (Test.Position >= Test.End)
            Test.Position = Test.Start;
        const int32_t n = std::min(frames - done, Test.End - Test.Position);
        ReadFloatBlock(block, r.First, r.Second, Test.End, nullptr, 0, r.IsFloat, 0, n, Test.Position, r.Single, 0);
        ProcessBlock(chain, block, n, r.Channels, r.IsFloat);
        const float scale = r.IsFloat ? 32768.0f : 1.0f;
        for (int32_t j = 0; j < n; ++j)
            for (int32_t c = 0; c < outChannels; ++c) {
                const float v = block[static_cast<size_t>(j) * r.Channels + std::min(c, r.Channels - 1)] * scale;
                out[static_cast<size_t>(done + j) * outChannels + c] =
                    static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
            }
        Test.Position += n;
        done += n;
    }
}
