/*
 * Builds, lays out, draws and operates the controls of the mixer window, a tree of groups and
 * leaves that hangs from the root in SCtrlRoot. Controls are added with positions relative to
 * their group, but absolute edges are stored as well, so moving a group means moving its whole
 * subtree. Drawing walks the tree downwards from the root, and controls can cache the background
 * behind them. Mouse events enter at the root, which holds one captured control for drags and
 * otherwise offers the event to its children until one takes it. Changes by the user go out
 * through SCtrlChanged, changes set by code optionally through the control's value callback.
 */
#include "mixer/SCtrl.h"

#include "engine/sync/Partners.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "mixer/StripControls.h"
#include "platform/UiBridge.h"

// The one root that the functions here share. While it is null there is no canvas, callbacks are
// not called and drawing and mouse handling return at once.
MixerRoot* SCtrlRoot = nullptr;

namespace {

constexpr uint32_t kBlack = SkinRgb(0, 0, 0);
constexpr uint32_t kLight = SkinRgb(220, 220, 220);
constexpr uint32_t kRed = SkinRgb(255, 0, 0);
constexpr uint32_t kPointerOff = SkinRgb(220, 220, 220);
constexpr uint32_t kPointerDefault = SkinRgb(120, 120, 120);

SkinCanvas* Canvas() { return SCtrlRoot ? SCtrlRoot->mr_Canvas : nullptr; }

// The children of a group and, for the strip group, the groups of the tracks in track order.
template <class Fn>
bool ForEachChild(SCtrl* group, Fn&& fn)
{
    for (SCtrl* c : ListItems<SCtrl>(group->sc_Children))
        if (fn(c))
            return true;
    // The track groups come from the root's array, which may have null entries. A non-zero result
    // from fn ends the walk here as it does for the children.
    if (group->sc_Type == SC_STRIPGROUP && SCtrlRoot)
        for (int32_t i = 0; i < SCtrlRoot->mr_TrackGroupCount; ++i)
            if (SCtrlRoot->mr_TrackGroups[i] && fn(SCtrlRoot->mr_TrackGroups[i]))
                return true;
    return false;
}

// The right and bottom edges are exclusive: a control with left 10 and width 5 is hit from x 10 to
// 14, so neighbours that share an edge never both match.
bool Hit(const SCtrl* c, int32_t x, int32_t y)
{
    return x >= c->sc_Left && x < c->sc_Right && y >= c->sc_Top && y < c->sc_Bottom;
}

// A search value of -1 matches everything, so -1 cannot be used to look for a control that itself
// carries -1.
bool KeyMatches(const SCtrl* c, int32_t id, int32_t index, int32_t sub)
{
    return (id == -1 || c->sc_Id == id) && (index == -1 || c->sc_Index == index) && (sub == -1 || c->sc_SubIndex == sub);
}

// Joins successive points, so n points give n - 1 lines and a single point draws nothing.
void Polyline(std::initializer_list<std::pair<int32_t, int32_t>> points, int32_t width, uint32_t colour)
{
    SkinCanvas* cv = Canvas();
    const std::pair<int32_t, int32_t>* prev = nullptr;
    for (const auto& p : points) {
        if (prev)
            DrawCanvasLine(cv, prev->first, prev->second, p.first, p.second, width, colour);
        prev = &p;
    }
}

void DrawCentredText(const SRect& box, const char* text, uint32_t colour)
{
    SkinCanvas* cv = Canvas();
    if (cv && cv->drawText && text && *text)
        cv->drawText(cv, box, text, colour);
}

// The track is looked up only for indexes from 0 up to, but not including, kLeftPanelIndex. Other
// controls call back with a null track, so a callback has to tell them apart by index.
void CallCb(SCtrl* c, SCtrlCallback cb, double value)
{
    if (!cb || !SCtrlRoot)
        return;
    ProjektInfo* p = SCtrlRoot->mr_Project;
    SampleInfo* track = c->sc_Index >= 0 && c->sc_Index < kLeftPanelIndex ? GetVipTrack(p, c->sc_Index) : nullptr;
    cb(p, track, c->sc_Index, c->sc_SubIndex, float(value));
}

void CallValue(SCtrl* c, double value)
{
    CallCb(c, c->sc_ValueCb, value);
}

// Returns 1 when the type can hold a value, even if nothing changed, and 0 otherwise. Bit 0 of
// flags calls the value callback, also without a change; the redraw alone depends on a change.
int TakeValue(SCtrl* c, double value, int32_t flags)
{
    if (c->sc_Type == SC_SWITCH) {
        const int32_t state = value > 0.5 ? 1 : 0;
        const bool changed = state != c->sc_State;
        c->sc_State = state;
        if (flags & 1)
            CallValue(c, state);
        if (changed)
            InvalidateSCtrl(c);
        return 1;
    }
    if (IsValueType(c->sc_Type)) {
        const double v = std::clamp(value, 0.0, 1.0);
        // Redraws only when the value crosses a step of 1/200. From 0.500 to 0.504 both sides
        // truncate to -100 and nothing is redrawn, while 0.506 gives -101 and is. The exact value
        // is stored either way.
        const bool changed = std::trunc(v * -200.0) != std::trunc(c->sc_Value * -200.0);
        c->sc_Value = v;
        if (flags & 1)
            CallValue(c, v);
        if (changed)
            InvalidateSCtrl(c);
        return 1;
    }
    return 0;
}

// Frees only the bitmaps made for this control. The skin bitmaps in sc_Bitmap are left alone, and
// the cache pointers are cleared so that a later draw builds new ones.
void FreeLeafCaches(SCtrl* c)
{
    SkinList* skins = SCtrlRoot ? SCtrlRoot->mr_Skins : nullptr;
    if (IsValueType(c->sc_Type) && c->sc_BoxCache) {
        DeleteDeviceSBitmap(skins, c->sc_BoxCache);
        c->sc_BoxCache = nullptr;
    }
    if (c->sc_BackCache) {
        DeleteDeviceSBitmap(skins, c->sc_BackCache);
        c->sc_BackCache = nullptr;
    }
}

} // namespace

// Looks at the direct children of the root only, so a scroll bar inside a group is not found.
SCtrl* FindSCtrlScrollBar()
{
    if (!SCtrlRoot)
        return nullptr;
    for (SCtrl* c : ListItems<SCtrl>(SCtrlRoot->mr_Ctrl.sc_Children))
        if (c->sc_Type == SC_SCROLLBAR)
            return c;
    return nullptr;
}

namespace {

SCtrl* FindGroupOfType(int32_t type)
{
    if (!SCtrlRoot)
        return nullptr;
    for (SCtrl* c : ListItems<SCtrl>(SCtrlRoot->mr_Ctrl.sc_Children))
        if (c->sc_Type == type)
            return c;
    return nullptr;
}

} // namespace

SRect SCtrlRect(const SCtrl* c)
{
    return {c->sc_Left, c->sc_Top, c->sc_Right, c->sc_Bottom};
}

// The value box is placed relative to the control's top left corner and may lie outside the
// control's own rectangle. That is why clipping, invalidation and hit tests treat it separately.
SRect SCtrlBoxRect(const SCtrl* c)
{
    const int32_t l = c->sc_Left + c->sc_BoxX, t = c->sc_Top + c->sc_BoxY;
    return {l, t, l + c->sc_BoxW, t + c->sc_BoxH};
}

// Gives a control its defaults. It must run before the control is linked into a list or given
// bitmaps, because everything it held before is wiped.
void InitSCtrl(SCtrl* c, int32_t type, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!c)
        return;
    std::memset(static_cast<void*>(c), 0, sizeof(SCtrl));
    c->sc_Type = type;
    c->sc_Left = x;
    c->sc_Top = y;
    c->sc_Width = width;
    c->sc_Height = height;
    c->sc_Right = x + width;
    c->sc_Bottom = y + height;
    c->sc_Visible = 1;
    c->sc_Enabled = 1;
    c->sc_Mode = 2;
    c->sc_Step = 0.05;
    c->sc_LeftZone = c->sc_RightZone = 4;
    c->sc_BoxW = 30;
    c->sc_BoxH = 10;
    c->sc_CapX = 1;
    c->sc_CapHeight = 23;
    c->sc_PointerMode = 1;
    c->sc_CentreX = 13;
    c->sc_CentreY = 12;
    c->sc_Radius = 9;
    if (type == SC_FADER) {
        // A fader starts at the top of its travel, which is also its default. A knob keeps the
        // zeros from the memset for both.
        c->sc_Default = c->sc_Value = 1.0;
        c->sc_BackMode = 4;
    } else if (type == SC_KNOB) {
        c->sc_BackMode = 4;
    }
    // Starts equal to the value, so a double click on an untouched control, which swaps in this
    // value, leaves it where it is.
    c->sc_BeforeReset = c->sc_Value;
    if (IsGroupType(type))
        NewList(&c->sc_Children);
    // The memset covers only the SCtrl part, so the root's further fields are set one by one. The
    // cast needs that SCtrl to stand at the very start of the MixerRoot. Window, skins, project,
    // track groups and the total of strips are not set here.
    if (type == SC_ROOT) {
        MixerRoot* r = reinterpret_cast<MixerRoot*>(c);
        r->mr_Canvas = nullptr;
        r->mr_WindowX = r->mr_WindowY = 0;
        r->mr_DrawBitmaps = r->mr_DrawVectors = 1;
        r->mr_BackDirty = r->mr_ForceBack = r->mr_BackDrawn = 0;
        r->mr_BackMode = 0;
        r->mr_PaintMode = 0;
        r->mr_XScale = r->mr_YScale = 1.0;
        r->mr_LinkAssign = 0;
        r->mr_Message = r->mr_KeyState = 0;
        r->mr_Captured = r->mr_LastClicked = r->mr_Edited = nullptr;
        r->mr_EditOpen = 0;
        r->mr_StripOverlay = r->mr_StripGroup = nullptr;
        r->mr_VisibleStrips = 4;
        r->mr_FirstStrip = 0;
        r->mr_PartialUpdate = 0;
    }
}

// Allocates leaf types only and returns null for groups, whose storage the caller supplies through
// AppendSCtrlGroup. FreeSCtrl relies on the same split when it decides what to delete.
SCtrl* NewSCtrl(int32_t type)
{
    switch (type) {
    case SC_PICTURE:
    case SC_SWITCH:
    case SC_FADER:
    case SC_KNOB:
    case SC_SCROLLBAR:
    case SC_TRACKMETER:
    case SC_MASTERMETER: return new (std::nothrow) SCtrl();
    default: return nullptr;
    }
}

// Takes x and y relative to the group and returns null without a group, for a group type or when
// memory runs out. The group must already have its position: with the group at 100 and x 20,
// sc_Left becomes 120 and sc_RelX stays 20. FreeSCtrl deletes the new control.
SCtrl* AddSCtrl(SCtrl* group, int32_t type, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!group)
        return nullptr;
    SCtrl* c = NewSCtrl(type);
    if (!c)
        return nullptr;
    InitSCtrl(c, type, group->sc_Left + x, group->sc_Top + y, width, height);
    AddTail(&group->sc_Children, ToNode(c));
    c->sc_Parent = group;
    c->sc_RelX = x;
    c->sc_RelY = y;
    ++group->sc_ChildCount;
    return c;
}

// Links a group whose memory belongs to the caller. FreeSCtrl empties such a group but does not
// delete it.
void AppendSCtrlGroup(SCtrl* group, SCtrl* child, int32_t type, int32_t x, int32_t y, int32_t width, int32_t height)
{
    InitSCtrl(child, type, group->sc_Left + x, group->sc_Top + y, width, height);
    AddTail(&group->sc_Children, ToNode(child));
    child->sc_Parent = group;
    child->sc_RelX = x;
    child->sc_RelY = y;
    ++group->sc_ChildCount;
}

// A leaf is unlinked and deleted. A group has its contents freed and its count reset, while its
// own memory stays with its owner.
void FreeSCtrl(SCtrl* c)
{
    if (!c)
        return;
    if (!IsGroupType(c->sc_Type)) {
        FreeLeafCaches(c);
        RemoveNode(ToNode(c));
        if (c->sc_Parent)
            --c->sc_Parent->sc_ChildCount;
        // The root may still point at this control from a drag, the last click, an open edit or
        // the overlay. Without clearing these, the next mouse or wheel event would use a deleted
        // control.
        if (SCtrlRoot) {
            if (SCtrlRoot->mr_Captured == c)
                SCtrlRoot->mr_Captured = nullptr;
            if (SCtrlRoot->mr_LastClicked == c)
                SCtrlRoot->mr_LastClicked = nullptr;
            if (SCtrlRoot->mr_Edited == c)
                SCtrlRoot->mr_Edited = nullptr;
            if (SCtrlRoot->mr_StripOverlay == c)
                SCtrlRoot->mr_StripOverlay = nullptr;
        }
        delete c;
        return;
    }
    // Each leaf removes and deletes the very node the loop stands on, so the walk needs the next
    // node in hand before the body runs.
    for (SCtrl* child : ListItems<SCtrl>(c->sc_Children))
        FreeSCtrl(child);
    if (c->sc_Type == SC_STRIPGROUP && SCtrlRoot)
        for (int32_t i = 0; i < SCtrlRoot->mr_TrackGroupCount; ++i)
            FreeSCtrl(SCtrlRoot->mr_TrackGroups[i]);
    c->sc_ChildCount = 0;
    if (c->sc_Type >= SC_STRIPGROUP && c->sc_Type <= SC_GROUP303)
        RemoveNode(ToNode(c));
}

// Keeps the top left corner and moves the right and bottom edges. Children are not resized and
// nothing is redrawn.
void SetSCtrlSize(SCtrl* c, int32_t width, int32_t height)
{
    c->sc_Width = width;
    c->sc_Height = height;
    c->sc_Right = c->sc_Left + width;
    c->sc_Bottom = c->sc_Top + height;
}

// Shifts a control and its whole subtree and gives them all the same visibility, so a child hidden
// on its own becomes visible with its group. sc_RelX and sc_RelY stay as they are, because the
// place inside the parent, from which backgrounds are cut, does not change for the children.
void MoveSCtrl(SCtrl* c, int32_t dx, int32_t dy, int32_t visible)
{
    if (!c)
        return;
    c->sc_Left += dx;
    c->sc_Right += dx;
    c->sc_Top += dy;
    c->sc_Bottom += dy;
    c->sc_Visible = visible;
    // The cached background was taken at the old place; this makes the next draw build it again.
    c->sc_Dirty = 1;
    if (IsGroupType(c->sc_Type))
        ForEachChild(c, [&](SCtrl* child) {
            MoveSCtrl(child, dx, dy, visible);
            return false;
        });
}

// A null name leaves its slot untouched. A bitmap that cannot be loaded is reported and leaves
// null in the slot, and the remaining names are still tried.
void SetSCtrlBitmaps(SCtrl* c, const char* n1, const char* n2, const char* n3)
{
    const char* names[3] = {n1, n2, n3};
    for (int k = 0; k < 3; ++k) {
        if (!names[k])
            continue;
        c->sc_Bitmap[k] = GetSkinBitmap(SCtrlRoot ? SCtrlRoot->mr_Skins : nullptr, names[k]);
        if (!c->sc_Bitmap[k]) {
            char text[300];
            std::snprintf(text, sizeof text, "Could not open %s!", names[k]);
            SCtrlMessage(text, 0);
        }
    }
}

// Changes the kind in the bitmap itself, so other controls that point to the same SBitmap change
// with it. Bitmaps of another kind than SB_OPAQUE are left alone.
void SetSCtrlTransparent(SCtrl* c, int f1, int f2, int f3)
{
    const int flags[3] = {f1, f2, f3};
    for (int k = 0; k < 3; ++k)
        if (flags[k] && c->sc_Bitmap[k] && c->sc_Bitmap[k]->sb_Kind == SB_OPAQUE)
            c->sc_Bitmap[k]->sb_Kind = SB_KEYED;
}

// Null text and an offset of -1 mean "keep the present one". Text longer than the label field is
// cut off.
void SetSCtrlText(SCtrl* c, const char* text, int32_t dx, int32_t dy)
{
    if (text)
        std::snprintf(c->sc_Label, sizeof c->sc_Label, "%s", text);
    if (dx != -1)
        c->sc_LabelDx = dx;
    if (dy != -1)
        c->sc_LabelDy = dy;
}

// Bit 0 of sc_BoxFlags turns the box on; other bits are kept. The height is not a parameter and
// stays at its present value.
void SetSCtrlValueBox(SCtrl* c, int32_t x, int32_t y, int32_t width, uint32_t colour)
{
    if (!c || !IsValueType(c->sc_Type))
        return;
    c->sc_BoxFlags |= 1;
    c->sc_BoxX = x;
    c->sc_BoxY = y;
    c->sc_BoxW = width;
    c->sc_TextColour = colour;
}

// The index does more than identify: CallCb finds the track by it, and ScrollSCtrlStrips pairs
// strips by whether it is even.
void SetSCtrlId(SCtrl* c, int32_t id, int32_t index, int32_t sub)
{
    c->sc_Id = id;
    c->sc_Index = index;
    c->sc_SubIndex = sub;
}

// Searches depth first and returns the first matching leaf. Groups and scroll bars are never
// returned, even when their ids match.
SCtrl* FindSCtrl(SCtrl* start, int32_t id, int32_t index, int32_t sub)
{
    if (!start)
        return nullptr;
    if (IsGroupType(start->sc_Type)) {
        SCtrl* found = nullptr;
        ForEachChild(start, [&](SCtrl* child) {
            found = FindSCtrl(child, id, index, sub);
            return found != nullptr;
        });
        return found;
    }
    if (start->sc_Type == SC_SCROLLBAR)
        return nullptr;
    return KeyMatches(start, id, index, sub) ? start : nullptr;
}

// Has two ways to choose its targets. With linkGroup 0 it sets the leaves that match id, index and
// sub; otherwise it ignores these and sets the members of that link group except source. Returns 1
// if at least one control took the value.
int SetSCtrlValue(SCtrl* start, int32_t id, int32_t index, int32_t sub, int32_t linkGroup, double value,
                  SCtrl* source, int32_t flags)
{
    if (!start)
        return 0;
    if (IsGroupType(start->sc_Type)) {
        int took = 0;
        ForEachChild(start, [&](SCtrl* child) {
            took |= SetSCtrlValue(child, id, index, sub, linkGroup, value, source, flags);
            return false;
        });
        return took;
    }
    if (linkGroup == 0) {
        if (start->sc_Type == SC_SCROLLBAR || !KeyMatches(start, id, index, sub))
            return 0;
        return TakeValue(start, value, flags);
    }
    if (!IsValueType(start->sc_Type) || start->sc_LinkGroup != linkGroup || start == source)
        return 0;
    double v;
    // With bit 4 the value is an offset from the base saved at linking, with bit 2 it is mirrored.
    // For base 0.6, an offset of 0.1 gives 0.7, or 0.5 mirrored. Without bit 4, 0.3 gives 0.3, or
    // 0.7 mirrored. TakeValue clamps what runs past the ends.
    if (start->sc_LinkFlags & 4)
        v = (start->sc_LinkFlags & 2) ? start->sc_LinkBase - value : start->sc_LinkBase + value;
    else
        v = (start->sc_LinkFlags & 2) ? 1.0 - value : value;
    return TakeValue(start, v, flags);
}

void SetOneSCtrlValue(SCtrl* c, double value, int32_t flags)
{
    if (!c)
        return;
    // Unlike TakeValue, this redraws a switch even when its state stays the same.
    if (c->sc_Type == SC_SWITCH) {
        c->sc_State = value > 0.5 ? 1 : 0;
        if (flags & 1)
            CallValue(c, c->sc_State);
        InvalidateSCtrl(c);
        return;
    }
    TakeValue(c, value, flags);
}

void SetSCtrlLink(SCtrl* c, int32_t linkGroup, int32_t linkFlags)
{
    if (!c)
        return;
    c->sc_LinkGroup = linkGroup;
    c->sc_LinkFlags = linkFlags;
    // Saves the value at the moment of linking as the zero point for relative links, so later
    // offsets are measured from here.
    if (linkGroup != 0 && IsValueType(c->sc_Type))
        c->sc_LinkBase = c->sc_Value;
}

// Turns the control's value into the neutral form that SetSCtrlValue expects, the reverse of what
// each receiver does. With bit 4, base 0.5 and value 0.7 send 0.2, and a mirrored receiver with
// base 0.4 then goes to 0.2. The control is passed as source so that it does not set itself, and
// flag 1 lets the receivers call back.
void PropagateSCtrlLink(SCtrl* c)
{
    if (!c || !c->sc_LinkGroup || !IsValueType(c->sc_Type) || !SCtrlRoot)
        return;
    double send;
    if (c->sc_LinkFlags & 4) {
        send = c->sc_Value - c->sc_LinkBase;
        if (c->sc_LinkFlags & 2)
            send = -send;
    } else {
        send = (c->sc_LinkFlags & 2) ? 1.0 - c->sc_Value : c->sc_Value;
    }
    SetSCtrlValue(&SCtrlRoot->mr_Ctrl, -1, -1, -1, c->sc_LinkGroup, send, c, 1);
}

// Fits mr_FirstStrip into its range and moves the track groups to match. dx and dy are the size of
// one cell, which holds a pair of strips. The caller changes mr_FirstStrip beforehand.
void ScrollSCtrlStrips(int32_t dx, int32_t dy)
{
    MixerRoot* r = SCtrlRoot;
    if (!r)
        return;
    // The limit counts an odd last track as a whole cell, so that it can be scrolled into view.
    r->mr_FirstStrip = std::min(r->mr_FirstStrip, ((r->mr_TotalStrips + 1) & ~1) - r->mr_VisibleStrips);
    // With fewer tracks than places the limit is negative, so the lower bound has to come second.
    // For 5 tracks and 4 places the limit is 6 - 4 = 2.
    r->mr_FirstStrip = std::max(r->mr_FirstStrip, 0);
    // Rounds down to an even number, because a cell can only be scrolled as a whole pair.
    r->mr_FirstStrip &= ~1;
    if (!r->mr_StripGroup || r->mr_StripGroup->sc_Type != SC_STRIPGROUP)
        return;
    // sx and sy are a running shift for the groups, h counts enabled strips skipped before the
    // window and s those shown in it. Example with dx 100, four places and the first strip going
    // from 0 to 2: strip 0 disappears and sets the shift to -100, strips 0 to 3 move by it, then
    // strip 4 appears and brings it back to 0, so 4 and 5 stay where they waited.
    int32_t sx = 0, sy = 0, h = 0, s = 0;
    for (int32_t i = 0; i < r->mr_TrackGroupCount; ++i) {
        SCtrl* g = r->mr_TrackGroups[i];
        if (!g)
            continue;
        // Only the even strip of a pair alters the shift. If the odd one did too, each cell would
        // count twice.
        const bool even = (g->sc_Index & 1) == 0;
        bool shown = false;
        if (g->sc_Enabled && h < r->mr_FirstStrip) {
            ++h;
        } else if (g->sc_Enabled && s < r->mr_VisibleStrips) {
            shown = true;
            // Compares with the visibility before this scroll, so it has to be read before
            // MoveSCtrl below overwrites it.
            if (!g->sc_Visible && even) {
                sx += dx;
                sy += dy;
            }
            ++s;
        }
        if (!shown && g->sc_Visible && even) {
            sx -= dx;
            sy -= dy;
        }
        MoveSCtrl(g, sx, sy, shown ? 1 : 0);
    }
}

// A zero flag selects the title for fatal errors, a non-zero one the plain error title. The
// program goes on in both cases.
void SCtrlMessage(const char* text, int flag)
{
    GetUiBridge().MessageBox(text ? text : "", flag ? "sctrl Error" : "Fatal sctrl Error", MB_OK, 0);
}

// Drawing --------------------------------------------------------------------------------------

void InvalidateSCtrl(SCtrl* c)
{
    MixerRoot* r = SCtrlRoot;
    if (!c || !r || !r->mr_Window)
        return;
    if (c->sc_Type == SC_ROOT) {
        // A full redraw needs the background too, and DrawRootBackground skips it while this flag
        // is set.
        r->mr_PartialUpdate = 0;
        // A rectangle of 32768 by 32768 stands for the whole window, whatever its size.
        r->mr_Window->Invalidate({0, 0, 1 << 15, 1 << 15});
        return;
    }
    r->mr_Window->Invalidate(SCtrlRect(c));
    if (IsValueType(c->sc_Type) && (c->sc_BoxFlags & 1))
        r->mr_Window->Invalidate(SCtrlBoxRect(c));
}

// Fetches what lies behind a control or its box, by sc_BackMode. Mode 1 captures the canvas as it
// is now, 2 composes from the root's bitmap in window coordinates, 3 composes from the parent's
// bitmap in parent coordinates. Mode 4 draws the parent's bitmap straight to the canvas and
// returns that bitmap, which the caller must not keep as a cache.
SBitmap* GetSCtrlBackground(SCtrl* c, int forBox, const SRect& rect, SBitmap* cache, SBitmap* overlay)
{
    MixerRoot* r = SCtrlRoot;
    if (!r)
        return nullptr;
    switch (c->sc_BackMode) {
    case 1: return CaptureSBitmap(r->mr_Skins, Canvas(), rect, cache);
    case 2: return ComposeSBitmap(r->mr_Skins, rect, cache, r->mr_Ctrl.sc_Bitmap[0], overlay);
    case 3:
    case 4: {
        SCtrl* p = c->sc_Parent;
        SBitmap* pb = p ? p->sc_Bitmap[0] : nullptr;
        // Falls back by one level only; if the grandparent has no bitmap either, pb stays null.
        if (!pb && p && p->sc_Parent)
            pb = p->sc_Parent->sc_Bitmap[0];
        const int32_t x = c->sc_RelX + (forBox ? c->sc_BoxX : 0);
        const int32_t y = c->sc_RelY + (forBox ? c->sc_BoxY : 0);
        // The same size as rect, but counted from the parent's corner: sc_RelX 20 with a box at 5
        // and a width of 30 covers columns 25 to 55.
        const SRect rel{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
        if (c->sc_BackMode == 3)
            return ComposeSBitmap(r->mr_Skins, rel, cache, pb, overlay);
        DrawSBitmapRect(pb, Canvas(), rect.left, rect.top, rel);
        return pb;
    }
    default: return nullptr;
    }
}

// Paints the background under a control or its value box, from the cache when that is still valid.
// DrawSCtrl calls it first for the control and then for the box, and the handling of sc_Dirty
// depends on that order.
void RestoreSCtrlBackground(SCtrl* c, int forBox)
{
    MixerRoot* r = SCtrlRoot;
    if (!r)
        return;
    SBitmap* base = c->sc_Type == SC_FADER ? c->sc_Bitmap[0] : c->sc_Bitmap[1];
    SBitmap* overlay = c->sc_Type == SC_FADER && !forBox ? c->sc_Bitmap[0] : nullptr;
    SRect rect;
    SBitmap** cache;
    if (forBox) {
        rect = SCtrlBoxRect(c);
        cache = &c->sc_BoxCache;
        base = nullptr;
    } else {
        if (c->sc_BackMode == 0) {
            DrawSBitmap(base, Canvas(), c->sc_Left, c->sc_Top);
            return;
        }
        rect = SCtrlRect(c);
        cache = &c->sc_BackCache;
    }
    // Drawn afresh each time. The result is not stored, since it is the parent's bitmap and
    // FreeLeafCaches would delete it as if it were a cache.
    if (c->sc_BackMode == 4) {
        GetSCtrlBackground(c, forBox, rect, *cache, overlay);
        return;
    }
    if (*cache && !c->sc_Dirty) {
        if (!r->mr_BackDrawn)
            DrawSBitmap(*cache, Canvas(), rect.left, rect.top);
        return;
    }
    // Has to come before the capture, so that the control's own picture becomes part of the cached
    // background.
    if (c->sc_BackMode == 1 && !forBox)
        DrawSBitmap(base, Canvas(), c->sc_Left, c->sc_Top);
    SBitmap* got = GetSCtrlBackground(c, forBox, rect, *cache, overlay);
    if (c->sc_BackMode == 2 || c->sc_BackMode == 3) {
        if (!got) {
            if (forBox) {
                c->sc_Dirty = 0;
                return;
            }
            DrawSBitmap(base, Canvas(), c->sc_Left, c->sc_Top);
        } else {
            *cache = got;
            DrawSBitmap(got, Canvas(), rect.left, rect.top);
            if (forBox) {
                c->sc_Dirty = 0;
                return;
            }
        }
    } else if (c->sc_BackMode == 1) {
        *cache = got;
        if (forBox) {
            c->sc_Dirty = 0;
            return;
        }
    }
    // Control and box have separate caches but share one dirty flag. With a box shown, the flag
    // stays set here so that the following call for the box rebuilds its cache too, and that call
    // clears it.
    if (!(c->sc_BoxFlags & 1))
        c->sc_Dirty = 0;
}

namespace {

void DrawRootBackground(MixerRoot* r)
{
    SCtrl* c = &r->mr_Ctrl;
    SkinCanvas* cv = Canvas();
    r->mr_BackDrawn = 0;
    // During a drag mr_PartialUpdate saves repainting the whole background, unless mr_ForceBack
    // asks for it. mr_BackDrawn records the outcome for RestoreSCtrlBackground in the same pass.
    if (!r->mr_DrawBitmaps || !(r->mr_ForceBack || !r->mr_PartialUpdate))
        return;
    r->mr_BackDrawn = 1;
    SCtrl* strips = r->mr_StripGroup;
    auto slotsAndPanels = [&](bool slots) {
        SCtrl* g301 = FindGroupOfType(SC_GROUP301);
        if (g301 && g301->sc_Enabled)
            DrawSBitmap(g301->sc_Bitmap[0], cv, g301->sc_Left, g301->sc_Top);
        // One bitmap covers a pair of strips, hence half as many steps as visible strips.
        if (slots && strips)
            for (int32_t i = 0; i < r->mr_VisibleStrips / 2; ++i) {
                const int32_t x = c->sc_Left + r->mr_StripOriginX + i * r->mr_StripWidth;
                DrawSBitmap(strips->sc_Bitmap[0], cv, x, c->sc_Top);
                if (r->mr_StripOverlay && !r->mr_StripOverlay->sc_Enabled)
                    DrawSBitmap(r->mr_StripOverlay->sc_Bitmap[2], cv, x, r->mr_StripOverlay->sc_Top);
            }
        // The order matters where the two overlap: SC_GROUP302 is drawn last and ends up on top.
        for (int32_t type : {SC_GROUP303, SC_GROUP302}) {
            SCtrl* g = FindGroupOfType(type);
            if (g && g->sc_Enabled)
                DrawSBitmap(g->sc_Bitmap[0], cv, g->sc_Left, g->sc_Top);
        }
    };
    switch (r->mr_BackMode) {
    case 0: DrawSBitmap(c->sc_Bitmap[0], cv, c->sc_Left, c->sc_Top); break;
    case 1:
        // Tiles in steps of 95 pixels and pulls the last tile back to the edge. With left 0 and a
        // width of 200, tiles go to 0, 95 and 105 instead of 190.
        for (int32_t y = c->sc_Top; y < c->sc_Bottom; y += 95)
            for (int32_t x = c->sc_Left; x < c->sc_Right; x += 95)
                DrawSBitmap(c->sc_Bitmap[0], cv, std::min(x, c->sc_Right - 95), std::min(y, c->sc_Bottom - 95));
        break;
    case 2:
        if (strips && strips->sc_Enabled)
            DrawSBitmap(strips->sc_Bitmap[0], cv, c->sc_Left, c->sc_Top);
        slotsAndPanels(false);
        break;
    case 3: slotsAndPanels(true); break;
    default: break;
    }
    if ((r->mr_BackMode == 0 || r->mr_BackMode == 2) && strips && strips->sc_Bitmap[1] &&
        r->mr_TotalStrips < r->mr_VisibleStrips) {
        // Covers the places without tracks. With 3 tracks and 8 places, cell 1 is half used and
        // gets bitmap 2, then cells 2 and 3 get bitmap 1.
        int32_t start = r->mr_TotalStrips / 2;
        if (r->mr_TotalStrips & 1) {
            DrawSBitmap(strips->sc_Bitmap[2], cv, c->sc_Left + r->mr_StripOriginX + start * r->mr_StripWidth - 1,
                        c->sc_Top + 5);
            ++start;
        }
        for (int32_t i = start; i < r->mr_VisibleStrips / 2; ++i)
            DrawSBitmap(strips->sc_Bitmap[1], cv, c->sc_Left + r->mr_StripOriginX + i * r->mr_StripWidth - 1,
                        c->sc_Top + 5);
    }
}

// Works out the thumb from the scroll position, then draws track, thumb and track from left to
// right. The thumb limits are stored even when bitmaps are off, because ScrollBarMouse tests
// clicks against them.
void DrawScrollBar(SCtrl* c)
{
    MixerRoot* r = SCtrlRoot;
    SkinCanvas* cv = Canvas();
    const SBitmap* track = c->sc_Bitmap[0];
    const SBitmap* thumb = c->sc_Bitmap[1];
    const int32_t w = c->sc_Width;
    const int32_t cw = track ? track->sb_Width : 0;
    if (r->mr_TotalStrips > r->mr_VisibleStrips) {
        // For a width of 200, 10 strips, 4 visible and first strip 2, the thumb runs from 40 to 40
        // + 80 = 120, counted from the bar's left edge.
        const int32_t s = r->mr_FirstStrip * w / r->mr_TotalStrips;
        const int32_t e = s + w * r->mr_VisibleStrips / r->mr_TotalStrips;
        c->sc_ThumbStart = s;
        c->sc_ThumbEnd = e;
        if (!r->mr_DrawBitmaps)
            return;
        // A bitmap narrower than the bar has its columns counted in its own scale: with 100
        // columns for a width of 200, position 40 corresponds to column 20.
        if (cw < w - 1) {
            if (s > 0)
                DrawSBitmapColumns(track, cv, c->sc_Left, c->sc_Top, 0, cw * s / w);
            if (e > 0)
                DrawSBitmapColumns(thumb, cv, c->sc_Left + s, c->sc_Top, cw * s / w, cw * e / w);
            DrawSBitmapColumns(track, cv, c->sc_Left + e, c->sc_Top, cw * e / w, cw);
        } else {
            if (s > 0)
                DrawSBitmapColumns(track, cv, c->sc_Left, c->sc_Top, 0, s);
            if (e > 0) {
                // The last 3 columns of the bitmap form the thumb's right end, so it keeps its
                // edge at any length: a thumb of 80 takes columns 0 to 77 and then those 3. Below
                // 4 pixels there is no room for this and a plain piece is cut.
                if (e - s < 4) {
                    DrawSBitmapColumns(thumb, cv, c->sc_Left + s, c->sc_Top, s, e);
                } else {
                    DrawSBitmapColumns(thumb, cv, c->sc_Left + s, c->sc_Top, 0, e - s - 3);
                    DrawSBitmapColumns(thumb, cv, c->sc_Left + e - 3, c->sc_Top, cw - 3, cw);
                }
            }
            DrawSBitmapColumns(track, cv, c->sc_Left + e, c->sc_Top, e, w);
        }
    } else {
        // When all strips fit, the thumb fills the bar, so clicks on the bar land on the thumb and
        // do not page.
        c->sc_ThumbStart = 0;
        c->sc_ThumbEnd = w;
        if (r->mr_DrawBitmaps && thumb)
            DrawSBitmapColumns(thumb, cv, c->sc_Left, c->sc_Top, 0, std::min(cw, w));
    }
}

} // namespace

// Level meter controls are drawn by the meters' own code (mixer/LevelMeters.cpp).
void DrawMeterControl(SCtrl* control);

// Draws a control and, for groups, its children, each in the order background, picture, frame,
// label, value box. A hidden group hides its whole subtree, since the walk stops there.
void DrawSCtrl(SCtrl* c)
{
    MixerRoot* r = SCtrlRoot;
    SkinCanvas* cv = Canvas();
    if (!c || !r || !c->sc_Visible)
        return;
    const SRect rect = SCtrlRect(c);
    const bool inClip = cv && SRectIntersects(rect, cv->clip);
    switch (c->sc_Type) {
    case SC_PICTURE:
    case SC_SWITCH:
    case SC_SCROLLBAR:
    case SC_TRACKMETER:
    case SC_MASTERMETER:
        if (!inClip)
            return;
        break;
    case SC_FADER:
    case SC_KNOB:
        // The value box may lie outside the control, so a fader or knob is drawn when either
        // rectangle touches the clip area.
        if (!inClip && !((c->sc_BoxFlags & 1) && cv && SRectIntersects(SCtrlBoxRect(c), cv->clip)))
            return;
        break;
    default: break;
    }
    switch (c->sc_Type) {
    case SC_PICTURE:
        if (r->mr_DrawBitmaps)
            DrawSBitmap(c->sc_Bitmap[0], cv, c->sc_Left, c->sc_Top);
        break;
    case SC_SWITCH:
        // Bit 0 of sc_Mode means there is no bitmap for the pressed state; it is shown by a sunken
        // edge, dark at the top left and light at the bottom right.
        if (!(c->sc_Mode & 1)) {
            if (r->mr_DrawBitmaps)
                DrawSBitmap(c->sc_State ? c->sc_Bitmap[2] : c->sc_Bitmap[1], cv, c->sc_Left, c->sc_Top);
        } else {
            if (r->mr_DrawBitmaps)
                DrawSBitmap(c->sc_Bitmap[1], cv, c->sc_Left, c->sc_Top);
            if (r->mr_DrawVectors && c->sc_State) {
                const int32_t l = c->sc_Left, t = c->sc_Top, rr = c->sc_Right, b = c->sc_Bottom;
                Polyline({{l + 1, b - 1}, {l + 1, t + 1}, {rr - 1, t + 1}}, 2, kBlack);
                Polyline({{l + 1, b - 1}, {rr - 1, b - 1}, {rr - 1, t + 2}}, 2, kLight);
            }
        }
        break;
    case SC_FADER:
        if (r->mr_DrawBitmaps) {
            RestoreSCtrlBackground(c, 0);
            // The cap travels over the height less its own height, with 1.0 at the top. For height
            // 123, cap 23 and value 0.75 it sits 100 * 0.25 = 25 pixels down.
            DrawSBitmap(c->sc_Bitmap[1], cv, c->sc_Left + c->sc_CapX,
                        c->sc_Top + int32_t((c->sc_Height - c->sc_CapHeight) * (1.0 - c->sc_Value)));
        }
        break;
    case SC_KNOB:
        if (r->mr_DrawBitmaps)
            RestoreSCtrlBackground(c, 0);
        if (r->mr_DrawVectors) {
            const uint32_t pen = c->sc_Value == c->sc_Default ? kPointerDefault : kPointerOff;
            // Sweeps 300 degrees clockwise: value 0 points to 240 degrees, 0.5 straight up to 90
            // and 1 to -60. The sine is subtracted because y grows downwards on the canvas.
            const double a = (4.0 - 5.0 * c->sc_Value) * M_PI / 3.0;
            const int32_t rad = c->sc_Radius - 1;
            const int32_t cx = c->sc_Left + c->sc_CentreX, cy = c->sc_Top + c->sc_CentreY;
            DrawCanvasLine(cv, cx, cy, cx + int32_t(rad * std::cos(a)), cy - int32_t(rad * std::sin(a)), 2, pen);
        }
        break;
    case SC_SCROLLBAR: DrawScrollBar(c); break;
    case SC_TRACKMETER:
    case SC_MASTERMETER: DrawMeterControl(c); break;
    case SC_ROOT:
        DrawRootBackground(r);
        // Both requests hold for one pass only and are cleared once the background is handled. The
        // children go by mr_BackDrawn instead.
        r->mr_PartialUpdate = 0;
        r->mr_ForceBack = 0;
        [[fallthrough]];
    default:
        if (IsGroupType(c->sc_Type))
            ForEachChild(c, [](SCtrl* child) {
                DrawSCtrl(child);
                return false;
            });
        break;
    }
    // Not only frames and lines depend on this switch: labels and value boxes below are skipped
    // with it too.
    if (!r->mr_DrawVectors)
        return;
    const int32_t l = c->sc_Left, t = c->sc_Top, rr = c->sc_Right, b = c->sc_Bottom;
    // Zero means "not linked", so it is ruled out first; otherwise all unlinked controls would get
    // the red frame.
    if (r->mr_LinkAssign != 0 && r->mr_LinkAssign == c->sc_LinkGroup)
        Polyline({{l, t}, {l, b - 1}, {rr - 1, b - 1}, {rr - 1, t}, {l, t}}, 1, kRed);
    else if (c->sc_FrameFlags & 1) {
        Polyline({{l + 1, b - 1}, {l + 1, t + 1}, {rr - 1, t + 1}}, 2, kLight);
        Polyline({{l + 1, b - 1}, {rr - 1, b - 1}, {rr - 1, t + 2}}, 2, kBlack);
    }
    if (c->sc_Label[0] && !IsGroupType(c->sc_Type))
        DrawCentredText(rect, c->sc_Label, r->mr_TextColour);
    if (IsValueType(c->sc_Type) && (c->sc_BoxFlags & 1)) {
        RestoreSCtrlBackground(c, 1);
        FormatSCtrlText(c);
        DrawCentredText(SCtrlBoxRect(c), c->sc_Text, c->sc_TextColour);
    }
}

// Mouse ----------------------------------------------------------------------------------------

namespace {

// Reports a change made by the user. Values set from code go through TakeValue and the value
// callback instead.
void Notify(SCtrl* c)
{
    SCtrlChanged(c);
}

// Handles a switch in one of two ways. Without bit 2 of sc_Mode it toggles on the press; with it,
// the press only shows the switch as on, and the release decides. SCtrlMouse ends the capture
// after the release has been passed on.
int SwitchMouse(SCtrl* c, int32_t x, int32_t y)
{
    MixerRoot* r = SCtrlRoot;
    const int32_t msg = r->mr_Message;
    if (c->sc_Captured) {
        if (msg != SCM_LBUTTONUP)
            return 1;
        if (Hit(c, x, y)) {
            // Counts from the state before the press, as sc_State is 1 during the press in any
            // case: 0 becomes 1 and 1 becomes 0. Bit 4 makes a button that always returns to 0. A
            // release outside undoes the press without a notification.
            c->sc_State = (c->sc_Mode & 4) ? 0 : 1 - c->sc_StateBefore;
            Notify(c);
            NotifyPartnersMidiCC(c->sc_Id, c->sc_State ? 127 : 0, 3);
        } else {
            c->sc_State = (c->sc_Mode & 4) ? 0 : c->sc_StateBefore;
        }
        // The screen already shows the switch as on since the press, so only a return to off needs
        // a redraw.
        if (c->sc_State == 0)
            InvalidateSCtrl(c);
        return 1;
    }
    if (!Hit(c, x, y))
        return 0;
    if (msg == SCM_RBUTTONDOWN) {
        if (c->sc_RightCb)
            CallCb(c, c->sc_RightCb, 0.0f);
        return 1;
    }
    if (msg != SCM_LBUTTONDOWN && msg != SCM_LBUTTONDBLCLK)
        return 1;
    if (r->mr_LinkAssign != 0 && c->sc_LinkFlags == 0)
        return 1;
    r->mr_LastClicked = c;
    if (!(c->sc_Mode & 2)) {
        c->sc_State = 1 - c->sc_State;
        Notify(c);
        NotifyPartnersMidiCC(c->sc_Id, c->sc_State ? 127 : 0, 3);
        InvalidateSCtrl(c);
        return 1;
    }
    c->sc_StateBefore = c->sc_State;
    if (!c->sc_State) {
        c->sc_State = 1;
        InvalidateSCtrl(c);
    }
    c->sc_Captured = 1;
    r->mr_Captured = c;
    return 1;
}

// Handles faders and knobs in the order link assignment, press on the control, press in the value
// box, drag. The value on entry is kept in sc_EventValue, so that a drag reports only real
// changes.
int ValueMouse(SCtrl* c, int32_t x, int32_t y)
{
    MixerRoot* r = SCtrlRoot;
    const int32_t msg = r->mr_Message;
    c->sc_EventValue = c->sc_Value;
    const bool inside = Hit(c, x, y);
    const bool press = msg == SCM_LBUTTONDOWN || msg == SCM_LBUTTONDBLCLK || msg == SCM_RBUTTONDOWN ||
                       msg == SCM_RBUTTONDBLCLK;
    // While links are being assigned, a press adds the control to the group or takes it out again,
    // and the value is not touched. Shift sets the mirror bit read by SetSCtrlValue.
    if (r->mr_LinkAssign != 0 && !c->sc_Captured) {
        if (!inside)
            return 0;
        if (press) {
            if (c->sc_LinkGroup == r->mr_LinkAssign)
                c->sc_LinkGroup = 0;
            else {
                c->sc_LinkGroup = r->mr_LinkAssign;
                if (r->mr_KeyState & SCK_SHIFT)
                    c->sc_LinkFlags |= 2;
            }
            InvalidateSCtrl(c);
        }
        return 1;
    }
    if (!c->sc_Captured) {
        if (inside) {
            r->mr_LastClicked = c;
            if (msg == SCM_LBUTTONDOWN || msg == SCM_LBUTTONDBLCLK) {
                // The outer zones step the value instead of starting a drag. They accept double
                // clicks as well, because the second of two quick clicks arrives as one and should
                // count as a step.
                if (x < c->sc_Left + c->sc_LeftZone) {
                    c->sc_Value = std::max(0.0, c->sc_Value - c->sc_Step);
                    InvalidateSCtrl(c);
                    Notify(c);
                } else if (x >= c->sc_Right - c->sc_RightZone) {
                    c->sc_Value = std::min(1.0, c->sc_Value + c->sc_Step);
                    InvalidateSCtrl(c);
                    Notify(c);
                } else if (msg == SCM_LBUTTONDOWN) {
                    c->sc_DragValue = c->sc_Value;
                    // Only a fader measures its drag from a starting point; a knob takes its value
                    // directly from where the pointer is.
                    if (c->sc_Type == SC_FADER)
                        c->sc_DragY = y;
                    c->sc_Captured = 1;
                    r->mr_Captured = c;
                    if (c->sc_GrabCb)
                        CallCb(c, c->sc_GrabCb, float(c->sc_Value));
                } else {
                    // A double click swaps between the default and the value before it: with
                    // default 1.0, 0.7 goes to 1.0 and the next double click brings 0.7 back. The
                    // exact comparison works because the default was assigned unchanged.
                    if (c->sc_Value == c->sc_Default) {
                        c->sc_Value = c->sc_BeforeReset;
                    } else {
                        c->sc_BeforeReset = c->sc_Value;
                        c->sc_Value = c->sc_Default;
                    }
                    InvalidateSCtrl(c);
                    Notify(c);
                }
            } else if (msg == SCM_RBUTTONDOWN && c->sc_RightCb) {
                CallCb(c, c->sc_RightCb, float(c->sc_Value));
            }
            return 1;
        }
        if (!(c->sc_BoxFlags & 1))
            return 0;
        const SRect box = SCtrlBoxRect(c);
        if (!(x >= box.left && x < box.right && y >= box.top && y < box.bottom))
            return 0;
        if (msg == SCM_LBUTTONDBLCLK && (c->sc_BoxFlags & 2)) {
            // The first click of the double click has already lowered the value by one step. This
            // takes that step back before the text is put into the edit field.
            c->sc_Value = c->sc_BeforeClick;
            FormatSCtrlText(c);
            if (r->mr_EditOpen && r->mr_Window) {
                // Only one edit can be open, so the earlier one is closed and its control redrawn
                // before mr_Edited is replaced.
                r->mr_Window->CloseValueEdit();
                InvalidateSCtrl(r->mr_Edited);
            }
            if (r->mr_Window)
                r->mr_Window->OpenValueEdit(box, c->sc_Text);
            r->mr_EditOpen = 1;
            r->mr_Edited = c;
        } else if (msg == SCM_LBUTTONDOWN || msg == SCM_LBUTTONDBLCLK) {
            c->sc_BeforeClick = c->sc_Value;
            c->sc_Value = std::max(0.0, c->sc_Value - c->sc_Step);
        } else if (msg == SCM_RBUTTONDOWN || msg == SCM_RBUTTONDBLCLK) {
            c->sc_Value = std::min(1.0, c->sc_Value + c->sc_Step);
        }
        InvalidateSCtrl(c);
        Notify(c);
        return 1;
    }
    // A drag.
    if (msg == SCM_MOUSEMOVE) {
        if (c->sc_Type == SC_FADER) {
            // Upwards is more. With 100 pixels of travel, a start at 0.5 and the pointer 20
            // higher, the value becomes 0.7.
            c->sc_Value = c->sc_DragValue + double(c->sc_DragY - y) / double(c->sc_Height - c->sc_CapHeight);
            // Once the pointer is past an end, the starting point is reset to the middle of the
            // cap at that end. On the way back the cap then moves as soon as the pointer reaches
            // its middle, wherever it was first gripped.
            if (c->sc_Value >= 1.0 && y <= c->sc_Top) {
                c->sc_DragY = int32_t(c->sc_Top + c->sc_CapHeight * 0.5);
                c->sc_DragValue = 1.0;
            } else if (c->sc_Value <= 0.0 && y >= c->sc_Bottom) {
                c->sc_DragY = int32_t(c->sc_Bottom - c->sc_CapHeight * 0.5);
                c->sc_DragValue = 0.0;
            }
            if (c->sc_Bitmap[0] || c->sc_BackMode)
                r->mr_PartialUpdate = 1;
        } else if (c->sc_PointerMode == 0) {
            // The mean of the horizontal and vertical position: 0 at the bottom left corner, 0.5
            // in the centre, 1 at the top right.
            c->sc_Value = ((double(c->sc_Bottom - y) / c->sc_Height + 1.0) - double(c->sc_Right - x) / c->sc_Width) * 0.5;
        } else {
            const double dx = x - (c->sc_Left + c->sc_CentreX), dy = y - (c->sc_Top + c->sc_CentreY);
            // The angle is 0 straight up and grows clockwise. The exact centre has no direction
            // and is treated as up.
            const double a = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dx, -dy);
            // The factor is 3 / (5 * pi), which maps the 300 degree sweep of the drawn pointer to
            // a range of 1; the result is cut to steps of 0.005. At 50 degrees: 0.1667 + 0.5 =
            // 0.6667, which becomes 0.665.
            const double candidate = std::trunc((a * 0.19098593171027442 + 0.5) * 200.0) * 0.005;
            // Refuses jumps of half the range or more, so that dragging through the gap at the
            // bottom does not flip the knob from one end to the other.
            if (std::fabs(candidate - c->sc_Value) < 0.5)
                c->sc_Value = candidate;
            if (c->sc_Bitmap[1] || c->sc_BackMode)
                r->mr_PartialUpdate = 1;
        }
    }
    // Needed for both kinds: a fader runs past its ends, and a knob pointing into the bottom gap
    // gives values from -0.1 to 1.1.
    c->sc_Value = std::clamp(c->sc_Value, 0.0, 1.0);
    if (c->sc_Value != c->sc_EventValue) {
        Notify(c);
        InvalidateSCtrl(c);
    }
    return 1;
}

// Sets sc_Action before each notification so that the receiver can tell what happened: 0 for a
// drag, 1 for a click left of the thumb, 2 for a click right of it.
int ScrollBarMouse(SCtrl* c, int32_t x, int32_t y)
{
    MixerRoot* r = SCtrlRoot;
    const int32_t msg = r->mr_Message;
    if (c->sc_Captured) {
        if (msg == SCM_MOUSEMOVE) {
            c->sc_Action = 0;
            // This is the pointer's place along the bar, not the start of the thumb: with left 100
            // and width 200, x 150 gives 0.25.
            c->sc_Value = std::clamp(double(x - c->sc_Left) / c->sc_Width, 0.0, 1.0);
            Notify(c);
        }
        return 1;
    }
    if (!Hit(c, x, y))
        return 0;
    if (msg == SCM_RBUTTONDOWN) {
        if (c->sc_RightCb)
            CallCb(c, c->sc_RightCb, float(c->sc_Value));
        return 1;
    }
    if (msg == SCM_LBUTTONDOWN || msg == SCM_LBUTTONDBLCLK) {
        if (x < c->sc_Left + c->sc_ThumbStart) {
            c->sc_Action = 1;
            InvalidateSCtrl(c);
            Notify(c);
        } else if (x >= c->sc_Left + c->sc_ThumbEnd) {
            c->sc_Action = 2;
            InvalidateSCtrl(c);
            Notify(c);
        } else {
            c->sc_Action = 0;
            c->sc_Captured = 1;
            r->mr_Captured = c;
        }
    }
    return 1;
}

} // namespace

// Entry point for mouse events, called with the root after mr_Message and mr_KeyState have been
// set. It calls itself for the captured control or for the children. Returns 1 when the event was
// taken.
int SCtrlMouse(SCtrl* c, int32_t x, int32_t y)
{
    MixerRoot* r = SCtrlRoot;
    if (!c || !r)
        return 0;
    if (c->sc_Type == SC_ROOT) {
        const int32_t msg = r->mr_Message;
        SCtrl* cap = r->mr_Captured;
        if (!cap && (msg == SCM_MOUSEMOVE || msg == SCM_LBUTTONUP))
            return 0;
        if (cap) {
            if (cap->sc_Type == SC_SWITCH && msg == SCM_MOUSEMOVE)
                return 0;
            if (msg == SCM_RBUTTONDOWN)
                return 0;
            // The captured control gets the event wherever the pointer is. The capture is dropped
            // only afterwards, since the control has to see the release with sc_Captured still
            // set.
            SCtrlMouse(cap, x, y);
            if (msg == SCM_LBUTTONUP) {
                cap->sc_Captured = 0;
                r->mr_Captured = nullptr;
                // Runs after the capture is gone and passes the final value. Scroll bars are left
                // out.
                if (cap->sc_ReleaseCb && cap->sc_Type != SC_SCROLLBAR)
                    CallCb(cap, cap->sc_ReleaseCb, cap->sc_Type == SC_SWITCH ? cap->sc_State : cap->sc_Value);
            }
            return 1;
        }
        // A press anywhere, even outside the controls, ends an open value edit before it is
        // handled further.
        if (r->mr_EditOpen) {
            if (r->mr_Window)
                r->mr_Window->CloseValueEdit();
            InvalidateSCtrl(r->mr_Edited);
            r->mr_Edited = nullptr;
            r->mr_EditOpen = 0;
        }
        if (!Hit(c, x, y))
            return 0;
    }
    if (!c->sc_Visible)
        return 0;
    if (IsGroupType(c->sc_Type)) {
        if (c->sc_Type != SC_ROOT && !Hit(c, x, y))
            return 0;
        // The first child in list order that takes the event ends the search. Where children
        // overlap, this is the one drawn first, and so the lower one.
        return ForEachChild(c, [&](SCtrl* child) { return SCtrlMouse(child, x, y) != 0; }) ? 1 : 0;
    }
    switch (c->sc_Type) {
    // These have no action of their own, but they take the event so that it does not reach
    // controls that come later in the list.
    case SC_PICTURE:
    case SC_TRACKMETER:
    case SC_MASTERMETER: return Hit(c, x, y) ? 1 : 0;
    case SC_SWITCH: return SwitchMouse(c, x, y);
    case SC_FADER:
    case SC_KNOB: return ValueMouse(c, x, y);
    case SC_SCROLLBAR: return ScrollBarMouse(c, x, y);
    default: return 0;
    }
}

namespace {
// Returns the visible value control under the pointer, or null. Value boxes do not count, only the
// control's own rectangle.
SCtrl* FindValueAt(SCtrl* g, int32_t x, int32_t y)
{
    SCtrl* found = nullptr;
    ForEachChild(g, [&](SCtrl* c) {
        if (!c->sc_Visible)
            return false;
        if (IsGroupType(c->sc_Type))
            found = Hit(c, x, y) ? FindValueAt(c, x, y) : nullptr;
        else if (IsValueType(c->sc_Type) && Hit(c, x, y))
            found = c;
        return found != nullptr;
    });
    return found;
}

// Moves by whole steps, downwards for negative counts, and stops at the ends: 0.98 plus one step
// of 0.05 gives 1.0. Returns 1 even at an end, so the event still counts as used.
int StepControl(SCtrl* c, int32_t steps)
{
    c->sc_EventValue = c->sc_Value;
    c->sc_Value = std::clamp(c->sc_Value + steps * c->sc_Step, 0.0, 1.0);
    if (c->sc_Value != c->sc_EventValue) {
        InvalidateSCtrl(c);
        Notify(c);
    }
    return 1;
}
} // namespace

// Ignored during a drag, which would overwrite the step from its own starting point, and while
// links are assigned. The control becomes the last clicked one, so SCtrlStepLastClicked continues
// with it.
int SCtrlWheel(MixerRoot* root, int32_t x, int32_t y, int32_t steps)
{
    if (!root || root->mr_Captured || root->mr_LinkAssign)
        return 0;
    SCtrl* c = FindValueAt(&root->mr_Ctrl, x, y);
    if (!c)
        return 0;
    root->mr_LastClicked = c;
    return StepControl(c, steps);
}

// The last clicked control may be a switch or may have been scrolled out of view; both are
// refused. FreeSCtrl clears the pointer when the control is deleted.
int SCtrlStepLastClicked(MixerRoot* root, int32_t steps)
{
    if (!root || root->mr_Captured || !root->mr_LastClicked || !IsValueType(root->mr_LastClicked->sc_Type) ||
        !root->mr_LastClicked->sc_Visible)
        return 0;
    return StepControl(root->mr_LastClicked, steps);
}
