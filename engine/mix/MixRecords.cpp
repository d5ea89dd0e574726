/*
 * Builds the default mixer settings, gives a VIP and its tracks their mix records, and releases
 * those records with the buffers they own. A new record is a plain copy of a default global, after
 * which flags and pan factor are set for the track. LoadProjectMixer points the strips and
 * CurrentMixMaster into the records of one VIP, and the free functions turn those pointers back to
 * the defaults before the memory goes. Master effects are not rebuilt on the spot: clearing a
 * ready mark or setting a restart mark in MasterMarks leaves that to the next block. Echo line
 * sizes follow CurrentProjekt's rate and OutputResolution at the time of the call.
 */
#include "engine/mix/MixRecords.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/kernels/Dynamics.h"
#include "engine/EngineWindows.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/plugins/PlugInChain.h"
#include "engine/master/MasterSection.h"
#include "engine/master/Multiband.h"
#include "engine/master/StereoEnhancer.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

// Defaults ---------------------------------------------------------------------------------

DynamicsSection MakeDefaultLimiter()
{
    // Fields not set below keep the values of an object's default dynamics.
    DynamicsSection d = DefaultObjectDynamics();
    d.ds_Attack = 2.0f;
    d.ds_Release = 6.0f;
    d.ds_Thres = -0.2f;
    d.ds_Typ = DYN_LIMITER;
    return d;
}

MixTrack MakeDefaultMixTrack()
{
    // Value-initialising leaves the echo line and the plug-in chain null, so records copied from
    // the default own neither.
    MixTrack t{};
    t.mt_Flags = 0;
    // Gain and fader position are separate fields; nothing here derives one from the other, so the
    // default pair has to be changed together.
    t.mt_Gain = 1.0f;
    t.mt_FaderPos = 90.0f;
    t.mt_PanFactor = 0.0f;
    t.mt_Aux1SendDb = -96.0f;
    t.mt_Aux2SendDb = -96.0f;
    t.mt_Eq = DefaultObjectEq();
    t.mt_Dynamics = DefaultObjectDynamics();
    t.mt_Echo.es_Delay = 250;
    // Level 0 is the off state of the echo and needs no delay line; SetupEchoBufferLevel allocates
    // one from level 1 upwards.
    t.mt_Echo.es_Decay = 0;
    t.mt_Echo.es_Feedback = ECHO_FEEDBACK;
    return t;
}

MixMaster MakeDefaultMixMaster()
{
    MixMaster m{};
    m.mm_Flags = 0;
    m.mm_VolumeL = m.mm_VolumeR = 1.0f;
    m.mm_FaderPosL = m.mm_FaderPosR = 90.0f;
    // The returns are held twice, as a factor and in dB, and the two must agree: a factor of 1.0
    // is 0 dB.
    m.mm_Aux1Return = m.mm_Aux2Return = 1.0f;
    m.mm_Aux1ReturnDb = m.mm_Aux2ReturnDb = 0.0f;
    m.mm_Eq = DefaultObjectEq();
    m.mm_Dynamics = DefaultObjectDynamics();
    m.mm_Limiter = MakeDefaultLimiter();
    for (DynamicsSection& band : m.mm_Bands)
        band = DefaultObjectDynamics();

    MultibandSettings& mb = m.mm_Multiband;
    mb.mb_Quality = 1;
    // The three frequencies stand in ascending order.
    mb.mb_Freq1 = 700;
    mb.mb_Freq2 = 3000;
    mb.mb_Freq3 = 10000;
    mb.mb_Unnamed = 15.0f;
    mb.mb_Unnamed2 = 2;
    mb.mb_Filtertype = 2;
    mb.mb_MuteFlag = 0;
    mb.mb_MuteChannel = 0;
    mb.mb_ScaleX = 2;
    mb.mb_ScaleY = 1;
    mb.mb_Vol = 0.0f;
    mb.mb_Band = 1;
    mb.mb_LinkFlag = 1;
    mb.mb_DisPrev = 0;

    DehisserSettings& dh = m.mm_Dehisser;
    dh.dh_Absorption = 20;
    dh.dh_BlockSize = 2048;
    dh.dh_Mix = 0;
    dh.dh_BypDehiss = 0;
    dh.dh_BypFilter = 0;
    dh.dh_LevelFigure = 0;
    dh.dh_Range = 1;
    dh.dh_Vol2old = 1.0f;

    EnhancerSettings& en = m.mm_Enhancer;
    en.en_Quality = 1;
    en.en_Freq1 = 500;
    en.en_Freq2 = 11000;
    en.en_FilterFlatness = 15.0f;
    en.en_TwoChannelFlag = 0;
    en.en_MuteFlag = 0;
    en.en_MuteChannel = 2;
    en.en_EnhancerFlag = 0;
    en.en_ScaleX = 1;
    en.en_ScaleY = 1;
    en.en_Stereo1 = en.en_Stereo2 = en.en_Stereo3 = 100.0f;
    en.en_Enhance = 100.0f;
    en.en_Width = 100;
    en.en_Pan1 = en.en_Pan2 = en.en_Pan3 = 100.0f;
    return m;
}

// These globals are filled at program start in the order written here, so a static initialiser in
// another source file must not rely on their contents.
MixTrack DefaultMixTrack = MakeDefaultMixTrack();
MixMaster DefaultMixMaster = MakeDefaultMixMaster();
MixMaster NoProjectMixMaster = MakeDefaultMixMaster();
MixMaster* CurrentMixMaster = &NoProjectMixMaster;
MixTrack DefaultStrips[kClassicStrips] = {
    MakeDefaultMixTrack(), MakeDefaultMixTrack(), MakeDefaultMixTrack(), MakeDefaultMixTrack(),
    MakeDefaultMixTrack(), MakeDefaultMixTrack(), MakeDefaultMixTrack(), MakeDefaultMixTrack()};
MixTrack* MixStrips[kClassicStrips] = {&DefaultStrips[0], &DefaultStrips[1], &DefaultStrips[2],
                                       &DefaultStrips[3], &DefaultStrips[4], &DefaultStrips[5],
                                       &DefaultStrips[6], &DefaultStrips[7]};
MasterChainMarks MasterMarks = {};

namespace {

void UpdateDynamics(DynamicsSection* section)
{
    UpdateDynamicsState(section);
}

// The strips back to eight default records, MixStrips pointing at them in order.
void ResetStripsToDefaults()
{
    // The copied default has flags 0 and pan factor 0.0, so a caller that wants other values has
    // to set them after this call.
    for (int i = 0; i < kClassicStrips; ++i) {
        DefaultStrips[i] = DefaultMixTrack;
        MixStrips[i] = &DefaultStrips[i];
    }
}

// Derived pan factor of a new track: 1.0 stereo, 2.0 mono at an odd index, else 0.0.
float NewTrackPanFactor(const SampleInfo* track, int32_t index)
{
    // For example, a stereo track at index 0 followed by mono tracks at 1 and 2 gives 1.0, 2.0 and
    // 0.0.
    if (track->si_Channels == 2)
        return 1.0f;
    return (index & 1) ? 2.0f : 0.0f;
}

MixTrack* AllocMixTrack()
{
    // The raw memory is value-initialised in place, so FreeMixTrackBuffers can run on a record
    // that has just been made and finds null pointers. Returns null when the allocation fails.
    void* memory = MyAllocGlobalPtr(int32_t(sizeof(MixTrack)), MT_SampleInfo);
    return memory ? new (memory) MixTrack{} : nullptr;
}

MixMaster* AllocMixMaster()
{
    void* memory = MyAllocGlobalPtr(int32_t(sizeof(MixMaster)), MT_ProjektInfo);
    return memory ? new (memory) MixMaster{} : nullptr;
}

// The master-chain set-up that follows a change of the project's master: first-buffer mark,
// multiband and enhancer set-ups, restart marks.
void SetUpMasterChain(MixMaster* master, ProjektInfo* project, bool firstBuffer)
{
    // InitProjectMixer passes true; ResetProjectMixerState passes false and leaves the mark as it
    // stands.
    if (firstBuffer)
        MasterMarks.FirstBuffer = 1;
    if (master->mm_Flags & MM_MULTIBAND) {
        // The multiband engine makes its work buffers itself at its next block, from the
        // cleared ready mark.
        MasterMarks.MultibandReady = 0;
        SetupMasterDynamicsOf(master, project);
    }
    // Both the setting and the master flag must be on before buffers are made; otherwise just the
    // restart marks below are set.
    if (master->mm_Enhancer.en_TwoChannelFlag == 1 && (master->mm_Flags & MM_ENHANCER)) {
        MasterMarks.EnhancerReady = 0;
        // The buffers now, outside the play-buffer refill; the design follows with the first block.
        AllocRtFxBuffers();
    }
    MasterMarks.DehisserRestart = 1;
    MasterMarks.EnhancerRestart = 1;
}

void RebuildEffects(MixTrack* track, bool clearChain)
{
    // For records whose pointers were copied from elsewhere. The line and the curve are forgotten,
    // not freed, because freeing them would take memory another record may own. A record that owns
    // its own buffers must therefore go through FreeMixTrackBuffers instead. With pointer and size
    // cleared, SetupEchoBufferLevel can neither reuse nor free the foreign line and makes a new
    // one when the level is above 0.
    const int32_t decay = track->mt_Echo.es_Decay;
    track->mt_Echo.es_Line = nullptr;
    track->mt_Echo.es_LineBytes = 0;
    SetupEchoBufferLevel(&track->mt_Echo, decay);
    track->mt_Dynamics.ds_DistCurve = nullptr;
    UpdateDynamics(&track->mt_Dynamics);
    if (clearChain)
        track->mt_Chain = nullptr;
}

void FreeMixTrackBuffers(MixTrack* track)
{
    // Each pointer is null afterwards, so a second call on the same record does nothing.
    FreeEchoLine(&track->mt_Echo);
    FreeDistortionCurve(&track->mt_Dynamics);
    // The track's release takes its plug-in chain with it (DeleteTrackChain's work).
    if (track->mt_Chain) {
        PauseEffectChain(track->mt_Chain);
        DestroyEffectChain(&track->mt_Chain, 1);
    }
    track->mt_Chain = nullptr;
}

void ResetTrackRuntime(MixTrack* track)
{
    // The line keeps its memory and its position; only its contents become silence. The size test
    // matters because the byte count is the length to clear.
    EchoSection& echo = track->mt_Echo;
    if (echo.es_Line && echo.es_LineBytes > 0)
        std::memset(echo.es_Line, 0, size_t(echo.es_LineBytes));
    ResetDynamicsState(&track->mt_Dynamics);
    ClearTrackEqHistory(track);
}

void ClearHistory(EqBandFilter* f)
{
    f->ef_LeftX1 = f->ef_LeftX2 = f->ef_RightX1 = f->ef_RightX2 = 0.0f;
    f->ef_LeftY1 = f->ef_LeftY2 = f->ef_RightY1 = f->ef_RightY2 = 0.0f;
}

} // namespace

// Creation and switching ---------------------------------------------------------------------

void InitMixerChannels()
{
    // The reset has to come first, since it overwrites the flags and pan factors that the loop
    // then sets.
    ResetStripsToDefaults();
    for (MixTrack& strip : DefaultStrips) {
        strip.mt_Flags = MT_AUDIBLE;
        strip.mt_PanFactor = 1.0f;
    }
}

void InitProjectMixer(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    int32_t index = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        if (!track->si_MixTrack)
            track->si_MixTrack = AllocMixTrack();
        if (track->si_MixTrack) {
            // A record that already existed may own a line, a curve and a chain. They must go
            // before the assignment below overwrites the pointers to them.
            FreeMixTrackBuffers(track->si_MixTrack);
            *track->si_MixTrack = DefaultMixTrack;
            track->si_MixTrack->mt_Flags = MT_AUDIBLE;
            track->si_MixTrack->mt_PanFactor = NewTrackPanFactor(track, index);
        }
        // Counts tracks whose record could not be allocated too, so the odd and even pan factors
        // follow the position in the list.
        ++index;
    }
    if (!project->pi_MixMaster)
        project->pi_MixMaster = AllocMixMaster();
    MixMaster* master = project->pi_MixMaster;
    // The tracks keep their records in this case, and without a master LoadProjectMixer will not
    // make this VIP current.
    if (!master)
        return;
    *master = DefaultMixMaster;
    // An empty track list gives no first track, and the master then keeps the default flags.
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (first && first->si_Channels == 2)
        master->mm_Flags |= MM_LINKED | MM_STEREO_START;
    // The set-ups look at the new project's own master: it is the one they prepare.
    SetUpMasterChain(master, project, true);
}

void InitTrackMix(SampleInfo* track)
{
    if (!track)
        return;
    if (!track->si_MixTrack)
        track->si_MixTrack = AllocMixTrack();
    if (!track->si_MixTrack)
        return;
    *track->si_MixTrack = DefaultMixTrack;
    track->si_MixTrack->mt_Flags = MT_AUDIBLE;
    // The position is not looked at here, so a mono track gets 0.0 even when it lands at an odd
    // index.
    track->si_MixTrack->mt_PanFactor = track->si_Channels == 2 ? 1.0f : 0.0f;
}

void ResetMixTrackEffects(MixTrack* track)
{
    if (track)
        RebuildEffects(track, true);
}

void ResetProjectMixerState(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    // False keeps the chain pointers, which the file reader has already set up; the echo lines and
    // curves are made anew.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        if (track->si_MixTrack)
            RebuildEffects(track->si_MixTrack, false);
    MixMaster* master = project->pi_MixMaster;
    if (master) {
        DestroyEffectChain(&master->mm_MasterChain, 1);
        DestroyEffectChain(&master->mm_BusChain1, 1);
        DestroyEffectChain(&master->mm_BusChain2, 1);
        DynamicsSection* sections[] = {&master->mm_Dynamics, &master->mm_Bands[0],
                                       &master->mm_Bands[1], &master->mm_Bands[2],
                                       &master->mm_Bands[3], &master->mm_Limiter};
        for (DynamicsSection* section : sections) {
            // The value came with the record from the file and points at nothing in this run, so
            // it is dropped without a free.
            section->ds_DistCurve = nullptr;
            UpdateDynamics(section);
        }
        SetUpMasterChain(master, project, false);
    }
}

void LoadProjectMixer(ProjektInfo* project)
{
    // The window is told of the project first, even when it is null or its mixer is already
    // current.
    EngineWindows().AttachMixerWindow(project);
    if (!project)
        return;
    // A wave project becomes current as well, although the strips and the master stay with the
    // last VIP. From here on its rate sizes the echo lines.
    CurrentProjekt = project;
    MixMaster* master = IsVip(project) ? project->pi_MixMaster : nullptr;
    // When the master is already current the strips are left alone, so a repeated call does not
    // take up a changed pi_MixerFirstTrack.
    if (!master || CurrentMixMaster == master)
        return;
    // Strips beyond the last track would otherwise go on pointing at the previous VIP's records.
    for (int i = 0; i < kClassicStrips; ++i)
        MixStrips[i] = &DefaultStrips[i];
    const int32_t offset = project->pi_MixerFirstTrack < 0 ? 0 : project->pi_MixerFirstTrack;
    int32_t index = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        // With ten tracks and an offset of 4, tracks 4 to 9 land on strips 0 to 5, while strips 6
        // and 7 keep their defaults.
        const int32_t strip = index++ - offset;
        if (strip < 0)
            continue;
        if (strip >= kClassicStrips)
            break;
        if (track->si_MixTrack)
            MixStrips[strip] = track->si_MixTrack;
    }
    CurrentMixMaster = master;
    // The effects still hold what they built for the previous master, so the cleared marks make
    // them set up again for this one.
    MasterMarks.MultibandReady = 0;
    MasterMarks.EnhancerReady = 0;
    MasterMarks.DehisserRestart = 1;
    MasterMarks.EnhancerRestart = 1;
    StopMasterDehisserUnlessEdited();
    FreeEnhancerWork();
}

void FreeTrackMixBuffers(SampleInfo* track)
{
    if (track && track->si_MixTrack)
        FreeMixTrackBuffers(track->si_MixTrack);
}

void FreeTrackMix(SampleInfo* track)
{
    if (!track || !track->si_MixTrack)
        return;
    MixTrack* mix = track->si_MixTrack;
    FreeMixTrackBuffers(mix);
    // A strip that showed this track must not keep pointing at the freed record.
    for (int i = 0; i < kClassicStrips; ++i)
        if (MixStrips[i] == mix)
            MixStrips[i] = &DefaultStrips[i];
    track->si_MixTrack = nullptr;
    MyFreeGlobalPtr(mix, int32_t(sizeof(MixTrack)), MT_SampleInfo);
}

void FreeProjectMixer(ProjektInfo* project)
{
    if (!project)
        return;
    MixMaster* master = project->pi_MixMaster;
    // Worked out before anything is changed, because CurrentMixMaster is switched away below.
    const bool current = master && CurrentMixMaster == master;
    if (current) {
        ResetStripsToDefaults();
        // The same odd and even pattern that NewTrackPanFactor gives mono tracks.
        for (int i = 1; i < kClassicStrips; i += 2)
            DefaultStrips[i].mt_PanFactor = 2.0f;
        // Must happen before the master is freed: the mixer uses CurrentMixMaster without testing
        // for null.
        CurrentMixMaster = &NoProjectMixMaster;
    }
    // FreeTrackMix releases the mix record but leaves the track in the list, so the walk can go
    // on.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        FreeTrackMix(track);
    if (master) {
        // Every owned curve goes, the multiband bands' included.
        FreeDistortionCurve(&master->mm_Dynamics);
        FreeDistortionCurve(&master->mm_Limiter);
        for (DynamicsSection& band : master->mm_Bands)
            FreeDistortionCurve(&band);
        project->pi_MixMaster = nullptr;
        MyFreeGlobalPtr(master, int32_t(sizeof(MixMaster)), MT_ProjektInfo);
    }
    // Whichever VIP goes, the master effects give their memory back: the VIP that plays next
    // makes it anew from the cleared ready marks.
    StopMasterDehisserUnlessEdited();
    // There is no test for the project kind, so freeing a wave project gets here too.
    MasterMarks.MultibandReady = 0;
    FreeMultibandBuffers();
    MasterMarks.EnhancerReady = 0;
    FreeRtFxBuffers();
    FreeEnhancerWork();
}

// Running state -----------------------------------------------------------------------------

void ResetDynamicsState(DynamicsSection* section)
{
    if (!section)
        return;
    // Clears the running values and leaves the settings and the curve alone. The countdown is
    // loaded from ds_BlockLength, which must therefore be set beforehand.
    section->ds_Peak = 0.0f;
    section->ds_LastPeak = 0.0f;
    section->ds_FirstBlock = -1.0f;
    section->ds_Gain = 1.0f;
    section->ds_GainStep = 0.0f;
    section->ds_BlockCountdown = section->ds_BlockLength;
}

void ClearTrackEqHistory(MixTrack* track)
{
    if (!track)
        return;
    for (auto& band : track->mt_EqFilters)
        for (EqBandFilter& filter : band)
            ClearHistory(&filter);
}

void ClearMasterEqHistory(MixMaster* master)
{
    if (!master)
        return;
    for (EqBandFilter& filter : master->mm_EqFilters)
        ClearHistory(&filter);
}

void ResetMixerRuntime()
{
    // After a wave project has become current, the strips still show the last VIP's tracks, which
    // the loop below would not reach. Tracks found by both loops are cleared twice, with the same
    // result.
    for (MixTrack* strip : MixStrips)
        if (strip)
            ResetTrackRuntime(strip);
    // Every track of the playing VIP starts clean, also those no strip shows: their echo and
    // dynamics would otherwise carry over from the last play.
    if (IsVip(CurrentProjekt))
        for (SampleInfo* track : ListItems<SampleInfo>(CurrentProjekt->pi_Samples))
            if (track->si_MixTrack)
                ResetTrackRuntime(track->si_MixTrack);

    MixMaster* master = CurrentMixMaster;
    MasterMarks.DehisserRestart = 1;
    MasterMarks.EnhancerRestart = 1;
    if (master->mm_Flags & MM_MULTIBAND) {
        // The multiband engine renews its work buffers, envelopes and band copies at its next
        // block, from the cleared ready mark.
        MasterMarks.MultibandReady = 0;
        SetupMasterDynamicsOf(master, CurrentProjekt);
    }
    ResetDynamicsState(&master->mm_Limiter);
    ClearMasterEqHistory(master);
    MasterMarks.FirstBuffer = 1;
    ResetDynamicsState(&master->mm_Dynamics);
    for (DynamicsSection& band : master->mm_Bands)
        ResetDynamicsState(&band);
    // The real-time dehisser restarts from its mark; the enhancer renews its design (and, where
    // they went, its buffers) at its next block once its ready mark is cleared.
    if (master->mm_Enhancer.en_TwoChannelFlag == 1 && (master->mm_Flags & MM_ENHANCER))
        MasterMarks.EnhancerReady = 0;
}

void FreeEchoLine(EchoSection* echo)
{
    if (!echo)
        return;
    // The free call is handed the size, so es_LineBytes must stay what the line was allocated
    // with, even when the delay has changed since.
    if (echo->es_Line && echo->es_LineBytes > 0)
        MyFreeGlobalPtr(echo->es_Line, echo->es_LineBytes, kMixBufferMemType);
    echo->es_Line = nullptr;
    echo->es_LineBytes = 0;
}

void FreeDistortionCurve(DynamicsSection* section)
{
    if (!section || !section->ds_DistCurve)
        return;
    MyFreeGlobalPtr(section->ds_DistCurve, kDistCurveBytes, kMixBufferMemType);
    section->ds_DistCurve = nullptr;
}

void SetupEchoBufferLevel(EchoSection* echo, int32_t decay)
{
    if (!echo)
        return;
    // The level is forced into 0 to 32767: -5 becomes 0 and 40000 becomes 32767.
    echo->es_Decay = decay < 0 ? 0 : decay > 32767 ? 32767 : decay;
    echo->es_Delay = std::clamp(echo->es_Delay, 0, kMaxEchoDelayMs);
    // This is the current project's rate, whichever project the section belongs to.
    const int32_t rate = CurrentProjekt && CurrentProjekt->pi_SampleRate > 0
                             ? CurrentProjekt->pi_SampleRate
                             : 44100;
    // Worked out wide: a damaged rate must not wrap the length round to some other size.
    const int64_t length = int64_t(echo->es_Delay) * rate * 2 / 1000;
    // A delay of 250 ms at 44100 gives 250 * 44100 * 2 / 1000 = 22050 values, which take 44100
    // bytes in 16-bit mixing and 88200 in float.
    echo->es_DelayLength = int32_t(std::min<int64_t>(length, INT32_MAX));
    if (echo->es_Decay == 0) {
        FreeEchoLine(echo);
        return;
    }
    const int32_t valueBytes = OutputResolution == 2 ? 4 : 2;
    const int64_t needed = length * valueBytes;
    // An unchanged size keeps the line with its contents and position, so a mere change of level
    // does not cut off a sounding echo.
    if (needed == echo->es_LineBytes && echo->es_Line)
        return;
    FreeEchoLine(echo);
    // The old position could lie beyond the end of a shorter new line.
    echo->es_Position = 0;
    // A delay of 0 needs no bytes and ends up without a line, like a failed allocation. The upper
    // bound is there because the allocator takes a 32-bit size.
    void* line = needed > 0 && needed <= INT32_MAX
                     ? MyAllocGlobalPtr(int32_t(needed), kMixBufferMemType)
                     : nullptr;
    if (!line) {
        // Keeps the rule that a level above 0 goes with an existing line; the delay setting itself
        // stays.
        echo->es_Decay = 0;
        return;
    }
    echo->es_Line = line;
    echo->es_LineBytes = int32_t(needed);
}

void SetupEchoBuffer(EchoSection* echo, float level)
{
    // A level of 0.5 becomes 16383. A level of 1.5 gives 49150, which the callee limits to 32767,
    // and one below 1/32767 truncates to 0 and frees the line.
    SetupEchoBufferLevel(echo, int32_t(level * 32767.0f));
}

MixTrack* GetMixTrackPtr(SampleInfo* track) { return track ? track->si_MixTrack : nullptr; }

int IsMixToFileOn(const ProjektInfo* project)
{
    // The masked flag would be 0x800, so it is turned into a plain 1.
    return project && project->pi_Kind == PK_VIP && (project->pi_ProjektFlags & PF_MIXTOFILE) ? 1 : 0;
}
