// The master section and the right panel: master volumes and their link, the AUX buses, the
// master EQ, dehisser and enhancer, auto-level, the peak readings, the attenuation of the VIP
// sum and the buttons that play, load, save and reset.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "edit/MultiRecord.h"
#include "engine/kernels/EqBands.h"
#include "engine/master/MasterSection.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "engine/mix/VipMix.h"
#include "mixer/MixSetup.h"
#include "mixer/MixerTexts.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "platform/UiBridge.h"
#include "store/Projekt.h"
#include "store/Settings.h"

namespace {

// Null while SCtrlRoot is null, so the lookups below that start from here have no tree to search
// then.
SCtrl* RootCtrl() { return SCtrlRoot ? &SCtrlRoot->mr_Ctrl : nullptr; }

// Without a mixer root this does nothing, so handlers can change the project's state and call it
// with no check of their own.
void SetControl(int32_t id, int32_t index, int32_t sub, double value)
{
    if (SCtrl* root = RootCtrl())
        SetSCtrlValue(root, id, index, sub, 0, value, nullptr, 0);
}

// Null for a project that is not a VIP, and also for a VIP whose pi_MixMaster is null, so callers
// test the result before they use it.
MixMaster* MasterOf(ProjektInfo* project) { return IsVip(project) ? project->pi_MixMaster : nullptr; }

void SetFlag(MixMaster* mm, uint32_t bit, bool on)
{
    if (on)
        mm->mm_Flags |= bit;
    else
        mm->mm_Flags &= ~bit;
}

// The fader's range of 0 to 1 becomes steps 0 to 110, so x = 0.5 is step 55. Both forms are stored
// and have to stay in agreement: the gain, worked out from the step's decibels (-6 dB gives about
// 0.5), and the step itself. Sub 0 is the left side, any other sub the right.
void OnMasterFader(ProjektInfo* project, SampleInfo*, int32_t, int32_t sub, float x)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    const float s = x * 110.0f;
    const float gain = float(std::pow(10.0, double(FaderStepDb(s)) / 20.0));
    (sub == 0 ? mm->mm_VolumeL : mm->mm_VolumeR) = gain;
    (sub == 0 ? mm->mm_FaderPosL : mm->mm_FaderPosR) = s;
}

// The knob covers a gain of 0 to 2: x = 0.5 gives 1.0, which is 0 dB, and x = 1 gives 2.0, about
// +6 dB. At 0 the logarithm would be minus infinity, so the decibel field takes -100 instead.
void OnAuxLevel(ProjektInfo* project, SampleInfo*, int32_t, int32_t sub, float x)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    const float level = x * 200.0f * 0.01f;
    (sub == 0 ? mm->mm_Aux1Return : mm->mm_Aux2Return) = level;
    (sub == 0 ? mm->mm_Aux1ReturnDb : mm->mm_Aux2ReturnDb) =
        x * 200.0f == 0.0f ? -100.0f : float(20.0 * std::log10(level));
}

void OnMasterEq(ProjektInfo* project, SampleInfo*, int32_t, int32_t sub, float x)
{
    MixMaster* mm = MasterOf(project);
    // sub is used as an index into the three bands, so anything outside 0 to 2 has to stop here.
    if (!mm || sub < 0 || sub > 2)
        return;
    // The range 0 to 1 becomes -20 to +20: x = 0.5 gives 0, x = 0.75 gives (150 - 100) * 0.2 = 10.
    mm->mm_Eq.eq_Band[sub].eb_Level = float((double(x) * 200.0 - 100.0) * 0.2);
    // The level is only the setting, so the band setup has to run after each change of it. A
    // project without a sample rate is set up for 44100.
    SetupMasterEqBands(mm, project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100.0);
}

// The real-time dehisser needs play buffers of at least 8000 samples.
void DehisserSwitchLogic(ProjektInfo* project, MixMaster* mm, float v)
{
    // With a shorter buffer the request is dropped whatever v is: the flag is cleared and the
    // switch goes back to 0, so that control and state agree.
    if (Settings.StudioBuffer >= 8000) {
        SetFlag(mm, MM_DEHISSER, v != 0.0f);
    } else {
        mm->mm_Flags &= ~MM_DEHISSER;
        SetControl(ID_DEHISS, kMasterIndex, -1, 0.0);
    }
    (void)project;
}

void OnDehissKnob(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    // Turning the knob also asks for the dehisser to be on. That can be refused, so the next line
    // sets the switch from the resulting flag and not simply to 1.
    DehisserSwitchLogic(project, mm, 1.0f);
    SetControl(ID_DEHISS, kMasterIndex, -1, (mm->mm_Flags & MM_DEHISSER) ? 1.0 : 0.0);
    // The level is stored even after a refusal. x = 0.25 gives (50 - 100) * 0.2 = -10; fractions
    // are cut toward zero, so 1.2 becomes 1.
    mm->mm_Dehisser.dh_LevelFigure = int32_t((double(x) * 200.0 - 100.0) * 0.2);
}

void OnDehissMenu(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    // Asking for the settings switches the dehisser on too, where the buffer allows it. The dialog
    // opens even after a refusal, as long as there is a mixer window.
    DehisserSwitchLogic(project, mm, 1.0f);
    SetControl(ID_DEHISS, kMasterIndex, -1, (mm->mm_Flags & MM_DEHISSER) ? 1.0 : 0.0);
    if (SCtrlRoot && SCtrlRoot->mr_Window && IsVip(project))
        SCtrlRoot->mr_Window->OpenSectionDialog(project, nullptr, 5);
}

void OnEnhancerKnob(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    // No condition can refuse the enhancer, unlike the dehisser, so switch and flag are set
    // outright.
    SetControl(ID_ENHANCER, kMasterIndex, -1, 1.0);
    mm->mm_Flags |= MM_ENHANCER;
    // The knob is the enhancer's width percentage: the stage blends the channels by it, or the
    // engine takes it as its second stereo value.
    mm->mm_Enhancer.en_Width = int32_t(double(x) * 200.0);
    // Only with this flag at 1 does a new width need the setup to run again; otherwise storing it
    // is enough here.
    if (mm->mm_Enhancer.en_TwoChannelFlag == 1)
        SetupMasterEnhancer(project);
}

void OnMuteAux(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (MixMaster* mm = MasterOf(project))
        SetFlag(mm, MM_MUTE_AUX, x != 0.0f);
}

void OnMuteFx(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (MixMaster* mm = MasterOf(project))
        SetFlag(mm, MM_MUTE_FX, x != 0.0f);
}

void OnResetAux(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    // The push buttons of this section act on the value 0 and ignore others, so a press that sends
    // 1 and then 0 runs the command once.
    if (x != 0.0f)
        return;
    ResetAuxSends(project);
    RefreshVipMixer(project);
}

void OpenTool(int32_t tool, ProjektInfo* project)
{
    if (SCtrlRoot && SCtrlRoot->mr_Window)
        SCtrlRoot->mr_Window->OpenMixerTool(tool, project, -1);
}

void OnAuxDevices(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        OpenTool(MIXER_TOOL_AUX_DEVICES, project);
}

void OnMasterLink(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    ApplyMasterLink(project, x != 0.0f);
}

void OnMasterPlugIn(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    SetFlag(mm, MM_CHAIN_ON, x != 0.0f);
    // The flag was set from the switch before the chain was looked at. Without a chain it is taken
    // back and the switch returns to 0, so MM_CHAIN_ON does not outlive this handler with nothing
    // to run.
    if (!mm->mm_MasterChain) {
        SetControl(ID_MASTER_PLUGIN, kMasterIndex, -1, 0.0);
        mm->mm_Flags &= ~MM_CHAIN_ON;
    }
}

void ShowMenuAt(ProjektInfo* project, int32_t id, int32_t sub, int32_t slot, int32_t kind)
{
    ShowSlotMenuAt(FindSCtrl(RootCtrl(), id, kMasterIndex, sub), project, slot, kind);
}

void OnMasterPlugInMenu(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    ShowMenuAt(project, ID_MASTER_PLUGIN, 0, 0, 2);
    SetOneSCtrlValue(FindSCtrl(RootCtrl(), ID_MASTER_PLUGIN, kMasterIndex, 0), 1.0, 0);
    mm->mm_Flags |= MM_CHAIN_ON;
    // Switch and flag were set without looking at what the menu left behind. This call has to come
    // last so that it works on the state after both.
    ClearUnusedPluginSwitches(project);
}

void OnAutoLevel(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        AutoLevelMaster(project);
}

void OnDehissSwitch(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (MixMaster* mm = MasterOf(project))
        DehisserSwitchLogic(project, mm, x);
}

void OnEnhancerSwitch(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (MixMaster* mm = MasterOf(project))
        SetFlag(mm, MM_ENHANCER, x != 0.0f);
}

// The flag masks and the chain of one AUX bus, which let the bus handlers be written once for both
// buses.
struct BusBits {
    uint32_t active, plugIn, output;
    DxChain* chain;
};
// Bus 0 is the first, any other n the second. The result is a snapshot: the masks are constants,
// but chain is the pointer at the time of the call and does not follow a later change in the
// MixMaster.
BusBits BitsOf(MixMaster* mm, int32_t n)
{
    return n == 0 ? BusBits{MM_AUX1_ON, MM_AUX1_RETURN, MM_AUX1_OWNDEVICE, mm->mm_BusChain1}
                  : BusBits{MM_AUX2_ON, MM_AUX2_RETURN, MM_AUX2_OWNDEVICE, mm->mm_BusChain2};
}

void OnBusPlugIn(ProjektInfo* project, SampleInfo*, int32_t, int32_t n, float x)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    const BusBits b = BitsOf(mm, n);
    const bool on = x != 0.0f;
    if (EnginePlaying && on && (mm->mm_Flags & b.output)) {
        SetControl(ID_BUS_OUT, kMasterIndex, n, 0.0);
        return;
    }
    // Plug-in side and own output exclude each other, so switching the plug-in side on clears the
    // output bit and its switch. The active bit goes on and off together with the chosen side.
    if (!on) {
        mm->mm_Flags &= ~(b.plugIn | b.active);
    } else {
        if (mm->mm_Flags & b.output) {
            SetControl(ID_BUS_OUT, kMasterIndex, n, 0.0);
            mm->mm_Flags &= ~b.output;
        }
        mm->mm_Flags |= b.plugIn | b.active;
    }
    // This check comes after the branches above so that it also takes back the bits they have just
    // set: a bus without a chain cannot keep its plug-in side on.
    if (!b.chain) {
        SetControl(ID_BUS_PLUGIN, kMasterIndex, n, 0.0);
        mm->mm_Flags &= ~(b.plugIn | b.active);
    }
}

void OnBusPlugInMenu(ProjektInfo* project, SampleInfo*, int32_t, int32_t n, float)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    const BusBits b = BitsOf(mm, n);
    // During playback a bus without a chain gets no menu; one that already has a chain still does.
    if (EnginePlaying && !b.chain)
        return;
    ShowMenuAt(project, ID_BUS_PLUGIN, n, n, 3);
    if (mm->mm_Flags & b.output) {
        SetControl(ID_BUS_OUT, kMasterIndex, n, 0.0);
        mm->mm_Flags &= ~b.output;
    }
    // The bits are set whatever was chosen in the menu, and b.chain still holds the pointer from
    // before it, so it must not be used to decide here. ClearUnusedPluginSwitches follows to work
    // on the final state.
    mm->mm_Flags |= b.plugIn | b.active;
    ClearUnusedPluginSwitches(project);
}

void OnBusOut(ProjektInfo* project, SampleInfo*, int32_t, int32_t n, float x)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    const BusBits b = BitsOf(mm, n);
    const bool on = x != 0.0f;
    if (EnginePlaying) {
        // While playing, a bus that uses its plug-in side cannot be moved to its own output: the
        // switch goes back to 0 and no flag changes. When stopped, the same click is accepted and
        // the plug-in side is switched off below.
        if (on && (mm->mm_Flags & b.plugIn)) {
            SetControl(ID_BUS_OUT, kMasterIndex, n, 0.0);
            return;
        }
        UpdateMixerSwitches(project);
    }
    if (!PlaysThroughMaster(project))
        UpdateMixerSwitches(project);
    // Switching the output off leaves the bus inactive; it does not bring back a plug-in side that
    // was cleared when the output was switched on.
    if (!on) {
        mm->mm_Flags &= ~(b.output | b.active);
    } else {
        if (mm->mm_Flags & b.plugIn) {
            SetControl(ID_BUS_PLUGIN, kMasterIndex, n, 0.0);
            mm->mm_Flags &= ~b.plugIn;
        }
        mm->mm_Flags |= b.output | b.active;
    }
}

void OnPlay(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        PlayOrRecord(project, 0);
}

void OnHelp(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        OpenTool(MIXER_TOOL_HELP, project);
}

void OnLoad(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        LoadVipMixFile(project);
}

void OnSave(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        SaveVipMixFile(project);
}

// The common end of both pair resets, to be called after the mixer has been reset for its pairs.
// The effects are reset before the switches are updated, and the refresh comes last so that it
// sees the finished state.
void FinishPairReset(ProjektInfo* project)
{
    ResetAuxSends(project);
    RefreshVipMixer(project);
    ResetMixerEffects(project);
    UpdateMixerSwitches(project);
    RefreshVipMixer(project);
    RefreshVipMixer(project);
}

void OnResetStereo(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x != 0.0f)
        return;
    ResetMixerForStereoPairs(project);
    FinishPairReset(project);
}

void OnResetMono(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x != 0.0f)
        return;
    ResetMixerForMonoPairs(project);
    FinishPairReset(project);
}

void OnResetPeaks(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x == 0.0f)
        ResetMasterPeaks(project);
}

void OnResetFx(ProjektInfo* project, SampleInfo*, int32_t, int32_t, float x)
{
    if (x != 0.0f)
        return;
    ResetMixerEffects(project);
    UpdateMixerSwitches(project);
    RefreshVipMixer(project);
}

void OnAttenuation(ProjektInfo* project, SampleInfo*, int32_t, int32_t k, float)
{
    if (!IsVip(project))
        return;
    // The attenuation switches work as a choice of one: the clearing call has to come before k is
    // lit. The project stores the switch number k itself, not a gain.
    SetControl(ID_ATTENUATION, kRightPanelIndex, -1, 0.0);
    SetControl(ID_ATTENUATION, kRightPanelIndex, k, 1.0);
    project->pi_MixAttenuation = k;
}

// The format callbacks turn the control's raw value into its display text. The bounded copy cuts a
// text that is too long for sc_Text and still terminates it.
void FormatMasterFader(SCtrl* c)
{
    std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", FaderText(c->sc_Value).c_str());
}
void FormatAuxLevel(SCtrl* c) { std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", AuxText(c->sc_Value).c_str()); }
void FormatDehiss(SCtrl* c) { std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", DehissText(c->sc_Value).c_str()); }
void FormatEnhancer(SCtrl* c)
{
    std::snprintf(c->sc_Text, sizeof c->sc_Text, "%s", EnhancerText(c->sc_Value).c_str());
}

void SetReadingText(int32_t sub, const char* text)
{
    SCtrl* field = FindSCtrl(RootCtrl(), ID_PEAK_READING, kMasterIndex, sub);
    // An unchanged text, compared without regard to case, is neither set nor redrawn, which
    // matters because UpdatePeakReadings may offer the same reading again and again.
    if (!field || strcasecmp(field->sc_Label, text) == 0)
        return;
    SetSCtrlText(field, text, -1, -1);
    InvalidateSCtrl(field);
}

} // namespace

// The link flag belongs to the project and is set even if the mixer cannot be made current for it;
// only the faders' grouping depends on that. Linking puts both faders into one group, unlinking
// gives them group 0.
void ApplyMasterLink(ProjektInfo* project, int on)
{
    if (MixMaster* mm = MasterOf(project))
        SetFlag(mm, MM_LINKED, on != 0);
    if (!MakeMixerCurrent(project))
        return;
    for (int32_t j = 0; j < 2; ++j)
        SetSCtrlLink(FindSCtrl(RootCtrl(), ID_MASTER_FADER, kMasterIndex, j), on ? kMasterLinkGroup : 0, on ? 4 : 0);
}

// Sets the master volumes so that the held peaks would land just under 0 dB. Each volume is
// divided by its peak and multiplied by 0.99, a margin of about 0.09 dB: a hold of +6 dB turns a
// volume of 1.0 into about 0.496, and a hold of -6 dB raises it to about 1.975.
void AutoLevelMaster(ProjektInfo* project)
{
    MixMaster* mm = MasterOf(project);
    if (!mm)
        return;
    float l = MasterPeakHoldDb[0], r = MasterPeakHoldDb[1];
    // -100 is the value ResetMasterPeaks leaves, meaning no peak has been held yet. One such side
    // is enough to leave both volumes alone.
    if (l == -100.0f || r == -100.0f)
        return;
    // Linked sides get the same correction, taken from the louder one, so their balance is kept:
    // holds of -3 and -6 dB both count as -3.
    if (mm->mm_Flags & MM_LINKED) {
        r = std::max(l, r);
        l = r;
    }
    mm->mm_VolumeL = float(mm->mm_VolumeL * 0.99 * std::pow(10.0, -l / 20.0));
    mm->mm_VolumeR = float(std::pow(10.0, -r / 20.0) * 0.99) * mm->mm_VolumeR;
    // The fader steps are derived again from the new gains; the controls take them as fractions of
    // 110.
    mm->mm_FaderPosL = float(GainToFaderStep(mm->mm_VolumeL));
    mm->mm_FaderPosR = float(GainToFaderStep(mm->mm_VolumeR));
    if (MakeMixerCurrent(project)) {
        SetControl(ID_MASTER_FADER, kMasterIndex, 0, mm->mm_FaderPosL / 110.0);
        SetControl(ID_MASTER_FADER, kMasterIndex, 1, mm->mm_FaderPosR / 110.0);
    }
    // The holds were measured at the old volumes. Left in place, they would make a second call
    // apply the same correction again; once reset, they make it return early until new peaks
    // arrive.
    ResetMasterPeaks(project);
}

void ResetMasterPeaks(ProjektInfo* project)
{
    if (!project)
        return;
    // Meters and holds are reset even if the mixer cannot be made current; only the texts below
    // depend on that.
    ResetMixerMeters(project, 1);
    MasterPeakHoldDb[0] = MasterPeakHoldDb[1] = -100.0f;
    if (!MakeMixerCurrent(project))
        return;
    // The fields show the zero text although the holds are at -100. It stays until
    // UpdatePeakReadings writes again, which it does only during playback.
    const std::string zero = MixerText(kIdsZeroDb);
    SetReadingText(0, zero.c_str());
    SetReadingText(1, zero.c_str());
}

void UpdatePeakReadings(ProjektInfo* project)
{
    if (!MakeMixerCurrent(project) || !EnginePlaying)
        return;
    for (int32_t j = 0; j < 2; ++j) {
        char text[32];
        // One decimal is shown, so a hold of -3.27 reads -3.3. Small changes often give the same
        // text, and SetReadingText then skips the redraw.
        std::snprintf(text, sizeof text, "%.1f", MasterPeakHoldDb[j]);
        SetReadingText(j, text);
    }
}

// Connects the controls of both panels to the handlers above by their id; ids without a case keep
// the callbacks they have. A value callback takes the new value, a format callback writes the
// display text and a right callback answers the right click. A new control needs its case in the
// loop of the panel that holds it.
void AttachMasterCallbacks(SCtrl* master, SCtrl* right)
{
    for (SCtrl* c : ListItems<SCtrl>(master->sc_Children)) {
        switch (c->sc_Id) {
        case ID_MASTER_FADER:
            c->sc_ValueCb = OnMasterFader;
            c->sc_FormatCb = FormatMasterFader;
            break;
        case ID_AUX_LEVEL:
            c->sc_ValueCb = OnAuxLevel;
            c->sc_FormatCb = FormatAuxLevel;
            break;
        case ID_MASTER_EQ:
            c->sc_ValueCb = OnMasterEq;
            // A right click opens section dialog 4 for the EQ; the dehisser uses 5 and the
            // enhancer 6.
            c->sc_RightCb = [](ProjektInfo* project, SampleInfo*, int32_t, int32_t, float) {
                if (SCtrlRoot && SCtrlRoot->mr_Window && IsVip(project))
                    SCtrlRoot->mr_Window->OpenSectionDialog(project, nullptr, 4);
            };
            break;
        case ID_DEHISS_KNOB:
            c->sc_ValueCb = OnDehissKnob;
            c->sc_RightCb = OnDehissMenu;
            c->sc_FormatCb = FormatDehiss;
            break;
        case ID_ENH_KNOB:
            c->sc_ValueCb = OnEnhancerKnob;
            c->sc_FormatCb = FormatEnhancer;
            // A right click opens the enhancer's settings ("Multiband-Stereo-Enhancer").
            c->sc_RightCb = [](ProjektInfo* project, SampleInfo*, int32_t, int32_t, float) {
                if (SCtrlRoot && SCtrlRoot->mr_Window && IsVip(project))
                    SCtrlRoot->mr_Window->OpenSectionDialog(project, nullptr, 6);
            };
            break;
        case ID_MUTE_AUX: c->sc_ValueCb = OnMuteAux; break;
        case ID_RESET_AUX: c->sc_ValueCb = OnResetAux; break;
        case ID_AUX_DEVICES: c->sc_ValueCb = OnAuxDevices; break;
        case ID_MASTER_LINK: c->sc_ValueCb = OnMasterLink; break;
        case ID_MASTER_PLUGIN:
            c->sc_ValueCb = OnMasterPlugIn;
            c->sc_RightCb = OnMasterPlugInMenu;
            break;
        case ID_AUTOLEVEL: c->sc_ValueCb = OnAutoLevel; break;
        case ID_DEHISS: c->sc_ValueCb = OnDehissSwitch; break;
        case ID_ENHANCER: c->sc_ValueCb = OnEnhancerSwitch; break;
        case ID_PLAYPARAM: c->sc_ValueCb = PlayParamCommand; break;
        case ID_BUS_PLUGIN:
            c->sc_ValueCb = OnBusPlugIn;
            c->sc_RightCb = OnBusPlugInMenu;
            break;
        case ID_BUS_OUT: c->sc_ValueCb = OnBusOut; break;
        default: break;
        }
    }
    for (SCtrl* c : ListItems<SCtrl>(right->sc_Children)) {
        switch (c->sc_Id) {
        case ID_PLAY: c->sc_ValueCb = OnPlay; break;
        case ID_SCOPE: c->sc_ValueCb = OsziCommand; break;
        case ID_HELP: c->sc_ValueCb = OnHelp; break;
        case ID_LOAD: c->sc_ValueCb = OnLoad; break;
        case ID_SAVE: c->sc_ValueCb = OnSave; break;
        case ID_RESET_STEREO: c->sc_ValueCb = OnResetStereo; break;
        case ID_RESET_MONO: c->sc_ValueCb = OnResetMono; break;
        case ID_RESET_PEAKS: c->sc_ValueCb = OnResetPeaks; break;
        case ID_RESET_FX: c->sc_ValueCb = OnResetFx; break;
        case ID_MUTE_FX: c->sc_ValueCb = OnMuteFx; break;
        case ID_ATTENUATION: c->sc_ValueCb = OnAttenuation; break;
        default: break;
        }
    }
}
