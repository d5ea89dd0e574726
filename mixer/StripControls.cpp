/*
 * Turns moves of the mixer's strip controls into changes of the track records, and record levels
 * back into control positions and texts. A moved control enters at SCtrlChanged, which carries it
 * over its link, looks up the track and runs the callback that AttachStripCallbacks put on the
 * control. The callback converts the position through the value laws, writes the SampleInfo or
 * MixTrack, and for volume, pan, mute and solo tells the project views. SetTrackFaderControl and
 * SetTrackPanControl go the other way, from record to control. Everything hangs on the one global
 * SCtrlRoot; while it is null, records can still change but no control does.
 */
#include "mixer/StripControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/kernels/Dynamics.h"
#include "engine/kernels/EqBands.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "mixer/MixerTexts.h"
#include "mixer/SCtrl.h"
#include "mixer/VipMixer.h"
#include "platform/Profile.h"
#include "platform/UiBridge.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

// The format must take exactly one double. The result is cut to 63 characters, which the short
// numeric texts here stay well under.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Null both for a null track and for a track without a mix record, so the callbacks need only this
// one test before they write.
MixTrack* MixOf(SampleInfo* track) { return track ? track->si_MixTrack : nullptr; }

// A missing project or a rate that is not positive falls back to 44100, so the EQ set-up is not
// handed a rate of zero.
double RateOf(const ProjektInfo* project)
{
    return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100.0;
}

// Fader, pan and EQ of a held track do not follow the mixer while playback runs.
bool Held(const MixTrack* mt) { return EnginePlaying && (mt->mt_Flags & MT_HOLD); }

// The full notice for a track, against TellTrackMix for a level or pan alone. It does nothing
// while no views are installed.
void TellTrack(ProjektInfo* project, SampleInfo* track)
{
    if (HasProjektViews() && project && track)
        ProjektViews().TrackChanged(project, track);
}

// A level or a pan alone: the track's header shows it, and its curves where they run at it.
void TellTrackMix(ProjektInfo* project, SampleInfo* track)
{
    if (HasProjektViews() && project && track)
        ProjektViews().TrackMixChanged(project, track);
}

// Walks the list from its head, so the cost grows with the track's position. The project must not
// be null; a track that is not in its list gives -1.
int32_t PositionOf(ProjektInfo* project, SampleInfo* track)
{
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        if (t == track)
            return i;
        ++i;
    }
    return -1;
}

// Null while no mixer exists. SetControl tests for that, so record changes can call it without
// asking whether the mixer is there.
SCtrl* RootCtrl() { return SCtrlRoot ? &SCtrlRoot->mr_Ctrl : nullptr; }

void SetControl(int32_t id, int32_t index, int32_t sub, double value)
{
    if (SCtrl* root = RootCtrl())
        SetSCtrlValue(root, id, index, sub, 0, value, nullptr, 0);
}

// Strip callbacks ----------------------------------------------------------------------------

void OnFader(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t, float x)
{
    // The position is cut to a whole step first, and gain and volume word both come from that
    // step, so the three values agree. Position 0.5 gives step 55, -15 dB, gain 0.1778 and the
    // word -21115.
    MixTrack* mt = MixOf(track);
    if (!mt || Held(mt))
        return;
    const int32_t s = FaderStepOf(x);
    mt->mt_FaderPos = float(s);
    mt->mt_Gain = FaderStepToGain(s);
    SetTrackVolume(project, track, i, GainToVolumeWord(mt->mt_Gain));
}

// A drag with fader automation on is an undo step of its own: what was changed without a step
// before it is carried into the snapshots now, so that the step's snapshot and its undo hold
// the level this drag changed, and nothing else of the mix.
void OnFaderGrab(ProjektInfo* project, SampleInfo* track, int32_t, int32_t, float)
{
    if (track && (track->si_TrackFlags & TF_VOLUMECURVE))
        CarryUnsteppedMix(project);
}

// Closes the drag that OnFaderGrab opened. The undo step is made here, after the OnFader calls of
// the drag have written their levels, and only for a track with its volume curve on; other fader
// moves make no undo step here.
void OnFaderRelease(ProjektInfo* project, SampleInfo* track, int32_t, int32_t, float)
{
    if (!track || !(track->si_TrackFlags & TF_VOLUMECURVE))
        return;
    CreateMixUndoProjekt(project, kIdsFaderAutomation);
    RedrawTrackAndPartner(project, track, 0);
}

void OnPan(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t, float x)
{
    MixTrack* mt = MixOf(track);
    if (!mt || Held(mt))
        return;
    // Maps 0.0 to -32768 and 1.0 to 32767. The middle, 0.5, comes to -0.5, which the cast cuts to
    // 0, the centre.
    SetTrackPan(project, track, i, int32_t(double(x) * 65535.0 - 32768.0));
}

// The pan itself is already written by OnPan. Only a stereo track with its pan curve on is drawn
// again, and unlike the fader's release this makes no undo step.
void OnPanRelease(ProjektInfo* project, SampleInfo* track, int32_t, int32_t, float)
{
    if (track && track->si_Channels == 2 && (track->si_TrackFlags & TF_PANCURVE))
        RedrawTrackAndPartner(project, track, 0);
}

// The sub index picks the band and indexes eq_Band directly, so anything outside 0 to 2 must be
// turned away before the write.
void OnEq(ProjektInfo* project, SampleInfo* track, int32_t, int32_t sub, float x)
{
    MixTrack* mt = MixOf(track);
    if (!mt || Held(mt) || sub < 0 || sub > 2)
        return;
    // The level runs from -20 to +20 dB with 0 dB at the middle; position 0.75 gives 150 - 100 =
    // 50, times 0.2 = 10 dB. The bands are set up again afterwards because they depend on the
    // level and the sample rate.
    mt->mt_Eq.eq_Band[sub].eb_Level = float((double(x) * 200.0 - 100.0) * 0.2);
    SetupTrackEqBands(mt, RateOf(project));
}

// The send is a linear gain from 0 to 2, so the middle position is unity, which AuxText shows as
// 0.0. Sub index 0 is the first send and any other value the second. Held tracks are not exempt
// here.
void OnAux(ProjektInfo*, SampleInfo* track, int32_t, int32_t sub, float x)
{
    MixTrack* mt = MixOf(track);
    if (!mt)
        return;
    (sub == 0 ? mt->mt_Aux1Send : mt->mt_Aux2Send) = 2.0f * x;
}

void OnEcho(ProjektInfo*, SampleInfo* track, int32_t, int32_t, float x)
{
    if (MixTrack* mt = MixOf(track))
        SetupEchoBuffer(&mt->mt_Echo, 2.0f * x);
}

void OnDyn(ProjektInfo*, SampleInfo* track, int32_t, int32_t, float x)
{
    MixTrack* mt = MixOf(track);
    if (!mt)
        return;
    // The ratio runs from 1 (no position) to 11; position 0.3 gives 4, the same sum DynText shows.
    mt->mt_Dynamics.ds_Ratio = 1.0f + 10.0f * x;
    // The kernels work from the derived fields, so a new ratio must reach them.
    UpdateDynamicsState(&mt->mt_Dynamics);
}

// The switch state arrives as x, 0 or not 0. Partner, exclusive choice and track headers are all
// handled in SetMixerMute, which mute and solo share and tell apart by the flag bit.
void OnMute(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t, float x)
{
    SetMixerMute(project, track, i, int32_t(x), MT_MUTE);
}

void OnSolo(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t, float x)
{
    SetMixerMute(project, track, i, int32_t(x), MT_SOLO);
}

void OnPlugIn(ProjektInfo*, SampleInfo* track, int32_t i, int32_t, float x)
{
    MixTrack* mt = MixOf(track);
    if (!mt)
        return;
    if (x != 0.0f)
        mt->mt_Flags |= MT_CHAIN_ON;
    else
        mt->mt_Flags &= ~MT_CHAIN_ON;
    // A track without a chain cannot stay switched on: the control goes back to off and the flag
    // set just above is cleared again, so that both agree.
    if (!mt->mt_Chain) {
        SetControl(ID_PLUGIN, i, 0, 0.0);
        mt->mt_Flags &= ~MT_CHAIN_ON;
    }
}

void OnPlugInMenu(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t, float)
{
    MixTrack* mt = MixOf(track);
    SCtrl* sw = FindSCtrl(RootCtrl(), ID_PLUGIN, i, 0);
    if (!mt || !sw)
        return;
    ShowSlotMenuAt(sw, project, i, 1);
    SetOneSCtrlValue(sw, 1.0, 0);
    mt->mt_Flags |= MT_CHAIN_ON;
    // A menu closed without a choice leaves no chain: the switch goes back off in the same
    // step, so the changed mark sees no change.
    ClearUnusedPluginSwitches(project);
}

void OpenTool(int32_t tool, ProjektInfo* project, int32_t index)
{
    if (SCtrlRoot && SCtrlRoot->mr_Window)
        SCtrlRoot->mr_Window->OpenMixerTool(tool, project, index);
}

// Acts only when the switch reports state 0, and needs a track. The button's text is written again
// after the tool call, from the name the track has then.
void OnName(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t, float x)
{
    if (x != 0.0f || !track)
        return;
    OpenTool(MIXER_TOOL_TRACK_SETTINGS, project, i);
    if (SCtrl* button = FindSCtrl(RootCtrl(), ID_NAME, i, 0)) {
        char label[8];
        // Seven characters and the terminator fill the label exactly; a longer track name is cut.
        std::snprintf(label, sizeof label, "%.7s", track->si_TrackName);
        SetSCtrlText(button, label, -1, -1);
        InvalidateSCtrl(button);
    }
}

// The section kinds are 1 for EQ, 2 for echo and 3 for dynamics, as the three right-click
// callbacks below pass them.
void OpenSectionDialogOf(ProjektInfo* project, SampleInfo* track, int32_t kind)
{
    if (track && SCtrlRoot && SCtrlRoot->mr_Window)
        SCtrlRoot->mr_Window->OpenSectionDialog(project, track, kind);
}
void EqDialog(ProjektInfo* p, SampleInfo* t, int32_t, int32_t, float) { OpenSectionDialogOf(p, t, 1); }
void EchoDialog(ProjektInfo* p, SampleInfo* t, int32_t, int32_t, float) { OpenSectionDialogOf(p, t, 2); }
void DynDialog(ProjektInfo* p, SampleInfo* t, int32_t, int32_t, float) { OpenSectionDialogOf(p, t, 3); }

// A track's fader reads the level the track has, the one its header and its file show; the
// position alone would read a step the track was never set to (a drag between two steps).
void FormatFader(SCtrl* c)
{
    SampleInfo* track = SCtrlRoot && SCtrlRoot->mr_Project ? GetVipTrack(SCtrlRoot->mr_Project, c->sc_Index) : nullptr;
    // The leading blank matches the one FaderText puts in front, so both branches give the same
    // layout. FaderText serves when no project is set or the index finds no track.
    const std::string text = track ? " " + VolumeWordText(track->si_Volume) : FaderText(c->sc_Value);
    std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", text.c_str());
}
void FormatPan(SCtrl* c) { std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", PanText(c->sc_Value).c_str()); }
void FormatEq(SCtrl* c)
{
    std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", EqText(c->sc_Value, c->sc_SubIndex).c_str());
}
void FormatAux(SCtrl* c) { std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", AuxText(c->sc_Value).c_str()); }
void FormatEcho(SCtrl* c) { std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", EchoText(c->sc_Value).c_str()); }
void FormatDyn(SCtrl* c) { std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", DynText(c->sc_Value).c_str()); }

// Carries the mixer's mute and solo into the track headers' buttons.
void CarryMuteSoloToHeaders(ProjektInfo* project)
{
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        const MixTrack* mt = t->si_MixTrack;
        if (!mt)
            continue;
        const uint32_t before = t->si_TrackFlags;
        // Header bit 0x1 is mute and 0x4 is solo. Both are cleared and set anew from the mix flags
        // while the other track flags stay as they are; comparing with the old word keeps
        // unchanged tracks from being redrawn.
        t->si_TrackFlags = (t->si_TrackFlags & ~uint32_t(0x5)) | ((mt->mt_Flags & MT_MUTE) ? 0x1u : 0u) |
                           ((mt->mt_Flags & MT_SOLO) ? 0x4u : 0u);
        if (t->si_TrackFlags != before)
            TellTrack(project, t);
    }
}

} // namespace

// Value laws -------------------------------------------------------------------------------------

int32_t FaderStepOf(float position)
{
    return int32_t(double(position) * 110.0);
}

// Step 90 is 0 dB and step 110 about +6 dB. The two lines do not meet: step 62 gives -8.0 dB and
// step 63 gives -8.1 dB, which DbToFaderStep has to allow for when it goes back.
float FaderStepDb(double s)
{
    return float(s > 62 ? (s - 90.0) * 0.3000003000003 : s - 70.0);
}

float FaderStepToGain(double step)
{
    return float(std::pow(10.0, double(FaderStepDb(step)) * 0.05));
}

// A gain of zero or less has no logarithm and is taken as -1000 dB. The result is not bounded, so
// such a gain gives -930; a caller that needs a step within 0 to 110 must clamp it.
double GainToFaderStep(double gain)
{
    const double db = gain > 0 ? 20.0 * std::log10(gain) : -1000.0;
    return db > -10.0 ? db * 3.3333 + 90.0 : db + 70.0;
}

double VolumeWordDb(int32_t v)
{
    // The lowest word would ask for the logarithm of 0, so it gets the fixed floor of -90 dB. The
    // word 32767 gives 65535 / 65535, exactly 0 dB.
    if (v <= -32768)
        return -90.0;
    return 20.0 * std::log10((double(v) + 32768.0) / 65535.0);
}

std::string VolumeWordText(int32_t volume)
{
    return Format("%.1f", VolumeWordDb(volume));
}

double DbToFaderStep(double db)
{
    // The law steps back from -8.0 dB (step 62) to -8.1 dB (step 63): a level between the two
    // has a step on either side; the one nearer a whole step is the one a fader set it to.
    const double high = 90.0 + db / 0.3000003000003;
    const double low = db + 70.0;
    double step = high;
    // The lower law is valid only up to step 62. At -20 dB the results are 23.3 and 50, both in
    // its range, so it wins with 50. At -8.05 dB they are 63.17 and 61.95; the second lies nearer
    // a whole step and is taken. At 0 dB the lower law gives 70, out of its range, and the upper
    // one gives 90.
    if (low <= 62.0 && (high <= 62.0 || std::abs(low - std::round(low)) < std::abs(high - std::round(high))))
        step = low;
    // Silence, -90 dB, comes out as -20 from the lower law and is lifted to step 0.
    return std::clamp(step, 0.0, 110.0);
}

int32_t VolumeToFaderStep(int32_t v)
{
    // Rounding matters because the word is itself a truncated value: word 0 is -6.02 dB and gives
    // step 69.93, which a plain cast would turn into 69 instead of 70.
    return int32_t(std::lround(DbToFaderStep(VolumeWordDb(v))));
}

int32_t GainToVolumeWord(double gain)
{
    // Gain 1.0 gives 32767 and gain 0.5 gives 32767 - 32768 = -1. The sum is done in 64 bits so
    // that a gain well above the range still reaches the clamp without overflowing 32 bits.
    const int64_t v = int64_t(gain * 65535.0) - 32768;
    return int32_t(std::clamp<int64_t>(v, -32768, kMaxVolumeWord));
}

// Works on the position as it is, without cutting it to a whole step: 0.905 is step 99.55 and
// reads 2.9, where the step OnFader stores, 99, stands for 2.7 dB.
std::string FaderText(double position)
{
    const double s = position * 110.0;
    const double db = s > 62 ? (s - 90.0) * 0.3000003000003 : s - 70.0;
    return Format(" %.1f", db);
}

std::string PanText(double position)
{
    // The scale runs from 0 to 200 with the centre at 100, and the text names the side that is
    // turned down and by how many dB. Position 0.25 gives 50 and reads r:-6, position 0.75 gives
    // 150 and reads l:-6. Both ends have their own text, since the logarithm of 0 has no value to
    // print.
    const double w = position * 200.0;
    if (w == 100.0)
        return MixerText(kIdsPan);
    if (w < 100.0)
        return w == 0.0 ? MixerText(kIdsRightOff) : Format("r:%.0f", 20.0 * std::log10(w / 100.0));
    return 200.0 - w == 0.0 ? MixerText(kIdsLeftOff) : Format("l:%.0f", 20.0 * std::log10((200.0 - w) / 100.0));
}

std::string EqText(double position, int32_t band)
{
    const double level = (position * 200.0 - 100.0) * 0.2;
    // Only an exact zero shows the band's caption in place of a number; this is the knob's middle
    // position.
    if (level == 0.0)
        return MixerText(band == 0 ? kIdsLo : band == 1 ? kIdsMi : kIdsHi);
    return Format("%.1f", level);
}

std::string AuxText(double position)
{
    // Position 0 is caught first because its logarithm is minus infinity. The factor 2 matches the
    // gain OnAux stores, so 0.5 reads 0.0 and 1.0 reads 6.0.
    return position == 0.0 ? MixerText(kIdsOff) : Format("%.1f", 20.0 * std::log10(2.0 * position));
}

std::string EchoText(double position)
{
    return position == 0.0 ? MixerText(kIdsDelay) : Format("%.1f", 20.0 * std::log10(position));
}

std::string DynText(double position)
{
    const double ratio = 1.0 + 10.0 * position;
    return ratio == 1.0 ? MixerText(kIdsDyn) : Format("%.1f", ratio);
}

std::string DehissText(double position)
{
    char text[32];
    // Cut twice, first to a whole 0 to 200 value and then to whole dB towards zero. Position 0.53
    // gives 106, 6 x 0.2 = 1.2 and reads 1 dB; 0.52 gives 0.8 and reads 0 dB.
    std::snprintf(text, sizeof text, "%d dB", int32_t((int32_t(position * 200.0) - 100) * 0.2));
    return text;
}

std::string EnhancerText(double position)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", int32_t(position * 200.0));
    return text;
}

// Track access ----------------------------------------------------------------------------------

int32_t GetVipTrackCount(const ProjektInfo* project)
{
    if (!IsVip(project))
        return 0;
    int32_t n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        (void)t;
        ++n;
    }
    return n;
}

// There are two ways to get null: a position without a track, which also raises the internal error
// box, and a track that has no mix record, which passes silently.
MixTrack* GetMixTrackPtr(ProjektInfo* project, int32_t position)
{
    SampleInfo* t = project && position >= 0 ? GetVipTrack(project, position) : nullptr;
    if (!t) {
        InternalError("GetMixTrackPtr fails!", "Mixer", 196);
        return nullptr;
    }
    return t->si_MixTrack;
}

SampleInfo* GetPairPartner(ProjektInfo* project, SampleInfo* track)
{
    if (!project || !track)
        return nullptr;
    const int32_t i = PositionOf(project, track);
    if (i < 0)
        return nullptr;
    // An even position pairs with the next track and an odd one with the track before: 2 gives 3,
    // and 3 gives 2. The link flag is not looked at here; callers that want only linked partners
    // test MT_LINKED themselves.
    return GetVipTrack(project, (i & 1) ? i - 1 : i + 1);
}

bool IsRightHalfOfPair(SampleInfo* track)
{
    if (!track || track->si_Channels != 1 || !track->si_MixTrack || !(track->si_MixTrack->mt_Flags & MT_LINKED))
        return false;
    // Odd positions are the right halves; the list walk needs the project, which the node chain
    // gives: count the predecessors.
    int32_t predecessors = 0;
    for (Node* n = PrevNode(ToNode(track)); n; n = PrevNode(n))
        ++predecessors;
    return (predecessors & 1) != 0;
}

bool PlaysThroughMaster(const ProjektInfo* project)
{
    return IsVip(project) && project->pi_OutputMode != 2;
}

bool IsRecordingSkipped(ProjektInfo*, SampleInfo* track)
{
    return EngineRecording && track && (track->si_TrackFlags & 0x100) && !(Settings.Flags & FLAG_LIVE_INPUT);
}

// Track services --------------------------------------------------------------------------------

void SetTrackVolume(ProjektInfo* project, SampleInfo* track, int32_t, int32_t volume)
{
    if (!track)
        return;
    track->si_Volume = volume;
    TellTrackMix(project, track);
}

void SetTrackPan(ProjektInfo* project, SampleInfo* track, int32_t, int32_t pan)
{
    if (!track)
        return;
    track->si_Pan = pan;
    TellTrackMix(project, track);
}

void RedrawTrackAndPartner(ProjektInfo* project, SampleInfo* track, int flags)
{
    if (!project || !track)
        return;
    TellTrack(project, track);
    SampleInfo* partner = nullptr;
    // A mono track has a partner only while it is linked. For any other channel count the
    // neighbour in the list is told as well: the previous track when bit 0 of flags is set,
    // otherwise the next.
    if (track->si_Channels == 1)
        partner = (track->si_MixTrack && (track->si_MixTrack->mt_Flags & MT_LINKED)) ? GetPairPartner(project, track)
                                                                                     : nullptr;
    else {
        Node* n = (flags & 1) ? PrevNode(ToNode(track)) : NextNode(ToNode(track));
        partner = n ? FromNode<SampleInfo>(n) : nullptr;
    }
    if (partner)
        TellTrack(project, partner);
}

void SetTrackFaderControl(ProjektInfo* project, SampleInfo* track, int32_t i)
{
    if (!track)
        return;
    // The mixer's words of the track follow its level, so the file carries one level.
    const double step = DbToFaderStep(VolumeWordDb(track->si_Volume));
    // The records are brought into line before the mixer is asked for, so they are right even when
    // it cannot be made current and only the control is skipped. The gain comes straight from the
    // word, not from the step, and the stored step may be fractional: word 0 gives 69.93.
    if (MixTrack* mt = MixOf(track)) {
        mt->mt_FaderPos = float(step);
        mt->mt_Gain = float((double(track->si_Volume) + 32768.0) / 65535.0);
    }
    if (!MakeMixerCurrent(project))
        return;
    SetControl(ID_FADER, i, -1, step / 110.0);
}

void SetTrackPanControl(ProjektInfo* project, SampleInfo* track, int32_t i)
{
    if (!track || !MakeMixerCurrent(project))
        return;
    // The inverse of OnPan's conversion: -32768 gives 0.0 and 32767 gives 1.0.
    SetControl(ID_PAN, i, -1, (double(track->si_Pan) + 32768.0) / 65535.0);
}

// Missing keys give a delay of 250 ms, a decay of 0 and a feedback of 1; text that is not a number
// reads as 0. Delay and feedback must be in the record before SetupEchoBuffer runs, which takes
// the record together with the decay.
void ReadEchoSection(const char* section, const char* file, EchoSection* echo)
{
    char text[101];
    ProfileGetString(section, "Delay", "250", text, sizeof text, file);
    // A delay from a file is bounded: the echo dialog offers at most ten seconds.
    echo->es_Delay = int32_t(std::clamp(std::strtol(text, nullptr, 10), 0L, long{kMaxEchoDelayMs}));
    ProfileGetString(section, "Decay", "0", text, sizeof text, file);
    // The decay is stored in 32768ths, so 16384 gives 0.5. The upper bound of 32767 keeps it just
    // below 1.
    const int32_t stored = int32_t(std::clamp(std::strtol(text, nullptr, 10), 0L, 32767L));
    ProfileGetString(section, "Feedback", "1", text, sizeof text, file);
    echo->es_Feedback = int32_t(std::clamp(std::strtol(text, nullptr, 10), 0L, 3L));
    SetupEchoBuffer(echo, float(stored / 32768.0));
}

int RebuildMixerDialog() { return 0; }
int SaveMixerDialogPlacement(int) { return 0; }

void PlayParamCommand(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    // Like OnName, acts on state 0 only. The index -1 is passed because the tool belongs to the
    // project and not to a track.
    if (x == 0.0f)
        OpenTool(MIXER_TOOL_PLAY_PARAMS, project, -1);
}

void OsziCommand(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        OpenTool(MIXER_TOOL_SCOPE, project, -1);
}

void ShowSlotMenuAt(SCtrl* control, ProjektInfo* project, int32_t slot, int32_t kind)
{
    if (control && SCtrlRoot && SCtrlRoot->mr_Window)
        SCtrlRoot->mr_Window->ShowPlugInMenu(control->sc_Left, control->sc_Top, project, slot, kind);
}

// Strip behaviour -------------------------------------------------------------------------------

void LinkStripPair(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t, float x)
{
    MixTrack* mt = MixOf(track);
    if (!mt)
        return;
    SampleInfo* partner = GetPairPartner(project, track);
    MixTrack* pm = MixOf(partner);
    // The partner's strip index follows the same rule as GetPairPartner: strip 4 goes with 5, and
    // 5 with 4.
    const int32_t pi = (i & 1) ? i - 1 : i + 1;
    struct Member {
        int32_t id, sub, k;
    };
    // The last number tells the controls of one strip apart within its link groups. The numbers
    // must differ from each other and stay below 64, or groups of different controls or strips
    // would run into one another.
    static constexpr Member kMembers[] = {{ID_FADER, 0, 0}, {ID_EQ, 0, 1},  {ID_EQ, 1, 2},  {ID_EQ, 2, 3}, {ID_ECHO, 0, 4},
                                          {ID_DYN, 0, 5},   {ID_AUX, 0, 7}, {ID_AUX, 1, 8}, {ID_PAN, 0, 9}};
    SCtrl* root = RootCtrl();
    // State 0 undoes the pair: the flag goes from both tracks and group and mode are set to 0 on
    // every linked control of both strips.
    if (x == 0.0f) {
        mt->mt_Flags &= ~MT_LINKED;
        if (pm)
            pm->mt_Flags &= ~MT_LINKED;
        for (const Member& m : kMembers) {
            SetSCtrlLink(FindSCtrl(root, m.id, i, m.sub), 0, 0);
            if (pm)
                SetSCtrlLink(FindSCtrl(root, m.id, pi, m.sub), 0, 0);
        }
        return;
    }
    mt->mt_Flags |= MT_LINKED;
    if (pm)
        pm->mt_Flags |= MT_LINKED;
    for (const Member& m : kMembers) {
        // Both halves get the group of the strip whose switch was used, which is what joins them:
        // from strip 2 the faders share 2 x 64 + 0 = 128 and the pans 137. Using strip 3's switch
        // would give 192 and 201 instead, again for both halves.
        SetSCtrlLink(FindSCtrl(root, m.id, i, m.sub), i * 64 + m.k, 4);
        // The partner's pan takes link mode 6 where every other member, the first strip's pan
        // included, takes 4.
        if (pm)
            SetSCtrlLink(FindSCtrl(root, m.id, pi, m.sub), i * 64 + m.k, m.id == ID_PAN ? 6 : 4);
    }
}

// Sets or clears one flag on a track and on its linked partner, then brings switches and headers
// into line. The bit must be MT_MUTE or MT_SOLO, since anything but MT_MUTE is shown on the solo
// switches.
void SetMixerMute(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t on, uint32_t bit)
{
    MixTrack* mt = MixOf(track);
    if (!mt || !project)
        return;
    const int32_t id = bit == MT_MUTE ? ID_MUTE : ID_SOLO;
    SCtrl* root = RootCtrl();
    // Shift makes the choice exclusive: the bit leaves every track first.
    if (SCtrlRoot && (SCtrlRoot->mr_KeyState & SCK_SHIFT)) {
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            if (t->si_MixTrack)
                t->si_MixTrack->mt_Flags &= ~bit;
        SetSCtrlValue(root, id, -1, -1, 0, 0.0, nullptr, 0);
    }
    // Looked up after the exclusive clearing, which takes the bit from the partner too; the
    // partner then gets it back together with the track, so a linked pair stays alike.
    SampleInfo* partner = (mt->mt_Flags & MT_LINKED) ? GetPairPartner(project, track) : nullptr;
    MixTrack* pm = MixOf(partner);
    const int32_t pi = (i & 1) ? i - 1 : i + 1;
    if (on) {
        mt->mt_Flags |= bit;
        if (pm) {
            SetControl(id, pi, -1, 1.0);
            pm->mt_Flags |= bit;
        }
    } else {
        mt->mt_Flags &= ~bit;
        if (pm) {
            pm->mt_Flags &= ~bit;
            SetControl(id, pi, -1, 0.0);
        }
    }
    // Both calls work from the mix flags, so they must come after the last flag change.
    UpdateMixerSwitches(project);
    CarryMuteSoloToHeaders(project);
}

// Goes through the direct children of the strip group and chooses by control id. The fader alone
// gets a grab callback, because only its drag opens an undo step. Ids not named here, such as the
// meters, keep what they have.
void AttachStripCallbacks(SCtrl* g)
{
    for (SCtrl* c : ListItems<SCtrl>(g->sc_Children)) {
        switch (c->sc_Id) {
        case ID_FADER:
            c->sc_ValueCb = OnFader;
            c->sc_GrabCb = OnFaderGrab;
            c->sc_ReleaseCb = OnFaderRelease;
            c->sc_FormatCb = FormatFader;
            break;
        case ID_PAN:
            c->sc_ValueCb = OnPan;
            c->sc_ReleaseCb = OnPanRelease;
            c->sc_FormatCb = FormatPan;
            break;
        case ID_EQ:
            c->sc_ValueCb = OnEq;
            c->sc_RightCb = EqDialog;
            c->sc_FormatCb = FormatEq;
            break;
        case ID_AUX:
            c->sc_ValueCb = OnAux;
            c->sc_FormatCb = FormatAux;
            break;
        case ID_ECHO:
            c->sc_ValueCb = OnEcho;
            c->sc_RightCb = EchoDialog;
            c->sc_FormatCb = FormatEcho;
            break;
        case ID_DYN:
            c->sc_ValueCb = OnDyn;
            c->sc_RightCb = DynDialog;
            c->sc_FormatCb = FormatDyn;
            break;
        case ID_LINK: c->sc_ValueCb = LinkStripPair; break;
        case ID_MUTE: c->sc_ValueCb = OnMute; break;
        case ID_SOLO: c->sc_ValueCb = OnSolo; break;
        case ID_PLUGIN:
            c->sc_ValueCb = OnPlugIn;
            c->sc_RightCb = OnPlugInMenu;
            break;
        case ID_NAME: c->sc_ValueCb = OnName; break;
        default: break;
        }
    }
}

// Change notices ---------------------------------------------------------------------------------

void SCtrlChanged(SCtrl* c)
{
    MixerRoot* r = SCtrlRoot;
    if (!c || !r)
        return;
    // The link is carried on before this control's own callback runs.
    PropagateSCtrlLink(c);
    if (c->sc_Id == ID_SCROLLBAR || c->sc_Id == ID_SCROLL_LEFT || c->sc_Id == ID_SCROLL_RIGHT) {
        const int32_t before = r->mr_FirstStrip;
        // Action 0 takes the bar's value as a share of all strips, so 0.25 of 32 strips makes
        // strip 8 the first. Action 1 goes back by the number of visible strips and any other
        // action goes forward by it.
        if (c->sc_Id == ID_SCROLLBAR)
            r->mr_FirstStrip = c->sc_Action == 0   ? int32_t(r->mr_TotalStrips * c->sc_Value)
                               : c->sc_Action == 1 ? r->mr_FirstStrip - r->mr_VisibleStrips
                                                   : r->mr_FirstStrip + r->mr_VisibleStrips;
        else
            r->mr_FirstStrip += c->sc_Id == ID_SCROLL_LEFT ? -2 : 2;
        ScrollSCtrlStrips(r->mr_StripWidth, 0);
        // Compared only after ScrollSCtrlStrips has run, so the repaint depends on the first strip
        // it leaves, not on the one asked for above.
        if (r->mr_FirstStrip != before) {
            InvalidateSCtrl(r->mr_StripGroup);
            InvalidateSCtrl(FindSCtrlScrollBar());
        }
    }
    if (c->sc_ValueCb) {
        // Indices from kLeftPanelIndex up belong to the panels and not to tracks; their callbacks
        // get a null track and must accept it.
        SampleInfo* track = c->sc_Index < kLeftPanelIndex ? GetVipTrack(r->mr_Project, c->sc_Index) : nullptr;
        // A switch reports its state and every other control its position, both through the same
        // float. That is why the switch callbacks compare x with 0.
        c->sc_ValueCb(r->mr_Project, track, c->sc_Index, c->sc_SubIndex,
                      c->sc_Type == SC_SWITCH ? float(c->sc_State) : float(c->sc_Value));
    }
}

// A control's own format function comes first. Without one, value controls show their plain
// position to two decimals, and other types keep the text they already have.
void FormatSCtrlText(SCtrl* c)
{
    if (c->sc_FormatCb)
        c->sc_FormatCb(c);
    else if (IsValueType(c->sc_Type))
        std::snprintf(c->sc_Text, sizeof c->sc_Text, "%4.2f", c->sc_Value);
}
