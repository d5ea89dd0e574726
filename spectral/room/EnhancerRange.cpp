// The stereo enhancer's range mode: the block processor over a range of a stereo wave project.

#include "spectral/room/EnhancerRange.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/play/PlayControl.h"
#include "engine/master/StereoEnhancer.h"
#include "spectral/ChannelStream.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/WavTransaction.h"
#include "store/WaveUndo.h"

namespace {

constexpr int32_t kEnhancerType = 36;

// Where the two channels of a stereo project lie: record, step and offset of each.
struct StereoLayout {
    SampleInfo* record[2] = {nullptr, nullptr};
    int32_t step = 1;
    int32_t offset[2] = {0, 0};
};

bool FindStereoLayout(ProjektInfo* project, StereoLayout* out)
{
    std::vector<SampleInfo*> records;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        records.push_back(s);
    if (records.size() == 1 && records[0]->si_Channels == 2) {
        *out = {{records[0], records[0]}, 2, {0, 1}};
        return true;
    }
    if (records.size() == 2 && records[0]->si_Channels <= 1 && records[1]->si_Channels <= 1) {
        *out = {{records[0], records[1]}, 1, {0, 0}};
        return true;
    }
    return false;
}

int Process(const EnhancerSettings& s, const StereoLayout& layout, int32_t start, int32_t count)
{
    // Without the multiband mode the whole signal goes through the middle band's width alone,
    // centred, and needs no split (and so no latency).
    const bool multiband = s.en_TwoChannelFlag == 1;
    const int32_t n = kEnhancerRangeBlock;
    const bool clamp16 = layout.record[0]->si_BytesPerSample == 2;
    std::unique_ptr<ChannelStream> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c] = std::make_unique<ChannelStream>(layout.record[c], layout.step, layout.offset[c], start, count, VP_READ);
        out[c] = std::make_unique<ChannelStream>(layout.record[c], layout.step, layout.offset[c], start, count,
                                                 VP_READ | VP_WRITE | VP_REBUILD);
        if (!in[c]->Ok() || !out[c]->Ok())
            return 0;
    }
    // Interleaved floats in ±1: the engine's float format.
    std::vector<float> block(2 * static_cast<size_t>(n)), next(2 * static_cast<size_t>(n));
    int32_t read = 0;
    auto readBlock = [&](std::vector<float>& into) {
        const int32_t len = std::min(n, count - read);
        for (int32_t i = 0; i < len; ++i)
            for (int c = 0; c < 2; ++c)
                into[2 * static_cast<size_t>(i) + static_cast<size_t>(c)] = in[c]->Read() / 32768.0f;
        std::fill(into.begin() + 2 * len, into.end(), 0.0f);
        read += len;
    };
    const int32_t blocks = (count + n - 1) / n;
    StartProgressGlobal(0, blocks + 1, IdsEnhancerProgress);
    readBlock(block);  // the primer
    int32_t written = 0;
    for (int32_t k = 0; k < blocks && ContinueFlag; ++k) {
        SetProgress(k + 1);
        readBlock(next);
        if (multiband)
            ProcessStereoEnhancer(block.data(), next.data(), n, true, k == 0 ? 0 : 1);
        else
            StereoBandKernel(block.data(), n, s.en_Stereo2, 100.0f, s.en_EnhancerFlag);
        const int32_t len = std::min(n, count - written);
        for (int32_t i = 0; i < len; ++i)
            for (int c = 0; c < 2; ++c) {
                float v = block[2 * static_cast<size_t>(i) + static_cast<size_t>(c)] * 32768.0f;
                // 16-bit results are clamped to ±32767 and cut toward zero.
                if (clamp16)
                    v = std::trunc(std::clamp(v, -32767.0f, 32767.0f));
                out[c]->Write(v);
            }
        written += len;
        CheckUserAbort(out[0]->Pointer());
        block.swap(next);
    }
    EndProgress();
    return 1;
}

} // namespace

int EnhanceRange(ProjektInfo* project, const EnhancerSettings& settings, int32_t start, int32_t end)
{
    StereoLayout layout;
    if (!project || project->pi_Kind != PK_WAVE || !FindStereoLayout(project, &layout))
        return 0;
    start = std::clamp(start, 0, project->pi_Length);
    end = std::clamp(end, start, project->pi_Length);
    if (end <= start)
        return 0;
    // The engine is the master chain's: a VIP playing through it stops first.
    if (EnginePlaying)
        StopPlay();
    EnhancerWork& w = gEnhancer;
    w.ew_Settings = settings;
    if (settings.en_TwoChannelFlag == 1) {
        if (!AllocRtFxBuffers())
            return 0;
        DesignEnhancerCrossover(project->pi_SampleRate);
    }
    WavTransaction step(project, start, WJ_EDIT, WavTransaction::Keeps::Everything, end);
    if (!step.Ok()) {
        w.ew_Designed = 0;
        return 0;
    }
    SaveUndoRange(project, start, end, start, end, UNDO_REPLACE, kEnhancerType);
    ContinueFlag = 1;
    AbortCheckOn = 1;
    const int ok = Process(settings, layout, start, end - start);
    AbortCheckOn = 0;
    ContinueFlag = 1;
    // The master chain designs again from its own record at its next block.
    w.ew_Designed = 0;
    BuildAllSubSamples(project, 0);
    ProjektViews().ProjektChanged(project);
    RedrawVipsUsingProjekt(project, 0);
    return step.Finish(ok);
}
