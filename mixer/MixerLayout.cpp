/*
 * Builds the tree of controls for a project's mixer at fixed pixel places and moves parts of it
 * when the master section comes or goes. BuildVipMixer sets up the root, then adds the left panel,
 * track strips, master, right panel and scroller, and only afterwards closes up unused cells,
 * because that step moves groups already placed. Small helpers give controls an id, an index and a
 * sub number, and the code that sets values finds them by those three. The root keeps pointers
 * into VipMixerState, so that state must not move while in use.
 */
#include "mixer/MixerLayout.h"

#include "mixer/MixerTexts.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

constexpr uint32_t kBlackText = SkinRgb(0, 0, 0);
constexpr uint32_t kGreenText = SkinRgb(100, 255, 0);

// The values index kFiles in AddSwitch, so the order here and the order of the file names there
// must change together.
enum SwitchSkin { SmallPressed, SmallRed, SmallGreen, SmallBlue, SmallYellow, BigPressed };

// Only the third bitmap is given, so the lit or pressed look comes from the skin file while the
// unlit look is left to the group's background. With push set the switch gets mode 6, used here
// for buttons that start an action rather than hold a state. Returns null when no control could be
// added.
SCtrl* AddSwitch(SCtrl* group, int32_t id, int32_t index, int32_t sub, int32_t x, int32_t y, SwitchSkin skin,
                 bool push = false)
{
    static const char* const kFiles[] = {"mf_small_pressed.bmp", "mf_small_red.bmp", "mf_small_green.bmp",
                                         "mf_small_blue.bmp",    "mf_small_yellow.bmp", "mf_big_pressed.bmp"};
    const int32_t size = skin == BigPressed ? 22 : 12;
    SCtrl* c = AddSCtrl(group, SC_SWITCH, x, y, size, size);
    if (!c)
        return nullptr;
    SetSCtrlId(c, id, index, sub);
    SetSCtrlBitmaps(c, nullptr, nullptr, kFiles[skin]);
    SetSCtrlTransparent(c, 0, 0, 1);
    if (push)
        c->sc_Mode = 6;
    return c;
}

SCtrl* AddKnob(SCtrl* group, int32_t id, int32_t index, int32_t sub, int32_t x, int32_t y, int32_t size, double def,
               int32_t boxX, int32_t boxY, uint32_t colour)
{
    SCtrl* c = AddSCtrl(group, SC_KNOB, x, y, size, size);
    if (!c)
        return nullptr;
    SetSCtrlId(c, id, index, sub);
    // The three fields start equal, so a reset before the first change leads back to the same
    // position.
    c->sc_Default = c->sc_Value = c->sc_BeforeReset = def;
    SetSCtrlValueBox(c, boxX, boxY, 25, colour);
    c->sc_BoxFlags |= 2;
    return c;
}

// The handle is the only bitmap a fader gets. No value box is set here; callers that want a
// reading under the fader add it to the returned control, which may be null.
SCtrl* AddFader(SCtrl* group, int32_t id, int32_t index, int32_t sub, int32_t x, int32_t y, int32_t w, int32_t h,
                double def)
{
    SCtrl* c = AddSCtrl(group, SC_FADER, x, y, w, h);
    if (!c)
        return nullptr;
    SetSCtrlId(c, id, index, sub);
    SetSCtrlBitmaps(c, nullptr, "mf_faderhandle.bmp", nullptr);
    SetSCtrlTransparent(c, 0, 1, 0);
    c->sc_Default = c->sc_Value = c->sc_BeforeReset = def;
    return c;
}

// The group record belongs to the caller and is only hooked into the root's list, unlike the
// controls, which AddSCtrl creates. Its id is 0, so a group is told from others by its index.
void AddGroup(MixerRoot* root, SCtrl* g, int32_t type, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h,
              const char* bitmap)
{
    AppendSCtrlGroup(&root->mr_Ctrl, g, type, x, y, w, h);
    SetSCtrlId(g, 0, index, 0);
    SetSCtrlBitmaps(g, bitmap, nullptr, nullptr);
}

// Builds one track's half of a cell. The group is initialised and given its parent by hand instead
// of being appended to the root; the root reaches it through mr_TrackGroups, which
// BuildMixerStrips fills. Every strip starts at the origin of the strip area, whatever its track
// number.
void BuildTrackStrip(VipMixerState* vm, SCtrl* g, int32_t i)
{
    SCtrl* strips = &vm->vm_Strips;
    InitSCtrl(g, SC_GROUP, strips->sc_Left, strips->sc_Top, kMixerStripWidth, 472);
    g->sc_Parent = strips;
    SetSCtrlId(g, 0, i, 0);
    // Even tracks take the left column and odd tracks the right one. Track 5 gives p = 1 and c =
    // 69, so its 32-pixel knobs span 69 to 101 within the 110-pixel cell; track 4 gives c = 13.
    const int32_t p = i % 2;
    const int32_t c = 13 + 56 * p;
    AddKnob(g, ID_AUX, i, 0, c, 6, 32, 0.0, -8, 30, kBlackText);
    AddKnob(g, ID_AUX, i, 1, c, 47, 32, 0.0, -8, 30, kBlackText);
    AddKnob(g, ID_DYN, i, 0, c, 88, 32, 0.0, -8, 30, kBlackText);
    AddKnob(g, ID_ECHO, i, 0, c, 128, 32, 0.0, -8, 30, kBlackText);
    // The EQ knobs run from sub 2 at the top to sub 0 at the bottom; the sub number is the index
    // into eq_Band. Their default of 0.5 is level 0, since levels from -20 to 20 are spread over 0
    // to 1.
    AddKnob(g, ID_EQ, i, 2, c, 170, 32, 0.5, -8, 30, kBlackText);
    AddKnob(g, ID_EQ, i, 1, c, 212, 32, 0.5, -8, 30, kBlackText);
    AddKnob(g, ID_EQ, i, 0, c, 252, 32, 0.5, -8, 30, kBlackText);
    AddKnob(g, ID_PAN, i, 0, c, 292, 32, 0.0, -8, 30, kBlackText);
    // A pair has one link switch, and it belongs to the odd track. UpdateMixerSwitches and
    // RefreshVipMixer handle the link on odd indices for the same reason.
    if (p)
        AddSwitch(g, ID_LINK, i, 0, 49, 332, SmallYellow);
    // The switches of both tracks meet in the middle of the cell: 40 to 52 for the even track, 57
    // to 69 for the odd one.
    AddSwitch(g, ID_PLUGIN, i, 0, 40 + 17 * p, 359, SmallBlue);
    AddSwitch(g, ID_MUTE, i, 0, 40 + 17 * p, 386, SmallRed);
    AddSwitch(g, ID_SOLO, i, 0, 40 + 17 * p, 413, SmallGreen);
    if (SCtrl* f = AddFader(g, ID_FADER, i, 0, 15 + 68 * p, 331, 17, 109, 0.9)) {
        SetSCtrlValueBox(f, -8, 111, 25, kGreenText);
        f->sc_BoxFlags |= 2;
    }
    // Two meter bars lie side by side, at 3 and 8 for an even track and at 71 and 76 for an odd
    // one; the sub number tells them apart.
    for (int32_t k = 0; k < 2; ++k)
        if (SCtrl* m = AddSCtrl(g, SC_TRACKMETER, 3 + 5 * k + 68 * p, 338, 5, 99))
            SetSCtrlId(m, ID_TRACK_METER, i, k);
    if (SCtrl* name = AddSCtrl(g, SC_SWITCH, 1 + 58 * p, 457, 47, 13)) {
        SetSCtrlId(name, ID_NAME, i, 0);
        SetSCtrlBitmaps(name, nullptr, nullptr, "mf_trkinfo_pressed.bmp");
        name->sc_Mode = 6;
        SetSCtrlText(name, nullptr, 7, 2);
    }
    AttachStripCallbacks(g);
}

// Creates strips for all tracks, not just those in view. The area is 440 pixels wide, which is
// four cells, and mr_VisibleStrips counts tracks, hence 8.
void BuildMixerStrips(VipMixerState* vm)
{
    MixerRoot* root = &vm->vm_Root;
    AddGroup(root, &vm->vm_Strips, SC_STRIPGROUP, kStripGroupIndex, kMixerStripOriginX, 0, 440, 472, "mf_trackb.bmp");
    root->mr_StripGroup = &vm->vm_Strips;
    root->mr_VisibleStrips = 8;
    root->mr_StripOriginX = kMixerStripOriginX;
    root->mr_StripWidth = kMixerStripWidth;
    root->mr_RightPartWidth = kMixerRightPartWidth;
    const int32_t n = GetVipTrackCount(vm->vm_Project);
    // Emptied first, so that building again does not leave pointers from an earlier build in the
    // list.
    vm->vm_TrackGroups.clear();
    for (int32_t i = 0; i < n; ++i) {
        TrackMixerState* t = GetTrackMixer(vm->vm_Project, i);
        BuildTrackStrip(vm, &t->tm_Group, i);
        t->tm_Built = 1;
        // The strips were all created at the same place, so those beyond the first cell are hidden
        // until the scrolling code lays them out.
        if (i >= 2)
            MoveSCtrl(&t->tm_Group, 0, 0, 0);
        vm->vm_TrackGroups.push_back(&t->tm_Group);
    }
    // The array is taken only after the loop, because push_back may move the vector's storage.
    // Code that adds to vm_TrackGroups later has to set this pointer and the count again.
    root->mr_TrackGroups = vm->vm_TrackGroups.data();
    root->mr_TrackGroupCount = int32_t(vm->vm_TrackGroups.size());
    root->mr_TotalStrips = n;
}

// The section starts at 480, where the strip area ends (40 + 440), and its 111 pixels reach to
// 591, where the right panel starts. Changing one of these places means changing its neighbours.
void BuildMixerMaster(VipMixerState* vm)
{
    MixerRoot* root = &vm->vm_Root;
    SCtrl* g = &vm->vm_Master;
    AddGroup(root, g, SC_GROUP303, kMasterIndex, 480, 0, kMixerMasterWidth, 495, "mf_master.bmp");
    const int32_t m = kMasterIndex;
    AddKnob(g, ID_AUX_LEVEL, m, 0, 14, 6, 32, 0.0, 62, 3, kGreenText);
    AddSwitch(g, ID_BUS_PLUGIN, m, 0, 63, 32, SmallBlue);
    AddSwitch(g, ID_BUS_OUT, m, 0, 88, 32, SmallGreen);
    AddKnob(g, ID_AUX_LEVEL, m, 1, 14, 47, 32, 0.0, 62, 3, kGreenText);
    AddSwitch(g, ID_BUS_PLUGIN, m, 1, 63, 75, SmallBlue);
    AddSwitch(g, ID_BUS_OUT, m, 1, 87, 75, SmallGreen);
    AddSwitch(g, ID_MUTE_AUX, m, 0, 23, 100, SmallRed);
    AddSwitch(g, ID_RESET_AUX, m, 0, 58, 100, SmallPressed, true);
    AddSwitch(g, ID_AUX_DEVICES, m, 0, 85, 100, SmallPressed, true);
    // Both knobs carry sub 1, and RefreshVipMixer addresses them with that number; with another
    // sub their values would no longer reach them.
    AddKnob(g, ID_DEHISS_KNOB, m, 1, 16, 174, 30, 0.0, 0, -25, kBlackText);
    AddKnob(g, ID_ENH_KNOB, m, 1, 75, 174, 30, 0.5, 0, -25, kBlackText);
    AddSwitch(g, ID_DEHISS, m, 0, 45, 195, SmallYellow);
    AddSwitch(g, ID_ENHANCER, m, 0, 62, 195, SmallYellow);
    for (int32_t j = 0; j < 3; ++j)
        if (SCtrl* f = AddFader(g, ID_MASTER_EQ, m, j, 19 + 32 * j, 224, 14, 80, 0.5))
            f->sc_LeftZone = f->sc_RightZone = 2;
    AddSwitch(g, ID_AUTOLEVEL, m, 0, 11, 317, SmallYellow, true);
    AddSwitch(g, ID_MASTER_LINK, m, 0, 94, 317, SmallYellow);
    // The default is fader step 90 on a scale of 110 steps, about 0.818, the same scale
    // RefreshVipMixer uses for the master volumes.
    for (int32_t j = 0; j < 2; ++j)
        if (SCtrl* f = AddFader(g, ID_MASTER_FADER, m, j, 29 + 44 * j, 331, 17, 109, 90.0 / 110.0)) {
            SetSCtrlValueBox(f, j ? 2 : -13, 111, 25, kGreenText);
            f->sc_BoxFlags |= 2;
        }
    for (int32_t j = 0; j < 2; ++j)
        if (SCtrl* meter = AddSCtrl(g, SC_MASTERMETER, 17 + 77 * j, 338, 8, 99))
            SetSCtrlId(meter, ID_MASTER_METER, m, j);
    for (int32_t j = 0; j < 2; ++j) {
        if (SCtrl* caption = AddSCtrl(g, SC_PICTURE, 20 + 50 * j, 454, 30, 12)) {
            SetSCtrlId(caption, ID_PEAK_CAPTION, m, j);
            SetSCtrlText(caption, MixerText(j ? kIdsRightPeak : kIdsLeftPeak).c_str(), -1, -1);
        }
        // The reading gets only its id here and no text, unlike the caption above it.
        if (SCtrl* reading = AddSCtrl(g, SC_PICTURE, 20 + 50 * j, 466, 30, 12))
            SetSCtrlId(reading, ID_PEAK_READING, m, j);
    }
    AddSwitch(g, ID_MASTER_PLUGIN, m, 0, 11, 474, SmallBlue);
    AddSwitch(g, ID_PLAYPARAM, m, 0, 94, 474, SmallPressed, true);
}

void BuildMixerRightPanel(VipMixerState* vm)
{
    MixerRoot* root = &vm->vm_Root;
    SCtrl* g = &vm->vm_Right;
    AddGroup(root, g, SC_GROUP302, kRightPanelIndex, 591, 0, 75, 495, "mf_right.bmp");
    const int32_t r = kRightPanelIndex;
    AddSwitch(g, ID_PLAY, r, 0, 26, 16, BigPressed, true);
    AddSwitch(g, ID_SCOPE, r, 0, 26, 61, BigPressed, true);
    AddSwitch(g, ID_HELP, r, 0, 28, 104, BigPressed, true);
    AddSwitch(g, ID_LOAD, r, 0, 30, 164, SmallPressed, true);
    AddSwitch(g, ID_SAVE, r, 0, 30, 193, SmallPressed, true);
    AddSwitch(g, ID_RESET_STEREO, r, 0, 30, 245, SmallPressed, true);
    AddSwitch(g, ID_RESET_MONO, r, 0, 30, 274, SmallPressed, true);
    AddSwitch(g, ID_RESET_PEAKS, r, 0, 31, 324, SmallPressed, true);
    AddSwitch(g, ID_RESET_FX, r, 0, 31, 355, SmallPressed, true);
    AddSwitch(g, ID_MUTE_FX, r, 0, 31, 386, SmallRed);
    // The position in this list becomes the radio button's sub number, and UpdateMixerSwitches
    // lights the one whose sub equals pi_MixAttenuation. The order must therefore follow that
    // field's values.
    static constexpr int kLabels[] = {kIdsAtt0, kIdsAtt6, kIdsAtt12};
    for (int32_t k = 0; k < 3; ++k)
        if (SCtrl* radio = AddSCtrl(g, SC_SWITCH, 14, 433 + 16 * k, 45, 13)) {
            SetSCtrlId(radio, ID_ATTENUATION, r, k);
            SetSCtrlBitmaps(radio, nullptr, "radio0.bmp", "radio1.bmp");
            SetSCtrlText(radio, MixerText(kLabels[k]).c_str(), -1, -1);
        }
}

// The scroller hangs on the root itself, not on the strip group, so narrowing the strip area does
// not touch it and BuildVipMixer adjusts the bar and right button separately.
void BuildMixerScrollBar(VipMixerState* vm)
{
    SCtrl* root = &vm->vm_Root.mr_Ctrl;
    const int32_t idx = kLeftPanelIndex;
    if (SCtrl* left = AddSCtrl(root, SC_SWITCH, 40, 471, 28, 27)) {
        SetSCtrlId(left, ID_SCROLL_LEFT, idx, 0);
        SetSCtrlBitmaps(left, nullptr, "mf_scroll_left.bmp", "mf_scroll_leftp.bmp");
        SetSCtrlTransparent(left, 0, 1, 1);
        left->sc_Mode = 6;
    }
    if (SCtrl* bar = AddSCtrl(root, SC_SCROLLBAR, 68, 472, 382, 27)) {
        SetSCtrlId(bar, ID_SCROLLBAR, idx, 0);
        SetSCtrlBitmaps(bar, "mf_scroll.bmp", "mf_scroll1.bmp", "mf_scroll0.bmp");
        vm->vm_Root.mr_StripOverlay = bar;
    }
    if (SCtrl* right = AddSCtrl(root, SC_SWITCH, 449, 471, 30, 27)) {
        SetSCtrlId(right, ID_SCROLL_RIGHT, idx, 0);
        SetSCtrlBitmaps(right, nullptr, "mf_scroll_right.bmp", "mf_scroll_rightp.bmp");
        SetSCtrlTransparent(right, 0, 1, 1);
        right->sc_Mode = 6;
    }
}

} // namespace

// Needs vm_Project to be set beforehand. A project that is not a VIP gets an initialised root
// without any controls.
void BuildVipMixer(VipMixerState* vm)
{
    MixerRoot* root = &vm->vm_Root;
    ProjektInfo* project = vm->vm_Project;
    // Made current before anything is built, since SetControl in the sync code finds its controls
    // through this global.
    SCtrlRoot = root;
    root->mr_Project = project;
    root->mr_Skins = &MixerSkins();
    InitSCtrl(&root->mr_Ctrl, SC_ROOT, 0, 0, 663, 495);
    root->mr_Project = project;
    root->mr_Skins = &MixerSkins();
    root->mr_PaintMode = 0;
    root->mr_WindowX = root->mr_WindowY = 0;
    root->mr_WindowWidth = 667;
    root->mr_WindowHeight = 516;
    root->mr_BackMode = 3;
    root->mr_TextColour = SkinRgb(220, 222, 228);
    root->mr_Window = nullptr;
    if (!IsVip(project))
        return;
    AddGroup(root, &vm->vm_LeftPanel, SC_GROUP301, kLeftPanelIndex, 0, 0, 40, 495, "mf_leftb.bmp");
    BuildMixerStrips(vm);
    BuildMixerMaster(vm);
    BuildMixerRightPanel(vm);
    BuildMixerScrollBar(vm);
    AttachMasterCallbacks(&vm->vm_Master, &vm->vm_Right);

    const int32_t n = root->mr_TotalStrips;
    SCtrl* bar = FindSCtrlScrollBar();
    SCtrl* left = FindSCtrl(&root->mr_Ctrl, ID_SCROLL_LEFT, -1, -1);
    SCtrl* right = FindSCtrl(&root->mr_Ctrl, ID_SCROLL_RIGHT, -1, -1);
    // Spare room is given back in whole cells of two tracks. With 5 tracks k = (8 - 5) / 2 = 1, so
    // 110 pixels go, 6 strips stay visible and the window shrinks from 667 to 557. With 7 tracks k
    // = 0 and the layout keeps its width, with one empty half cell.
    if (n < root->mr_VisibleStrips) {
        const int32_t k = (root->mr_VisibleStrips - n) / 2;
        if (k > 0) {
            const int32_t shift = k * kMixerStripWidth;
            root->mr_VisibleStrips -= 2 * k;
            SetSCtrlSize(&vm->vm_Strips, vm->vm_Strips.sc_Width - shift, vm->vm_Strips.sc_Height);
            if (bar)
                SetSCtrlSize(bar, bar->sc_Width - shift, bar->sc_Height);
            MoveSCtrl(right, -shift, 0, 1);
            MoveSCtrl(&vm->vm_Master, -shift, 0, 1);
            MoveSCtrl(&vm->vm_Right, -shift, 0, 1);
            root->mr_WindowWidth -= shift;
            SetSCtrlSize(&root->mr_Ctrl, root->mr_Ctrl.sc_Width - shift, root->mr_Ctrl.sc_Height);
        }
    }
    // The narrowing above never takes mr_VisibleStrips below n, so this holds for up to 8 tracks
    // and the scroller goes; from 9 tracks on it stays.
    if (root->mr_VisibleStrips >= n)
        for (SCtrl* c : {bar, left, right})
            if (c) {
                c->sc_Visible = 0;
                c->sc_Enabled = 0;
            }
    ScrollSCtrlStrips(kMixerStripWidth, 0);
    // First the audible flags and switches, then the faders, knobs and names. Both need the
    // controls to exist, so they come after the building.
    UpdateMixerSwitches(project);
    RefreshVipMixer(project);
    // The section was laid out as shown, so only a project that bypasses it needs the change.
    if (!PlaysThroughMaster(project))
        ShowMixerMasterSection(project);
}

void ShowMixerMasterSection(ProjektInfo* project)
{
    VipMixerState* vm = GetVipMixer(project);
    if (!IsVip(project) || !vm)
        return;
    MixerRoot* root = MakeMixerCurrent(project);
    const int32_t show = PlaysThroughMaster(project) ? 1 : 0;
    // Each call shifts by the section's full width, so only a change of state may shift.
    if (show == vm->vm_MasterShown)
        return;
    vm->vm_MasterShown = show;
    // Hiding moves the right panel from 591 to 480 in a full-width mixer and takes 111 pixels off
    // the window; showing adds the same amount back. The master itself moves too, so its place
    // stays right after cells were closed up.
    const int32_t dx = show ? kMixerMasterWidth : -kMixerMasterWidth;
    vm->vm_Master.sc_Enabled = show;
    MoveSCtrl(&vm->vm_Master, dx, 0, show);
    MoveSCtrl(&vm->vm_Right, dx, 0, 1);
    root->mr_WindowWidth += dx;
    // While BuildVipMixer runs there is no window yet, and only the stored geometry changes.
    if (root->mr_Window) {
        root->mr_Window->ResizeToRoot();
        InvalidateSCtrl(&root->mr_Ctrl);
    }
}
