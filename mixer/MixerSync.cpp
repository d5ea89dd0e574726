// The controls set from the VIP's records, the derived audible flags, and the resets.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/kernels/Dynamics.h"
#include "engine/kernels/EqBands.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayLayouts.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

// Null while no mixer is current, which turns SetControl into a no-op.
SCtrl* RootCtrl() { return SCtrlRoot ? &SCtrlRoot->mr_Ctrl : nullptr; }

// Writes to whichever mixer is current, so callers run MakeMixerCurrent first. Callers pass -1 as
// index or sub to address controls without regard to that number.
void SetControl(int32_t id, int32_t index, int32_t sub, double value)
{
    if (SCtrl* root = RootCtrl())
        SetSCtrlValue(root, id, index, sub, 0, value, nullptr, 0);
}

// A missing project or a rate of zero or less falls back to 44100, so the EQ set-up is not given
// an unusable rate.
double RateOf(const ProjektInfo* project)
{
    return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100.0;
}

MixEqBands DefaultEq()
{
    return DefaultObjectEq();
}

} // namespace

// Copies the records into the controls and leaves the records' levels as the source. Returns 0
// when the project is not a VIP or has no mixer to make current, otherwise 1, even when there is
// no master record.
int RefreshVipMixer(ProjektInfo* project)
{
    if (!IsVip(project) || !MakeMixerCurrent(project))
        return 0;
    // Counts list entries, including tracks without a mix record, because the strips were numbered
    // by track position. Skipping one would shift the values of the tracks after it.
    int32_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        MixTrack* mt = track->si_MixTrack;
        SetTrackFaderControl(project, track, i);
        SetTrackPanControl(project, track, i);
        if (mt) {
            for (int32_t j = 0; j < 3; ++j)
                SetControl(ID_EQ, i, j, (mt->mt_Eq.eq_Band[j].eb_Level + 20.0) / 40.0);
            // A send of 1.0 puts the knob in the middle and 2.0 at its end.
            SetControl(ID_AUX, i, 0, mt->mt_Aux1Send * 0.5);
            SetControl(ID_AUX, i, 1, mt->mt_Aux2Send * 0.5);
            // The decay becomes a percentage of 32768 first, and 200 percent would be the knob's
            // end: 16384 gives 50 and a position of 0.25.
            SetControl(ID_ECHO, i, 0, (mt->mt_Echo.es_Decay * 100 / 32768) * 0.005);
            // A ratio of 1, meaning no change, is the knob's zero; 4 gives 0.3 and 11 the end.
            SetControl(ID_DYN, i, 0, (mt->mt_Dynamics.ds_Ratio - 1.0) / 10.0);
        }
        if (SCtrl* name = FindSCtrl(RootCtrl(), ID_NAME, i, 0)) {
            // Holds seven characters and the terminator; a longer track name is cut for display
            // only.
            char label[8];
            std::snprintf(label, sizeof label, "%.7s", track->si_TrackName);
            SetSCtrlText(name, label, -1, -1);
            InvalidateSCtrl(name);
        }
        // Done on the odd track, when the faders of both tracks of the pair have been set, the
        // even one in the round before.
        if ((i & 1) && mt)
            LinkStripPair(project, track, i, 0, (mt->mt_Flags & MT_LINKED) ? 1.0f : 0.0f);
        ++i;
    }
    MixMaster* mm = project->pi_MixMaster;
    if (!mm)
        return 1;
    const int32_t m = kMasterIndex;
    for (int32_t j = 0; j < 3; ++j)
        SetSCtrlValue(RootCtrl(), ID_MASTER_EQ, m, j, 0, (mm->mm_Eq.eq_Band[j].eb_Level + 20.0) / 40.0, nullptr,
                      j == 0 ? 1 : 0);
    SetControl(ID_MASTER_FADER, m, 0, GainToFaderStep(mm->mm_VolumeL) / 110.0);
    SetControl(ID_MASTER_FADER, m, 1, GainToFaderStep(mm->mm_VolumeR) / 110.0);
    SetControl(ID_AUX_LEVEL, m, 0, mm->mm_Aux1Return * 0.5);
    SetControl(ID_AUX_LEVEL, m, 1, mm->mm_Aux2Return * 0.5);
    ApplyMasterLink(project, (mm->mm_Flags & MM_LINKED) ? 1 : 0);
    SetControl(ID_ENH_KNOB, m, 1, mm->mm_Enhancer.en_Width * 0.005);
    // Figures from -20 to 20 cover the knob: -20 gives 0, 0 gives 0.5 and 20 gives 1. The enhancer
    // above reaches its middle at a width of 100.
    SetControl(ID_DEHISS_KNOB, m, 1, (mm->mm_Dehisser.dh_LevelFigure * 5 + 100) * 0.005);
    return 1;
}

// Derives MT_AUDIBLE for all tracks from mute and solo, then shows the flags on the switches.
// Whoever changes mute or solo flags has to call this, or the audible bits stay as they were.
void UpdateMixerSwitches(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    bool anySolo = false;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        MixTrack* mt = t->si_MixTrack;
        if (!mt)
            continue;
        if (mt->mt_Flags & MT_MUTE)
            mt->mt_Flags &= ~MT_AUDIBLE;
        else
            mt->mt_Flags |= MT_AUDIBLE;
        anySolo |= (mt->mt_Flags & MT_SOLO) != 0;
    }
    // Once a track is soloed, solo alone decides and replaces the result of the first pass. A
    // track that is both muted and soloed is audible, and an unmuted one without solo is not.
    if (anySolo)
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            if (MixTrack* mt = t->si_MixTrack)
                mt->mt_Flags = (mt->mt_Flags & ~MT_AUDIBLE) | ((mt->mt_Flags & MT_SOLO) ? MT_AUDIBLE : 0u);
    // Placed after the flag passes, so the audible bits are right even when there is no mixer to
    // show them.
    if (!MakeMixerCurrent(project))
        return;
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        if (const MixTrack* mt = t->si_MixTrack) {
            if (i & 1)
                SetControl(ID_LINK, i, -1, (mt->mt_Flags & MT_LINKED) ? 1.0 : 0.0);
            SetControl(ID_MUTE, i, -1, (mt->mt_Flags & MT_MUTE) ? 1.0 : 0.0);
            SetControl(ID_SOLO, i, -1, (mt->mt_Flags & MT_SOLO) ? 1.0 : 0.0);
            SetControl(ID_PLUGIN, i, 0, (mt->mt_Flags & MT_CHAIN_ON) ? 1.0 : 0.0);
        }
        ++i;
    }
    const MixMaster* mm = project->pi_MixMaster;
    if (!mm)
        return;
    const uint32_t f = mm->mm_Flags;
    const int32_t m = kMasterIndex, r = kRightPanelIndex;
    auto on = [f](uint32_t bit) { return (f & bit) ? 1.0 : 0.0; };
    SetControl(ID_MUTE_AUX, m, -1, on(MM_MUTE_AUX));
    SetControl(ID_MUTE_FX, r, -1, on(MM_MUTE_FX));
    SetControl(ID_MASTER_LINK, m, -1, on(MM_LINKED));
    SetControl(ID_MASTER_PLUGIN, m, -1, on(MM_CHAIN_ON));
    // Radio buttons: the whole set is switched off first, then the chosen one on. An attenuation
    // of 1 leaves only the second button lit.
    SetControl(ID_ATTENUATION, r, -1, 0.0);
    SetControl(ID_ATTENUATION, r, project->pi_MixAttenuation, 1.0);
    SetControl(ID_BUS_OUT, m, 0, on(MM_AUX1_OWNDEVICE));
    SetControl(ID_BUS_OUT, m, 1, on(MM_AUX2_OWNDEVICE));
    SetControl(ID_BUS_PLUGIN, m, 0, on(MM_AUX1_RETURN));
    SetControl(ID_BUS_PLUGIN, m, 1, on(MM_AUX2_RETURN));
    SetControl(ID_DEHISS, m, -1, on(MM_DEHISSER));
    SetControl(ID_ENHANCER, m, -1, on(MM_ENHANCER));
}

// Switches off plug-in flags that have no chain behind them. The flags are cleared whether or not
// a mixer can be shown; only the switches depend on that.
void ClearUnusedPluginSwitches(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    const bool shown = MakeMixerCurrent(project) != nullptr;
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        if (MixTrack* mt = t->si_MixTrack; mt && !mt->mt_Chain) {
            if (shown)
                SetControl(ID_PLUGIN, i, 0, 0.0);
            mt->mt_Flags &= ~MT_CHAIN_ON;
        }
        ++i;
    }
    MixMaster* mm = project->pi_MixMaster;
    if (!mm)
        return;
    if (!mm->mm_BusChain1) {
        if (shown)
            SetControl(ID_BUS_PLUGIN, kMasterIndex, 0, 0.0);
        // The return bit is the one the switch shows, and the on bit goes with it, so neither
        // claims a bus chain that does not exist.
        mm->mm_Flags &= ~(MM_AUX1_RETURN | MM_AUX1_ON);
    }
    if (!mm->mm_BusChain2) {
        if (shown)
            SetControl(ID_BUS_PLUGIN, kMasterIndex, 1, 0.0);
        mm->mm_Flags &= ~(MM_AUX2_RETURN | MM_AUX2_ON);
    }
    if (!mm->mm_MasterChain) {
        if (shown)
            SetControl(ID_MASTER_PLUGIN, kMasterIndex, -1, 0.0);
        mm->mm_Flags &= ~MM_CHAIN_ON;
    }
}

// Carries the mute bit 0x1 from the track's own flags to its mix record, in that direction only.
// The update then works out audibility for all tracks.
void SyncTrackMuteToMixer(ProjektInfo* project, SampleInfo* track)
{
    if (!track || !track->si_MixTrack)
        return;
    MixTrack* mt = track->si_MixTrack;
    mt->mt_Flags = (mt->mt_Flags & ~MT_MUTE) | ((track->si_TrackFlags & 0x1) ? MT_MUTE : 0u);
    UpdateMixerSwitches(project);
}

void SyncSoloToMixer(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    // Copies bit 0x4 for all tracks before the single update, since one solo changes the
    // audibility of the others.
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        if (MixTrack* mt = t->si_MixTrack)
            mt->mt_Flags = (mt->mt_Flags & ~MT_SOLO) | ((t->si_TrackFlags & 0x4) ? MT_SOLO : 0u);
    UpdateMixerSwitches(project);
}

void ResetAuxSends(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        if (MixTrack* mt = t->si_MixTrack) {
            mt->mt_Aux1Send = mt->mt_Aux2Send = 0.0f;
            // The decibel fields are kept beside the linear ones and have to change with them; -96
            // is the figure used here for a send of zero.
            mt->mt_Aux1SendDb = mt->mt_Aux2SendDb = -96.0f;
        }
    SelectPlayMode(project);
    if (MixMaster* mm = project->pi_MixMaster)
        mm->mm_Aux1Return = mm->mm_Aux2Return = 0.0f;
}

// Puts dynamics, EQ, echo and the master effects back to their defaults. Volumes, pans, aux sends
// and the mute, solo and link flags are not written here.
void ResetMixerEffects(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    const double rate = RateOf(project);
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        MixTrack* mt = t->si_MixTrack;
        if (!mt)
            continue;
        FreeEchoLine(&mt->mt_Echo);
        mt->mt_Echo.es_Decay = 0;
        // Released before the whole dynamics record is overwritten below; the assignment would
        // otherwise replace the record's hold on the curve.
        FreeDistortionCurve(&mt->mt_Dynamics);
        mt->mt_Dynamics.ds_Distortion = 0;
        mt->mt_Dynamics = DefaultObjectDynamics();
        mt->mt_Eq = DefaultEq();
        mt->mt_Echo.es_Delay = 250;
        mt->mt_Echo.es_DelayLength = 0;
        mt->mt_Echo.es_Decay = 0;
        mt->mt_Echo.es_Feedback = ECHO_FEEDBACK;
        // The bands are set up from the EQ just stored and the project's rate, so this has to
        // follow the assignment of mt_Eq. The same order holds for the master below.
        SetupTrackEqBands(mt, rate);
    }
    MixMaster* mm = project->pi_MixMaster;
    if (mm) {
        mm->mm_Dehisser = DefaultMixMaster.mm_Dehisser;
        mm->mm_Enhancer = DefaultMixMaster.mm_Enhancer;
        // A factor of 1.0 throughout leaves the spectrum unchanged.
        for (float& v : project->pi_MasterFilterCurve)
            v = 1.0f;
        SelectPlayMode(project);
        mm->mm_Eq = DefaultEq();
        SetupMasterEqBands(mm, rate);
        // Clears only these effect bits; link, mute and plug-in chain bits of the master stay.
        mm->mm_Flags &= ~(MM_DEHISSER | MM_ENHANCER | MM_MULTIBAND | MM_LIMITER);
    }
    if (MakeMixerCurrent(project)) {
        SetControl(ID_ECHO, -1, -1, 0.0);
        SetControl(ID_EQ, -1, -1, 0.0);
    }
}

void SetPanKnobsCentred(ProjektInfo* project)
{
    if (!MakeMixerCurrent(project))
        return;
    for (int32_t i = 0; i < GetVipTrackCount(project); ++i)
        if (SCtrl* pan = FindSCtrl(RootCtrl(), ID_PAN, i, 0)) {
            // Writes the knob directly, so it has to be redrawn by hand. The default moves too,
            // which makes a later knob reset return to the centre; the tracks' pan values are not
            // touched.
            pan->sc_Value = pan->sc_Default = 0.5;
            InvalidateSCtrl(pan);
        }
}

void SetPanKnobsAlternating(ProjektInfo* project)
{
    if (!MakeMixerCurrent(project))
        return;
    for (int32_t i = 0; i < GetVipTrackCount(project); ++i)
        if (SCtrl* pan = FindSCtrl(RootCtrl(), ID_PAN, i, 0)) {
            // Even tracks rest at the left end and odd tracks at the right, again for both value
            // and default.
            pan->sc_Value = pan->sc_Default = (i & 1) ? 1.0 : 0.0;
            InvalidateSCtrl(pan);
        }
}

namespace {

// The common part of both pair resets: the tracks of `kind` channels are panned apart and
// linked in pairs, the others centred.
void ResetPairs(ProjektInfo* project, int32_t pairedChannels)
{
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        MixTrack* mt = t->si_MixTrack;
        if (!mt) {
            ++i;
            continue;
        }
        // Mute and solo survive; the link bit is dropped here and set again below only for tracks
        // of the paired kind.
        mt->mt_Flags &= MT_MUTE | MT_SOLO;
        mt->mt_Gain = 1.0f;
        SetTrackVolume(project, t, i, 32767);
        // Centre is the final pan for tracks of the other kind and is overwritten below for paired
        // ones.
        SetTrackPan(project, t, i, 0);
        // Anything but 2 channels counts as mono, so a track with no channel count yet is treated
        // as mono too.
        const int32_t channels = t->si_Channels == 2 ? 2 : 1;
        if (channels == pairedChannels) {
            // A pan word of 32768 is out of the word's range: full right is 32767.
            SetTrackPan(project, t, i, (i & 1) ? 32767 : -32768);
            mt->mt_Flags |= MT_LINKED;
            // The strips are joined once per pair, on its odd track. With two stereo tracks and
            // pairedChannels 2, track 0 goes to -32768, track 1 to 32767, both carry the link bit,
            // and this runs for track 1.
            if ((i & 1) && pairedChannels == 2 && MakeMixerCurrent(project))
                LinkStripPair(project, t, i, 0, 1.0f);
        } else if ((i & 1) && pairedChannels == 1 && MakeMixerCurrent(project)) {
            LinkStripPair(project, t, i, 0, 0.0f);
        }
        ++i;
    }
    SelectPlayMode(project);
}

} // namespace

void ResetMixerForMonoPairs(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    if (project->pi_MixMaster)
        project->pi_MixMaster->mm_Flags |= MM_LINKED;
    // The knobs' rest position follows the first track alone, while ResetPairs judges each track
    // by its own channels. A project without tracks takes the centred branch.
    SampleInfo* first = GetVipTrack(project, 0);
    if (first && first->si_Channels == 1)
        SetPanKnobsAlternating(project);
    else
        SetPanKnobsCentred(project);
    ResetPairs(project, 1);
}

// The mirror of the mono reset: the master faders are unlinked, and a mono first track means
// centred knobs. Here a project without tracks takes the alternating branch.
void ResetMixerForStereoPairs(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    if (project->pi_MixMaster)
        project->pi_MixMaster->mm_Flags &= ~MM_LINKED;
    SampleInfo* first = GetVipTrack(project, 0);
    if (first && first->si_Channels == 1)
        SetPanKnobsCentred(project);
    else
        SetPanKnobsAlternating(project);
    ResetPairs(project, 2);
}
