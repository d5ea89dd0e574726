#pragma once
// Buttons, sliders and scroll-bar knobs drawn into a project window.
//
// The project view lays these records out (rectangles in logical coordinates: x along the
// timeline, y across it) and the drawing code draws whatever they hold; the mouse code hit-tests
// them. They live inside ProjektInfo (the window buttons of each display section, the view
// memories, the marker lock) and inside each VIP track's SampleInfo (its header elements and
// its volume and pan sliders). Memory only, GUI thread only; the images are the shell's and are
// not owned by the record.

#include <cstdint>

class CDIB;

// Room for the longest label, the "Multi Card Mode" switch's text behind its indent.
inline constexpr int kWindowButtonLabelChars = 48;

struct WindowButton {
    int32_t wb_X;
    int32_t wb_Width;
    int32_t wb_Y;
    int32_t wb_Height;
    int32_t wb_Id;              // the layout's element number; not used by the drawing
    int32_t wb_State;           // bit 0: pressed
    uint32_t wb_PressedColour;  // 0x00BBGGRR
    uint32_t wb_Colour;
    char wb_Label[kWindowButtonLabelChars];
    int32_t wb_Min;             // sliders: range, reference value and value
    int32_t wb_Default;
    int32_t wb_Max;
    int32_t wb_Value;
    int32_t wb_Spare;
    int32_t wb_KnobWidth;
    int32_t wb_Step;            // a click beside the knob moves the value by this much
    int32_t wb_KnobLeft;        // the knob as last drawn
    int32_t wb_KnobRight;
    CDIB* wb_PressedImage;      // drawn instead of the face while pressed (null: none)
    CDIB* wb_Image;             // drawn instead of the face while raised (null: none)
};

// A rectangle of the project view in client coordinates (right and bottom exclusive).
struct ViewRect {
    int32_t vr_Left;
    int32_t vr_Top;
    int32_t vr_Right;
    int32_t vr_Bottom;
};

inline constexpr int kSectionWindowButtons = 4;   // per display section
inline constexpr int kMemoryButtons = 8;          // VIP view memories
inline constexpr int kTrackHeaderElements = 8;    // per VIP track: ?, =, mute, solo, L, V, P, record
