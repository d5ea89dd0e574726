// The skinned controls: a small retained-mode widget set of plain records and free functions,
// with no window per control. One window owns one root (MixerRoot); the root holds groups, the
// groups hold controls. Every control is an SCtrl with a type, a rectangle in window
// coordinates, up to three skin bitmaps, a value, a key (id, index, sub-index) and callbacks.
//
// The window hands painting (DrawSCtrl) and mouse messages (SCtrlMouse) to the root; the
// functions work on the current root (SCtrlRoot), which every caller sets first. The toolkit
// asks its window for services through MixerWindowOps (invalidation, the value edit field);
// a root without window ops draws and hits as usual and invalidates nothing.
//
// Change notices go to SCtrlChanged and value texts come from FormatSCtrlText, both given by
// the mixer (mixer/StripControls.cpp).
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "mixer/SkinBitmap.h"
#include "store/Lists.h"

struct ProjektInfo;
struct SampleInfo;

enum : int32_t {
    SC_PICTURE = 0,
    SC_SWITCH = 1,
    SC_FADER = 11,
    SC_KNOB = 12,
    SC_SCROLLBAR = 20,
    SC_TRACKMETER = 30,
    SC_MASTERMETER = 31,
    SC_GROUP = 200,
    SC_STRIPGROUP = 300,
    SC_GROUP301 = 301,
    SC_GROUP302 = 302,
    SC_GROUP303 = 303,
    SC_ROOT = 1000,
};

// Mouse messages and key flags as the window procedure passes them.
enum : int32_t {
    SCM_MOUSEMOVE = 0x200,
    SCM_LBUTTONDOWN = 0x201,
    SCM_LBUTTONUP = 0x202,
    SCM_LBUTTONDBLCLK = 0x203,
    SCM_RBUTTONDOWN = 0x204,
    SCM_RBUTTONDBLCLK = 0x206,
};
inline constexpr int32_t SCK_SHIFT = 4;

struct SCtrl;
using SCtrlCallback = void (*)(ProjektInfo* project, SampleInfo* track, int32_t index, int32_t sub, float value);
using SCtrlFormat = void (*)(SCtrl* control);

struct SCtrl {
    Node sc_Node;
    int32_t sc_Type;
    int32_t sc_Left, sc_Top, sc_Right, sc_Bottom;
    int32_t sc_Width, sc_Height;
    SCtrl* sc_Parent;
    int32_t sc_RelX, sc_RelY;
    int32_t sc_Visible;
    int32_t sc_Enabled;
    int32_t sc_FrameFlags;
    char sc_Label[100];
    int32_t sc_LabelDx, sc_LabelDy;
    int32_t sc_BackMode;  // 0 none, 1 capture, 2 compose from root, 3 compose from parent, 4 parent direct
    int32_t sc_Dirty;
    SBitmap* sc_Bitmap[3];
    SBitmap* sc_BackCache;
    int32_t sc_Id, sc_Index, sc_SubIndex;
    int32_t sc_LinkGroup;
    int32_t sc_LinkFlags;  // 2 inverted, 4 relative
    int32_t sc_Captured;
    SCtrlCallback sc_ValueCb, sc_GrabCb, sc_ReleaseCb, sc_RightCb;
    SCtrlFormat sc_FormatCb;
    // Switch.
    int32_t sc_State, sc_StateBefore;
    int32_t sc_Mode;  // 1 framed, 2 captures, 4 momentary
    // Fader, knob, scroll bar.
    double sc_Value, sc_Default, sc_LinkBase, sc_BeforeReset, sc_DragValue, sc_BeforeClick, sc_Step, sc_EventValue;
    int32_t sc_LeftZone, sc_RightZone;
    int32_t sc_BoxFlags;  // 1 shown, 2 editable
    char sc_Text[32];
    int32_t sc_BoxX, sc_BoxY, sc_BoxW, sc_BoxH;
    uint32_t sc_TextColour;
    SBitmap* sc_BoxCache;
    int32_t sc_CapX, sc_CapHeight, sc_DragY;
    int32_t sc_PointerMode, sc_CentreX, sc_CentreY, sc_Radius;
    int32_t sc_ThumbStart, sc_ThumbEnd, sc_Action;
    // Groups.
    ListHeader sc_Children;
    int32_t sc_ChildCount;
};

// What the toolkit asks of the window that shows a root.
class MixerWindowOps {
public:
    virtual ~MixerWindowOps() = default;
    virtual void Invalidate(const SRect& rect) = 0;
    // Opens the in-place edit field over box with text selected; closes an open one.
    virtual void OpenValueEdit(const SRect& box, const char* text) = 0;
    virtual void CloseValueEdit() = 0;
    // Shows what was painted into the surface in rect, without drawing the controls again (the
    // meters paint their segments outside of a paint).
    virtual void Flush(const SRect& rect) = 0;
    // The window takes the root's window width and height again.
    virtual void ResizeToRoot() = 0;
    // Closes the window (it forgets the root through the mixer's close handling).
    virtual void Close() = 0;
    // The plug-in menu of an effect slot (kind 1 track, 2 master, 3 bus) at a window point.
    virtual void ShowPlugInMenu(int32_t x, int32_t y, ProjektInfo* project, int32_t slot, int32_t kind) = 0;
    // Window point to screen point (for pop-up menus).
    virtual void ToScreen(int32_t* x, int32_t* y) = 0;
    // The dialog that edits a mixer section while the VIP plays: kind 1 a strip's EQ, 2 its
    // echo, 3 its dynamics (with the linked partner's), 4 the master's EQ, 5 the master filter
    // (the master dehisser's curve and gain), 6 the stereo enhancer.
    virtual void OpenSectionDialog(ProjektInfo* project, SampleInfo* track, int32_t kind) = 0;
    // The windows and dialogs the mixer's buttons open (MixerTool); track and index only for
    // MIXER_TOOL_TRACK_SETTINGS.
    virtual void OpenMixerTool(int32_t tool, ProjektInfo* project, int32_t index) = 0;
};

enum MixerTool : int32_t {
    MIXER_TOOL_PLAY_PARAMS = 1,     // opens the play-parameter window, or closes it
    MIXER_TOOL_SCOPE = 2,           // the oscilloscope and correlator window
    MIXER_TOOL_AUX_DEVICES = 3,     // the AUX playback devices dialog
    MIXER_TOOL_TRACK_SETTINGS = 4,  // the settings dialog of the track at index
    MIXER_TOOL_HELP = 5,            // the mixer's help
};

struct MixerRoot {
    SCtrl mr_Ctrl;  // type 1000; its group fields hold the top-level children
    MixerWindowOps* mr_Window;
    SkinCanvas* mr_Canvas;  // the paint surface while painting
    int32_t mr_WindowX, mr_WindowY;
    int32_t mr_WindowWidth, mr_WindowHeight;
    int32_t mr_DrawBitmaps, mr_DrawVectors;
    int32_t mr_BackDirty, mr_ForceBack, mr_BackDrawn;
    int32_t mr_BackMode;
    int32_t mr_PaintMode;
    double mr_XScale, mr_YScale;
    int32_t mr_LinkAssign;
    uint32_t mr_TextColour;
    int32_t mr_Message, mr_KeyState;
    SCtrl* mr_Captured;
    SCtrl* mr_LastClicked;
    SCtrl* mr_Edited;
    int32_t mr_EditOpen;
    SkinList* mr_Skins;
    SCtrl* mr_StripOverlay;
    SCtrl* mr_StripGroup;
    int32_t mr_VisibleStrips, mr_FirstStrip, mr_TotalStrips;
    int32_t mr_StripOriginX, mr_StripWidth, mr_RightPartWidth;
    int32_t mr_PartialUpdate;
    ProjektInfo* mr_Project;
    // The per-track groups of the strip group, in track order (type 200 records owned elsewhere).
    SCtrl** mr_TrackGroups;
    int32_t mr_TrackGroupCount;
};

// The root every function works on; set by whoever calls the toolkit.
extern MixerRoot* SCtrlRoot;

inline MixerRoot* AsRoot(SCtrl* c)
{
    return c && c->sc_Type == SC_ROOT ? reinterpret_cast<MixerRoot*>(c) : nullptr;
}
inline bool IsGroupType(int32_t type)
{
    return type == SC_GROUP || type == SC_STRIPGROUP || type == SC_GROUP301 || type == SC_GROUP302 ||
           type == SC_GROUP303 || type == SC_ROOT;
}
inline bool IsValueType(int32_t type) { return type == SC_FADER || type == SC_KNOB; }

// Records and tree -----------------------------------------------------------------------------
void InitSCtrl(SCtrl* control, int32_t type, int32_t x, int32_t y, int32_t width, int32_t height);
// A leaf record, or null for the group types (their records belong to their owners).
SCtrl* NewSCtrl(int32_t type);
SCtrl* AddSCtrl(SCtrl* group, int32_t type, int32_t x, int32_t y, int32_t width, int32_t height);
// Appends an owner's group record to a group.
void AppendSCtrlGroup(SCtrl* group, SCtrl* child, int32_t type, int32_t x, int32_t y, int32_t width, int32_t height);
void FreeSCtrl(SCtrl* control);
void SetSCtrlSize(SCtrl* control, int32_t width, int32_t height);
void MoveSCtrl(SCtrl* control, int32_t dx, int32_t dy, int32_t visible);
void SetSCtrlBitmaps(SCtrl* control, const char* name1, const char* name2, const char* name3);
void SetSCtrlTransparent(SCtrl* control, int flag1, int flag2, int flag3);
void SetSCtrlText(SCtrl* control, const char* text, int32_t dx, int32_t dy);
void SetSCtrlValueBox(SCtrl* control, int32_t x, int32_t y, int32_t width, uint32_t colour);
void SetSCtrlId(SCtrl* control, int32_t id, int32_t index, int32_t sub);
SCtrl* FindSCtrl(SCtrl* start, int32_t id, int32_t index, int32_t sub);
// The current root's strip scroll bar (FindSCtrl never returns scroll bars).
SCtrl* FindSCtrlScrollBar();
// Flags bit 0: call the value callbacks. 1 when a control took the value.
int SetSCtrlValue(SCtrl* start, int32_t id, int32_t index, int32_t sub, int32_t linkGroup, double value,
                  SCtrl* source, int32_t flags);
void SetOneSCtrlValue(SCtrl* control, double value, int32_t flags);
void SetSCtrlLink(SCtrl* control, int32_t linkGroup, int32_t linkFlags);
void PropagateSCtrlLink(SCtrl* control);
void ScrollSCtrlStrips(int32_t dx, int32_t dy);
// A message box owned by the mixer: caption "sctrl Error" (flag not 0) or "Fatal sctrl Error".
void SCtrlMessage(const char* text, int flag);

// Drawing ----------------------------------------------------------------------------------------
void DrawSCtrl(SCtrl* control);
void InvalidateSCtrl(SCtrl* control);
void RestoreSCtrlBackground(SCtrl* control, int forBox);
SBitmap* GetSCtrlBackground(SCtrl* control, int forBox, const SRect& rect, SBitmap* cache, SBitmap* overlay);
// The value box of a knob or fader in window coordinates.
SRect SCtrlBoxRect(const SCtrl* control);
SRect SCtrlRect(const SCtrl* control);

// Mouse ------------------------------------------------------------------------------------------
int SCtrlMouse(SCtrl* control, int32_t x, int32_t y);
// The wheel over a knob or fader: steps click steps up (positive) or down. 1 when taken.
int SCtrlWheel(MixerRoot* root, int32_t x, int32_t y, int32_t steps);
// Arrow keys on the last clicked knob or fader: one click step. 1 when taken.
int SCtrlStepLastClicked(MixerRoot* root, int32_t steps);

// Given by the mixer: the change notice after the mouse changed a control, and the value text.
void SCtrlChanged(SCtrl* control);
void FormatSCtrlText(SCtrl* control);
