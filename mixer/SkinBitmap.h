// The skin bitmaps of the mixer window: one SBitmap per BMP file of the skin folder, shared
// through a SkinList, and the pixel surface (SkinCanvas) the skinned controls draw on.
//
// A BMP file is read whole (optional "BM" file header, a 40-byte info header or a 12-byte core
// header, colour table, pixel rows bottom first) into a packed bitmap with a 40-byte info header
// and 4-byte colour entries; the pixels are also kept decoded top row first, ready to draw.
// Kinds: 0 empty (draws nothing), 1 drawn opaque, 2 drawn with pure magenta as the transparent
// key (24-bit images only), 3 a device bitmap (a background cache of a control).
//
// A SkinCanvas is what a window DC is to the controls: a 32-bit pixel surface (0xAARRGGBB) with
// the clip rectangle of the current paint. Text needs a font, which the core does not have: the
// window installs a text function; without one no text is drawn.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/Lists.h"

struct SRect {
    int32_t left, top, right, bottom;
};

inline bool SRectIntersects(const SRect& a, const SRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline constexpr uint32_t SkinRgb(int r, int g, int b)
{
    return 0xFF000000u | (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255);
}

struct SkinCanvas;
using SkinTextFn = void (*)(SkinCanvas* canvas, const SRect& box, const char* text, uint32_t colour);

struct SkinCanvas {
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t stride = 0;             // pixels per row
    SRect clip{0, 0, 0, 0};         // the paint region; nothing outside it is touched
    uint32_t textColour = SkinRgb(0, 0, 0);
    SkinTextFn drawText = nullptr;
    void* owner = nullptr;          // the window's own data for drawText
};

// A canvas over width x height pixels, clipped to all of them.
SkinCanvas MakeSkinCanvas(uint32_t* pixels, int32_t width, int32_t height, int32_t stride);
void FillCanvasRect(SkinCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
void SetCanvasPixel(SkinCanvas* canvas, int32_t x, int32_t y, uint32_t colour);
// A line of 1 or 2 pixels width from (x0, y0) to (x1, y1), both ends included.
void DrawCanvasLine(SkinCanvas* canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                    uint32_t colour);
uint32_t GetCanvasPixel(const SkinCanvas* canvas, int32_t x, int32_t y);

enum : int32_t { SB_EMPTY = 0, SB_OPAQUE = 1, SB_KEYED = 2, SB_DEVICE = 3 };

struct SBitmap {
    Node sb_Node;
    int32_t sb_Kind = SB_EMPTY;
    char sb_Path[260] = {};
    int32_t sb_PaletteEntries = 0;     // the palette made from the colour table (256: spread)
    std::vector<uint8_t> sb_Dib;       // info header, colour table, pixel rows as in the file
    std::vector<uint32_t> sb_Pixels;   // decoded, top row first (kinds 1 and 2), or the device bitmap
    int32_t sb_BitCount = 0;
    int32_t sb_Width = 0, sb_Height = 0;
};

struct SkinList {
    ListHeader sl_List;
    int32_t sl_Count = 0;
    std::string sl_Folder;  // ends in '/' (or is empty)
};

SBitmap* NewSBitmap();
// Loads the file of the record's path; the new kind (1) or 0 after its message.
int LoadSBitmapFile(SBitmap* bitmap);
// The reader behind LoadSBitmapFile, on a file's bytes. Returns the kind; on failure *warning
// holds the text of the warning box (empty when there is none to show).
int ReadSBitmapBytes(SBitmap* bitmap, const uint8_t* data, size_t size, std::string* warning);
void FreeSBitmap(SBitmap* bitmap);

void InitSkinList(SkinList* list, const char* folder);
void FreeSkinList(SkinList* list);
// The shared bitmap of folder + name, loaded on its first request; a file that failed stays an
// empty entry. Null only for a name too long (folder and name together at most 199 characters).
SBitmap* GetSkinBitmap(SkinList* list, const char* name);
SBitmap* NewDeviceSBitmap(SkinList* list, int32_t width, int32_t height);
// Removes a device bitmap from the list and frees it (a control's cache).
void DeleteDeviceSBitmap(SkinList* list, SBitmap* bitmap);
SBitmap* CaptureSBitmap(SkinList* list, const SkinCanvas* window, const SRect& rect, SBitmap* cache);
SBitmap* ComposeSBitmap(SkinList* list, const SRect& rect, SBitmap* cache, const SBitmap* background,
                        const SBitmap* overlay);

void DrawSBitmap(const SBitmap* bitmap, SkinCanvas* canvas, int32_t x, int32_t y);
void DrawSBitmapColumns(const SBitmap* bitmap, SkinCanvas* canvas, int32_t x, int32_t y, int32_t first,
                        int32_t end);
void DrawSBitmapRect(const SBitmap* bitmap, SkinCanvas* canvas, int32_t x, int32_t y, const SRect& rect);

// A warning box without owner: the text cut to 127 characters, the warning icon.
int ShowWarningBox(const char* text);
