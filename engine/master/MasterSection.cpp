#include "engine/master/MasterSection.h"
#include "engine/master/MasterDehisser.h"
#include "engine/master/MasterFilter.h"
#include "engine/master/Multiband.h"
#include "engine/master/StereoEnhancer.h"
#include "engine/plugins/PlugInChain.h"
#include "engine/play/PlayControl.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "engine/kernels/CpuInfo.h"
#include "engine/kernels/Dynamics.h"
#include "engine/kernels/Echo.h"
#include "engine/kernels/EqBands.h"
#include "engine/kernels/Kernels.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayLayouts.h"
#include "engine/mix/TrackMix.h"
#include "engine/play/Units.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "platform/UiBridge.h"

namespace {

// Sample-type dispatch of the kernels the strip and the master use.
struct Ops16 {
    using S = int16_t;
    static void TrackEq(MixTrack* t, S* b, int32_t n, int32_t c) { ApplyTrackEq16(t, b, n, c, 2); }
    static void MasterEq(MixMaster* m, S* b, int32_t n) { ApplyMasterEq16(m, b, n, 2, 2); }
    static void TrackEcho(EchoSection* e, S* b, int32_t n, int32_t c) { Echo16(e, b, n, c); }
    static void DynLane(DynamicsSection* d, S* b, int32_t n) { DynamicsBlock16Lane(d, b, n, 0); }
    static void DynLinked(DynamicsSection* d, S* b, int32_t n) { DynamicsBlock16Linked(d, b, n, 0); }
    static void Distort(const DynamicsSection* d, S* b, int32_t n, int32_t c) { DistortionCurve16(d, b, n, c); }
    static void Limit(DynamicsSection* d, S* b, const S* next, int32_t n) { LookaheadDynamics16(d, b, next, n, 0); }
    static void Gain(S* b, int32_t n, double g) { Gain16(b, n, static_cast<int32_t>(g * 65536.0), 2); }
    static void GainAll(S* b, int32_t n, double g) { Gain16(b, n, static_cast<int32_t>(g * 65536.0), 1); }
    static void Blend(S* b, int32_t n, int32_t p) { Crossfeed16(b, n, 327 * (100 - p), 2); }
    static void AddBus(S* to, const S* from, int32_t samples)
    {
        for (int32_t i = 0; i < samples; ++i) {
            int32_t v = to[i] + from[i];
            if (v > 32767 || v < -32768) {
                ++OverloadEither;
                v = std::clamp(v, -32768, 32767);
            }
            to[i] = static_cast<S>(v);
        }
    }
    static constexpr bool Float = false;
};

struct OpsFloat {
    using S = float;
    static void TrackEq(MixTrack* t, S* b, int32_t n, int32_t c) { ApplyTrackEqFloat(t, b, n, c, 2); }
    static void MasterEq(MixMaster* m, S* b, int32_t n) { ApplyMasterEqFloat(m, b, n, 2, 2); }
    static void TrackEcho(EchoSection* e, S* b, int32_t n, int32_t c) { EchoFloat(e, b, n, c); }
    static void DynLane(DynamicsSection* d, S* b, int32_t n) { DynamicsBlockFloatLane(d, b, n, 0); }
    static void DynLinked(DynamicsSection* d, S* b, int32_t n) { DynamicsBlockFloatLinked(d, b, n, 0); }
    static void Distort(const DynamicsSection* d, S* b, int32_t n, int32_t c) { DistortionCurveFloat(d, b, n, c); }
    static void Limit(DynamicsSection* d, S* b, const S* next, int32_t n) { LookaheadDynamicsFloat(d, b, next, n, 0); }
    static void Gain(S* b, int32_t n, double g) { GainFloat(b, n, static_cast<float>(g), 2); }
    static void GainAll(S* b, int32_t n, double g) { GainFloat(b, n, static_cast<float>(g), 1); }
    static void Blend(S* b, int32_t n, int32_t p) { CrossfeedFloat(b, n, static_cast<float>(100 - p), 2); }
    static void AddBus(S* to, const S* from, int32_t samples)
    {
        for (int32_t i = 0; i < samples; ++i)
            to[i] += from[i];
    }
    static constexpr bool Float = true;
};

template <typename Ops>
void TrackStrip(SampleInfo* track, int32_t index, int32_t channels, typename Ops::S* buf, int32_t n)
{
    if (n <= 0 || !CurrentMixMaster || (CurrentMixMaster->mm_Flags & MM_MUTE_FX))
        return;
    ResetFpu();
    MixTrack* mt = GetMixTrackPtr(track);
    if (!mt)
        return;
    typename Ops::S* lane = buf;
    const bool oddMono = channels == 1 && (index & 1);
    int32_t keptLeft = 0;
    if (channels == 1) {
        if (oddMono) {
            lane = buf + 1;
            keptLeft = OverloadLeft;
        }
        OverloadLeft = 0;
    } else {
        OverloadLeft = OverloadRight = OverloadEither = 0;
    }
    // A chain made for the other channel count (the track changed since its last start) would
    // read past a mono lane; it waits for its rebuild at the next start.
    if ((mt->mt_Flags & MT_CHAIN_ON) && mt->mt_Chain && mt->mt_Chain->dc_Format.wf_Channels == channels)
        ProcessChainBuffer(lane, n * (Ops::Float ? 8 : 4), mt->mt_Chain);
    if (TrackDelaysActive())
        DelayTrackLane(mt, lane, n, channels);
    Ops::TrackEq(mt, lane, n, channels);
    if (mt->mt_Echo.es_Decay != 0)
        Ops::TrackEcho(&mt->mt_Echo, lane, n, channels);
    DynamicsSection* dyn = &mt->mt_Dynamics;
    if (dyn->ds_Ratio != 1.0f || dyn->ds_Gate > -100.0f) {
        if (channels == 1) {
            Ops::DynLane(dyn, lane, n);
        } else {
            Ops::DynLinked(dyn, lane, n);
            if (!Ops::Float) {
                OverloadLeft += OverloadEither;
                OverloadEither = 0;
            }
        }
    }
    if (dyn->ds_Distortion != 0)
        Ops::Distort(dyn, lane, n, channels);
    if (oddMono) {
        OverloadRight = OverloadLeft;
        OverloadLeft = keptLeft;
    }
}

void FoldEither(bool left, bool right)
{
    if (left)
        OverloadLeft += OverloadEither;
    if (right)
        OverloadRight += OverloadEither;
    OverloadEither = 0;
}

template <typename Ops>
void MasterSection(ProjektInfo* project, typename Ops::S* buf, const typename Ops::S* next, int32_t n,
                   int32_t unitIndex)
{
    using S = typename Ops::S;
    if (n <= 0 || !CurrentMixMaster)
        return;
    ResetFpu();
    OverloadLeft = OverloadRight = OverloadEither = 0;
    const bool throughMaster = ProjektOutputRouting(project) == 1;
    MixMaster* m = CurrentMixMaster;
    if (!(m->mm_Flags & MM_MUTE_FX) && throughMaster) {
        if constexpr (Ops::Float)
            MasterFxBlockFloat(m, buf, next, n, 2);
        else
            MasterFxBlock16(m, buf, next, n, 2);
        FoldEither(true, true);
    }
    m = CurrentMixMaster;
    if ((m->mm_Flags & MM_CHAIN_ON) && m->mm_MasterChain)
        ProcessChainBuffer(buf, n * (Ops::Float ? 8 : 4), m->mm_MasterChain);
    m = CurrentMixMaster;
    if (m->mm_VolumeL != 1.0f) {
        Ops::Gain(buf, n, m->mm_VolumeL);
        FoldEither(true, false);
    }
    if (m->mm_VolumeR != 1.0f) {
        Ops::Gain(buf + 1, n, m->mm_VolumeR);
        FoldEither(false, true);
    }
    m = CurrentMixMaster;
    if (!(m->mm_Flags & MM_MUTE_FX) && throughMaster) {
        if (m->mm_Dynamics.ds_Distortion != 0)
            Ops::Distort(&m->mm_Dynamics, buf, n, 2);
        Ops::MasterEq(m, buf, n);
        if (m->mm_Flags & MM_LIMITER) {
            Ops::Limit(&m->mm_Limiter, buf, next, n);
            FoldEither(true, true);
        }
        if (m->mm_Limiter.ds_Distortion != 0)
            Ops::Distort(&m->mm_Limiter, buf, n, 2);
    }
    // The AUX returns: the bus of the previous ring index (when rendering, the copy kept from the
    // last cycle), so a return reaches the master one buffer after its send was mixed.
    for (int which = 0; which < 2; ++which) {
        m = CurrentMixMaster;
        if (!(m->mm_Flags & (which == 0 ? MM_AUX1_RETURN : MM_AUX2_RETURN)))
            continue;
        PU* aux = GetAuxAOU(which);
        if (!aux)
            continue;
        S* bus;
        if (unitIndex < 0) {
            bus = reinterpret_cast<S*>(aux->pu_Data[1]);
        } else {
            int32_t busIndex = unitIndex - 1;
            if (busIndex < 0)
                busIndex = std::max(aux->pu_Count, 1) - 1;
            bus = static_cast<S*>(GetAuxSendBuffer(which, busIndex));
        }
        if (!bus)
            continue;
        const float ret = which == 0 ? m->mm_Aux1Return : m->mm_Aux2Return;
        const double gl = double{m->mm_VolumeL} * ret;
        const double gr = double{m->mm_VolumeR} * ret;
        if (gl != 1.0)
            Ops::Gain(bus, n, gl);
        if (gr != 1.0)
            Ops::Gain(bus + 1, n, gr);
        if (DxChain* chain = which == 0 ? m->mm_BusChain1 : m->mm_BusChain2)
            ProcessChainBuffer(bus, n * (Ops::Float ? 8 : 4), chain);
        const int32_t saved = TrackBufferCovered;
        TrackBufferCovered = 0;
        Ops::AddBus(buf, bus, 2 * n);
        TrackBufferCovered = saved;
        S* used = bus;
        if (unitIndex < 0 && aux->pu_Data[0]) {
            std::memcpy(bus, aux->pu_Data[0], static_cast<size_t>(n) * 2 * sizeof(S));
            used = reinterpret_cast<S*>(aux->pu_Data[0]);
        }
        std::memset(used, 0, static_cast<size_t>(n) * 2 * sizeof(S));
    }
    // The AUX output units of the AUX-send layout.
    if (PlayLayout == LAYOUT_AUX) {
        m = CurrentMixMaster;
        const int32_t i = unitIndex < 0 ? 0 : unitIndex;
        PU* a1 = GetAuxAOU(0);
        PU* a2 = GetAuxAOU(1);
        S* b1 = a1 && i < MaxUnitBuffers ? reinterpret_cast<S*>(a1->pu_Data[i]) : nullptr;
        S* b2 = a2 && i < MaxUnitBuffers ? reinterpret_cast<S*>(a2->pu_Data[i]) : nullptr;
        const SampleInfo* first = GetProjektSample(project, 0);
        const bool monoFirst = first && first->si_Channels < 2;
        const size_t bytes = static_cast<size_t>(n) * 2 * sizeof(S);
        if (monoFirst) {
            if (b1) {
                if (m->mm_Flags & MM_MUTE_AUX) {
                    std::memset(b1, 0, bytes);
                } else {
                    if (m->mm_Aux1Return != 1.0f)
                        Ops::Gain(b1, n, m->mm_Aux1Return);
                    if (m->mm_Aux2Return != 1.0f)
                        Ops::Gain(b1 + 1, n, m->mm_Aux2Return);
                }
            }
        } else if (m->mm_Flags & MM_MUTE_AUX) {
            if (b1 && (m->mm_Flags & MM_AUX1_OWNDEVICE))
                std::memset(b1, 0, bytes);
            if (b2 && (m->mm_Flags & MM_AUX2_OWNDEVICE))
                std::memset(b2, 0, bytes);
        } else {
            if (b1 && (m->mm_Flags & MM_AUX1_OWNDEVICE) && m->mm_Aux1Return != 1.0f)
                Ops::GainAll(b1, 2 * n, m->mm_Aux1Return);
            if (b2 && (m->mm_Flags & MM_AUX2_OWNDEVICE) && m->mm_Aux2Return != 1.0f)
                Ops::GainAll(b2, 2 * n, m->mm_Aux2Return);
        }
    }
}

// The chain's work: a window of two buffers (the previous mix buffer followed by the current
// one) and, per engine, the blocks of the current buffer it has already processed, which come
// back as the start of the next call's previous buffer. Made on the first buffer with a stage on
// (at the largest piece size, so a change of buffer size needs no new memory), freed when every
// stage is off or by FreeMasterFxBuffers.
template <typename S>
struct ChainWork {
    std::vector<S> Window;
    std::vector<S> MultibandAhead;
    std::vector<S> EnhancerAhead;
    int32_t Frames = 0;
    bool MultibandPrimed = false;
    bool EnhancerPrimed = false;
};
template <typename S>
ChainWork<S>& Work()
{
    static ChainWork<S> work;
    return work;
}

template <typename S>
void FreeChainWork()
{
    ChainWork<S>& w = Work<S>();
    w = ChainWork<S>{};
}

template <typename S>
bool MakeChainWork()
{
    ChainWork<S>& w = Work<S>();
    if (!w.Window.empty())
        return true;
    try {
        w.Window.assign(4 * static_cast<size_t>(kMasterFxPiece), S{});
        w.MultibandAhead.assign(2 * static_cast<size_t>(kMasterFxPiece), S{});
        w.EnhancerAhead.assign(2 * static_cast<size_t>(kMasterFxPiece), S{});
    } catch (const std::bad_alloc&) {
        FreeChainWork<S>();
        return false;
    }
    return true;
}

// One engine run ahead of its output inside the window: an engine gives back the block before
// the one it is handed, so it processes the buffer's blocks from `lead` on and the first `lead`
// blocks of the current buffer, and the processed current blocks return next time as the start
// of the previous buffer. Every block it is handed as input lies inside what the stages before
// it have finished, and so does the dehisser's look-ahead. The first call after a (re)start
// primes the engine with the window's first block and runs `lead` blocks more.
template <typename S, typename Stage>
void RunAhead(S* window, int32_t a, int32_t block, int32_t lead, bool& primed, std::vector<S>& ahead, Stage stage)
{
    const int32_t blocks = a / block;
    const size_t head = 2 * static_cast<size_t>(lead) * static_cast<size_t>(block);
    int32_t first = 0;
    if (primed) {
        std::copy(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(head), window);
        first = lead;
    }
    for (int32_t j = first; j < blocks + lead; ++j)
        stage(window + 2 * static_cast<size_t>(j) * block, window + 2 * static_cast<size_t>(j + 1) * block, block);
    std::copy(window + 2 * static_cast<size_t>(a), window + 2 * static_cast<size_t>(a) + head, ahead.begin());
    primed = true;
}

// The blocks the enhancer engine runs in. It gives back the block before the one it is handed,
// which needs blocks longer than its band split's delay; the layout's shorter blocks (the 200
// frames of an 8000-frame buffer against a split of up to kMaxEnhancerDelay frames) run in
// groups long enough for any design. The result does not depend on the block length, as the
// split carries its state from block to block. The lead is cut so that the last block handed
// to the engine still ends where the layout's did, inside what the multiband stage finished.
struct EnhancerRun {
    int32_t Block;
    int32_t Lead;
};
EnhancerRun EnhancerRunFor(const MasterFxLayout& layout, int32_t a)
{
    const int32_t block = layout.EnhancerBlock;
    const int32_t blocks = a / block;
    int32_t group = 1;
    while (group * block <= kMaxEnhancerDelay || blocks % group != 0)
        ++group;
    if (group == 1)
        return {block, layout.EnhancerLead};
    const int32_t run = group * block;
    const int32_t inputEnd = (blocks + layout.EnhancerLead + 1) * block;
    return {run, inputEnd / run - blocks / group - 1};
}

// The chain on one buffer of at most 32000 frames.
template <typename Ops>
void MasterFxChain(MixMaster* master, typename Ops::S* b, const typename Ops::S* look, int32_t a)
{
    using S = typename Ops::S;
    const uint32_t f = master->mm_Flags;
    const MasterFxLayout layout = MasterFxLayoutFor(a);
    const bool dehisserRoom = layout.DehisserLead > 0;
    const uint32_t stages = f & (dehisserRoom ? (MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER) : (MM_MULTIBAND | MM_ENHANCER));
    if (!stages) {
        FreeChainWork<int16_t>();
        FreeChainWork<float>();
        MasterMarks.MultibandReady = 0;
        MasterMarks.EnhancerReady = 0;
        FreeRtFxBuffers();
        StopMasterDehisserUnlessEdited();
        return;
    }
    if (!MakeChainWork<S>())
        return;
    ChainWork<S>& work = Work<S>();
    if (work.Frames != a) {
        work.Frames = a;
        work.MultibandPrimed = work.EnhancerPrimed = false;
    }
    S* w = work.Window.data();
    const size_t values = 2 * static_cast<size_t>(a);
    std::copy(b, b + values, w);
    // Without a current buffer (nothing follows) the stages read ahead into silence.
    if (look)
        std::copy(look, look + values, w + values);
    else
        std::fill(w + values, w + 2 * values, S{});

    const bool bandsFit = MultibandBufferFits(Settings.StudioBuffer);
    if ((f & MM_MULTIBAND) && bandsFit) {
        if (!work.MultibandPrimed)
            MasterMarks.MultibandReady = 0;
        RunAhead(w, a, layout.MultibandBlock, layout.MultibandLead, work.MultibandPrimed, work.MultibandAhead,
                 [master](S* out, const S* in, int32_t n) { MasterMultibandStage(master, out, in, n, Ops::Float); });
    } else {
        work.MultibandPrimed = false;
        MasterMarks.MultibandReady = 0;
    }

    // Stereo enhancer, or the plain stereo-width blend. The blend keeps no state, so it also
    // runs over the part of the current buffer the dehisser reads ahead.
    const bool dehisser = (f & MM_DEHISSER) && dehisserRoom && DehisserBufferFits(Settings.StudioBuffer);
    const bool blend = (f & MM_ENHANCER) && master->mm_Enhancer.en_TwoChannelFlag == 0;
    if ((f & MM_ENHANCER) && !blend && bandsFit) {
        if (!work.EnhancerPrimed)
            MasterMarks.EnhancerReady = 0;
        const EnhancerRun run = EnhancerRunFor(layout, a);
        RunAhead(w, a, run.Block, run.Lead, work.EnhancerPrimed, work.EnhancerAhead,
                 [master](S* out, const S* in, int32_t n) { MasterEnhancerStage(master, out, in, n, Ops::Float); });
    } else {
        work.EnhancerPrimed = false;
        MasterMarks.EnhancerReady = 0;
        FreeRtFxBuffers();
        if (blend)
            Ops::Blend(w, dehisser ? a + layout.DehisserLead / 2 : a, master->mm_Enhancer.en_Width);
    }

    if (dehisser)
        MasterDehisserStage(master, w, w + values, a, Ops::Float);
    else
        StopMasterDehisserUnlessEdited();
    std::copy(w, w + values, b);
}

template <typename Ops>
void MasterFxBlock(MixMaster* master, typename Ops::S* buffer, const typename Ops::S* look, int32_t frames)
{
    if (!master || !buffer || std::find(std::begin(kMasterFxFrames), std::end(kMasterFxFrames), frames) == std::end(kMasterFxFrames))
        return;
    if (frames <= kMasterFxPiece) {
        MasterFxChain<Ops>(master, buffer, look, frames);
        return;
    }
    const int32_t k = frames / kMasterFxPiece;
    for (int32_t j = 0; j < k; ++j) {
        typename Ops::S* piece = buffer + int64_t{2} * j * kMasterFxPiece;
        const typename Ops::S* next = j + 1 < k ? piece + 2 * kMasterFxPiece : look;
        MasterFxChain<Ops>(master, piece, next, kMasterFxPiece);
    }
}

} // namespace

void ProcessTrackStrip16(ProjektInfo*, SampleInfo* track, int32_t index, int32_t channels, int16_t* buf, int32_t n)
{
    TrackStrip<Ops16>(track, index, channels, buf, n);
}

void ProcessTrackStripFloat(ProjektInfo*, SampleInfo* track, int32_t index, int32_t channels, float* buf, int32_t n)
{
    TrackStrip<OpsFloat>(track, index, channels, buf, n);
}

void ProcessMasterSection16(ProjektInfo* project, int16_t* buf, const int16_t* next, int32_t n, int32_t unitIndex,
                            double)
{
    MasterSection<Ops16>(project, buf, next, n, unitIndex);
}

void ProcessMasterSectionFloat(ProjektInfo* project, float* buf, const float* next, int32_t n, int32_t unitIndex,
                               double)
{
    MasterSection<OpsFloat>(project, buf, next, n, unitIndex);
}

void MasterFxBlock16(MixMaster* master, int16_t* buffer, const int16_t* lookahead, int32_t frames, int32_t)
{
    MasterFxBlock<Ops16>(master, buffer, lookahead, frames);
}

void MasterFxBlockFloat(MixMaster* master, float* buffer, const float* lookahead, int32_t frames, int32_t)
{
    MasterFxBlock<OpsFloat>(master, buffer, lookahead, frames);
}

MasterFxLayout MasterFxLayoutFor(int32_t frames)
{
    if (frames >= 16000) {
        const int32_t x = frames >= 32000 ? 6000 : 3000;
        return {frames, frames / 4, 3, frames / 40, 29, 2 * x + 8192};
    }
    if (frames == 8000)
        return {16000, 1000, 7, 200, 34, 2 * 2000 + 8192};
    // Blocks of half a buffer: the multiband engine leads by one, so the enhancer, which reads
    // one block past its output, can take its input from it without a lead of its own.
    return {frames, frames / 2, 1, frames / 2, 0, 0};
}

bool MultibandBufferFits(int32_t studioBuffer)
{
    return studioBuffer % 10 == 0 && studioBuffer >= 1000;
}

bool DehisserBufferFits(int32_t studioBuffer)
{
    return studioBuffer % 10 == 0 && studioBuffer >= 8000;
}

void MasterMultibandStage(MixMaster* master, void* block, const void* lookahead, int32_t frames, bool isFloat)
{
    // After a change of the master (SetUpMasterChain clears the ready mark) the engine takes the
    // settings and the four bands, makes sure of its buffers and designs the crossovers for the
    // rate of the project being played or rendered (both make it the current one). A block the
    // engine has no buffers for passes unchanged.
    if (!MasterMarks.MultibandReady) {
        SetMultibandSettings(&master->mm_Multiband);
        SetMultibandBands(master->mm_Bands);
        if (!AllocMultibandBuffers())
            return;
        const int32_t rate = CurrentProjekt && CurrentProjekt->pi_SampleRate > 0 ? CurrentProjekt->pi_SampleRate : 44100;
        InitMultibandState(rate);
        gMultiband.mb_Primed = 0;
        MasterMarks.MultibandReady = 1;
    }
    ProcessMultiband(block, lookahead, frames, isFloat ? 1 : 0, gMultiband.mb_Primed);
    gMultiband.mb_Primed = 1;
}

void MasterEnhancerStage(MixMaster* master, void* block, const void* lookahead, int32_t frames, bool isFloat)
{
    // A cleared ready mark (the stage was off, the master changed, a set-up was loaded) makes the
    // engine take the settings anew and prime itself from this block.
    if (!MasterMarks.EnhancerReady)
        gEnhancer.ew_Designed = 0;
    const int32_t rate = CurrentProjekt && CurrentProjekt->pi_SampleRate > 0 ? CurrentProjekt->pi_SampleRate : 44100;
    RunMasterEnhancer(&master->mm_Enhancer, rate, block, lookahead, frames, isFloat);
    MasterMarks.EnhancerReady = gEnhancer.ew_Designed;
}

void MasterDehisserStage(MixMaster* master, void* block, const void* lookahead, int32_t frames, bool isFloat)
{
    if (isFloat)
        DehisserBlockFloat(master, static_cast<float*>(block), static_cast<const float*>(lookahead), frames,
                           master->mm_Dehisser.dh_Mix);
    else
        DehisserBlock16(master, static_cast<int16_t*>(block), static_cast<const int16_t*>(lookahead), frames,
                        master->mm_Dehisser.dh_Mix);
}

// A dehisser switched off gives its memory back, except while the Master-Filter dialog is open:
// its "Test " restarts the dehisser at once.
void StopMasterDehisserUnlessEdited()
{
    if (!DehisserWork.dw_DialogOpen && MasterDehisserRunning())
        StopMasterDehisser();
    MasterMarks.DehisserRestart = 1;
}

void FreeEnhancerWork()
{
    // An empty window marks a path's set freed; freeing it again changes nothing.
    FreeChainWork<int16_t>();
    FreeChainWork<float>();
}

int EnhancerWorkHeld(bool isFloat)
{
    return isFloat ? !Work<float>().Window.empty() : !Work<int16_t>().Window.empty();
}

void FreeMasterFxBuffers()
{
    FreeEnhancerWork();
    MasterMarks.MultibandReady = 0;
    MasterMarks.EnhancerReady = 0;
    FreeMultibandBuffers();
    FreeRtFxBuffers();
    StopMasterDehisser();
}

void SetupMasterEnhancer(ProjektInfo* project)
{
    // The buffers are made here, outside the play-buffer refill; the design follows with the
    // next block, which reads the settings as they are then.
    const MixMaster* m = project && project->pi_MixMaster ? project->pi_MixMaster : CurrentMixMaster;
    if (m && (m->mm_Flags & MM_ENHANCER) && m->mm_Enhancer.en_TwoChannelFlag == 1)
        AllocRtFxBuffers();
}
