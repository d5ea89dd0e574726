/*
 * Turns bitmap bytes into one pixel array per bitmap and copies those arrays, clipped, onto a
 * canvas in memory. A skin is looked up by path; on a miss the file is read, its headers are
 * brought to one 40-byte form in sb_Dib, and sb_Pixels is decoded from that copy. The draw
 * functions choose by sb_Kind what may be painted, and their copying ends in one clipped blit. The
 * skin list owns its bitmaps, loaded and device ones alike, so pointers handed out last only until
 * the list is freed or the bitmap is deleted.
 */
#include "mixer/SkinBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/UiBridge.h"
#include "store/Messages.h"

namespace {

// Bigger skins than this are not skins; the limit keeps a damaged header from asking for
// gigabytes.
constexpr int64_t kMaxSkinPixels = 16 * 1024 * 1024;

// Reads low byte first and one byte at a time, so unaligned offsets are fine: 0x34 0x12 gives
// 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

struct ClipBox {
    int32_t x0, y0, x1, y1;
};
// Intersects the clip with the surface; x1 and y1 are exclusive.
ClipBox CanvasLimits(const SkinCanvas* c)
{
    return {std::max(0, c->clip.left), std::max(0, c->clip.top), std::min(c->width, c->clip.right),
            std::min(c->height, c->clip.bottom)};
}

// Copies w x h source pixels (row pitch srcStride) to (x, y), skipping magenta when keyed.
void BlitPixels(SkinCanvas* canvas, const uint32_t* src, int32_t srcStride, int32_t w, int32_t h, int32_t x,
                int32_t y, bool keyed)
{
    if (!canvas || !canvas->pixels || !src)
        return;
    const ClipBox b = CanvasLimits(canvas);
    // The visible part is worked out in source coordinates. With w 10, x -3 and limits 0 to 5, sx
    // runs from 3 to 7 and lands on canvas columns 0 to 4. An empty range copies nothing.
    const int32_t sx0 = std::max(0, b.x0 - x), sy0 = std::max(0, b.y0 - y);
    const int32_t sx1 = std::min(w, b.x1 - x), sy1 = std::min(h, b.y1 - y);
    for (int32_t sy = sy0; sy < sy1; ++sy) {
        const uint32_t* s = src + int64_t(sy) * srcStride;
        uint32_t* d = canvas->pixels + int64_t(y + sy) * canvas->stride + x;
        for (int32_t sx = sx0; sx < sx1; ++sx) {
            // The mask drops the top byte, so only the three colour bytes decide whether a pixel
            // is the key.
            if (keyed && (s[sx] & 0xFFFFFF) == 0xFF00FF)
                continue;
            d[sx] = s[sx];
        }
    }
}

// The output is top row first whatever the stored order. The bits must hold h complete padded
// rows, since nothing here checks their length.
void DecodePixels(SBitmap* bm, const uint8_t* header, const uint8_t* table, int32_t tableEntries,
                  const uint8_t* bits, bool topDown)
{
    const int32_t w = bm->sb_Width, h = bm->sb_Height, bc = bm->sb_BitCount;
    // Stored rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which gives 16 bytes.
    const int64_t rowBytes = ((int64_t(bc) * w + 31) / 32) * 4;
    (void)header;
    bm->sb_Pixels.assign(size_t(w) * size_t(h), SkinRgb(0, 0, 0));
    auto colourAt = [&](uint32_t index) -> uint32_t {
        // An index beyond the table gives black instead of reading into the image data behind it.
        if (int32_t(index) >= tableEntries)
            return SkinRgb(0, 0, 0);
        const uint8_t* e = table + index * 4;
        return SkinRgb(e[2], e[1], e[0]);
    };
    for (int32_t r = 0; r < h; ++r) {
        // Bottom-up images are flipped here: with h 3, output row 0 comes from stored row 2.
        const uint8_t* row = bits + (topDown ? r : (h - 1 - r)) * rowBytes;
        uint32_t* out = bm->sb_Pixels.data() + size_t(r) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            switch (bc) {
            // The leftmost pixel sits in the highest bit; in the 4-bit case below, even x takes
            // the high half of the byte.
            case 1: out[x] = colourAt((row[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: out[x] = colourAt((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
            case 8: out[x] = colourAt(row[x]); break;
            case 16: {
                const uint16_t v = Get16(row + x * 2);
                // Five bits per channel, stretched so that 31 becomes 255 and 16 becomes 131; the
                // top bit is ignored.
                out[x] = SkinRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            case 24: out[x] = SkinRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
            case 32: out[x] = SkinRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]); break;
            default: break;
            }
        }
    }
}

} // namespace

// The canvas only borrows the pixels, so they must outlive it. The stride counts pixels, not
// bytes, and the clip starts as the whole surface.
SkinCanvas MakeSkinCanvas(uint32_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    SkinCanvas c;
    c.pixels = pixels;
    c.width = width;
    c.height = height;
    c.stride = stride;
    c.clip = {0, 0, width, height};
    return c;
}

// Right and bottom are exclusive: left 2 and right 5 fill columns 2, 3 and 4.
void FillCanvasRect(SkinCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    if (!canvas || !canvas->pixels)
        return;
    const ClipBox b = CanvasLimits(canvas);
    left = std::max(left, b.x0);
    top = std::max(top, b.y0);
    right = std::min(right, b.x1);
    bottom = std::min(bottom, b.y1);
    for (int32_t y = top; y < bottom; ++y)
        std::fill(canvas->pixels + int64_t(y) * canvas->stride + left, canvas->pixels + int64_t(y) * canvas->stride + right,
                  colour);
}

void SetCanvasPixel(SkinCanvas* canvas, int32_t x, int32_t y, uint32_t colour)
{
    FillCanvasRect(canvas, x, y, x + 1, y + 1, colour);
}

// Unlike the drawing functions, reading ignores the clip and checks only the surface; a point
// outside gives 0.
uint32_t GetCanvasPixel(const SkinCanvas* canvas, int32_t x, int32_t y)
{
    if (!canvas || !canvas->pixels || x < 0 || y < 0 || x >= canvas->width || y >= canvas->height)
        return 0;
    return canvas->pixels[int64_t(y) * canvas->stride + x];
}

// Steps with an integer error term, and both end points are painted. From (0,0) to (4,2) the error
// starts at 4 - 2 = 2 and the points are (0,0), (1,1), (2,1), (3,2), (4,2).
void DrawCanvasLine(SkinCanvas* canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                    uint32_t colour)
{
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        // A 2-pixel pen covers the pixel and its neighbour below and to the right.
        FillCanvasRect(canvas, x0, y0, x0 + width, y0 + width, colour);
        // Tested after painting, so a line of zero length still leaves one dot.
        if (x0 == x1 && y0 == y1)
            break;
        // Taken once before err changes, so both tests judge the same error and a diagonal step
        // can move x and y together.
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Gives null when the record can't be allocated; the caller must put it in a list or delete it.
SBitmap* NewSBitmap()
{
    return new (std::nothrow) SBitmap();
}

// Text beyond 127 characters is cut, and null shows as empty. The result is 0 in every case.
int ShowWarningBox(const char* text)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    GetUiBridge().MessageBox(buffer, "", MB_OK | MB_ICONWARNING, 0);
    return 0;
}

// Releases the image data but keeps the record, its path and its list node, so the same bitmap can
// be loaded again.
void FreeSBitmap(SBitmap* bitmap)
{
    if (!bitmap)
        return;
    bitmap->sb_Dib.clear();
    bitmap->sb_Dib.shrink_to_fit();
    bitmap->sb_Pixels.clear();
    bitmap->sb_Pixels.shrink_to_fit();
    bitmap->sb_PaletteEntries = 0;
    bitmap->sb_Kind = SB_EMPTY;
}

// Returns SB_OPAQUE, or 0 with the bitmap left empty and the reason in warning, which may be null.
// The bitmap itself must not be null; its path is used only for the message texts.
int ReadSBitmapBytes(SBitmap* bm, const uint8_t* data, size_t size, std::string* warning)
{
    FreeSBitmap(bm);
    std::string path = bm->sb_Path;
    auto fail = [&](const std::string& text) {
        FreeSBitmap(bm);
        if (warning)
            *warning = text;
        return 0;
    };
    size_t pos = 0;
    int64_t pixelOffset = -1;
    // The 14-byte file header is optional. Without it pixelOffset stays -1 and the pixels are
    // taken from right behind the colour table.
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        pixelOffset = Get32(data + 10);
        pos = 14;
    }
    if (size < pos + 12)
        return fail(path + " is not a Legitimate DIB File!");
    const uint32_t headerSize = Get32(data + pos);
    uint8_t info[40] = {};
    int32_t entryBytes = 4;
    // The short header is widened to the 40-byte layout so that the code below handles one form.
    // Its sizes are 16-bit and its colour entries take 3 bytes, not 4.
    if (headerSize == 12) {
        const uint8_t* core = data + pos;
        Put32(info, 40);
        // Sign extension keeps a negative height meaning top-down, and lets a negative width be
        // refused below.
        Put32(info + 4, uint32_t(int32_t(int16_t(Get16(core + 4)))));
        Put32(info + 8, uint32_t(int32_t(int16_t(Get16(core + 6)))));
        std::memcpy(info + 12, core + 8, 4);  // planes, bit count
        const uint16_t bc = Get16(core + 10);
        const uint32_t entries = bc <= 8 ? (1u << bc) : 0;
        Put32(info + 32, entries);
        Put32(info + 36, entries);
        entryBytes = 3;
        pos += 12;
    } else if (headerSize == 40) {
        if (size < pos + 40)
            return fail(path + " is not a Legitimate DIB File!");
        std::memcpy(info, data + pos, 40);
        pos += 40;
    } else {
        return fail(path + " is not a Legitimate DIB File!");
    }
    const int32_t width = int32_t(Get32(info + 4));
    int32_t height = int32_t(Get32(info + 8));
    const bool topDown = height < 0;
    // INT32_MIN has no positive counterpart, so it becomes 0 and fails the size check.
    if (topDown)
        height = height == INT32_MIN ? 0 : -height;
    const uint16_t bitCount = Get16(info + 14);
    const uint32_t compression = Get32(info + 16);
    // Must come before the buffers are sized from these values; the product is taken in 64 bits so
    // it can't wrap.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxSkinPixels ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
        return fail(path + " is not a Legitimate DIB File!");
    const int64_t rowBytes = ((int64_t(bitCount) * width + 31) / 32) * 4;
    if (Get32(info + 20) == 0)
        Put32(info + 20, uint32_t(rowBytes * height));
    // A count of 0 means the full table for the depth, such as 16 entries at 4 bits; above 8 bits
    // it stays 0.
    uint32_t colours = Get32(info + 32);
    if (colours == 0)
        colours = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    if (colours > 256)
        return fail(path + " is not a Legitimate DIB File!");
    Put32(info + 32, colours);
    // Info header and colour table with 4-byte entries; the missing rest of a short table is zero.
    std::vector<uint8_t> dib(40 + size_t(colours) * 4 + size_t(rowBytes * height), 0);
    // The copied header keeps the original sign of the height; only the local variable was made
    // positive.
    std::memcpy(dib.data(), info, 40);
    for (uint32_t i = 0; i < colours; ++i) {
        const size_t at = pos + size_t(i) * size_t(entryBytes);
        // Three colour bytes are copied from either entry size, and the fourth stays zero.
        if (at + size_t(entryBytes) <= size)
            std::memcpy(dib.data() + 40 + i * 4, data + at, 3);
    }
    // Advances by the entry size in the source data, which differs from the 4 bytes used in the
    // copy.
    pos += size_t(colours) * size_t(entryBytes);
    // A 16- or 32-bit image passes only if its header gives a colour count; 24-bit needs none.
    if (colours == 0 && bitCount != 24)
        return fail("CreatePalette() Failed");
    if (compression != 0)
        return fail("Could not load RLE!");
    // The file header's offset overrides the computed position, unless it points past the end of
    // the data.
    if (pixelOffset >= 0 && size_t(pixelOffset) <= size)
        pos = size_t(pixelOffset);
    // A short file keeps what it has; the rest of the image stays zero.
    const size_t available = pos < size ? size - pos : 0;
    const size_t image = size_t(rowBytes * height);
    // When pos lies past the end, the minimum keeps the source pointer in range and the copied
    // length is 0.
    std::memcpy(dib.data() + 40 + colours * 4, data + std::min(pos, size), std::min(available, image));
    bm->sb_Dib = std::move(dib);
    bm->sb_Width = width;
    bm->sb_Height = height;
    bm->sb_BitCount = bitCount;
    bm->sb_PaletteEntries = colours ? int32_t(colours) : 256;
    // Decodes from the full-sized copy, not from the input, so a short file can't cause reads past
    // its end.
    DecodePixels(bm, bm->sb_Dib.data(), bm->sb_Dib.data() + 40, int32_t(colours), bm->sb_Dib.data() + 40 + colours * 4,
                 topDown);
    bm->sb_Kind = SB_OPAQUE;
    return SB_OPAQUE;
}

// The path must be set beforehand. A file that can't be opened and one that can't be decoded each
// show a message and return 0.
int LoadSBitmapFile(SBitmap* bitmap)
{
    if (!bitmap)
        return 0;
    FreeSBitmap(bitmap);
    std::ifstream in(bitmap->sb_Path, std::ios::binary);
    if (!in) {
        MsgBoxText((std::string("Can't open bitmapfile ") + bitmap->sb_Path).c_str());
        return 0;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string warning;
    const int kind = ReadSBitmapBytes(bitmap, bytes.data(), bytes.size(), &warning);
    if (!kind && !warning.empty())
        ShowWarningBox(warning.c_str());
    return kind;
}

// The folder is put before names as it stands, so it must end with its separator.
void InitSkinList(SkinList* list, const char* folder)
{
    NewList(&list->sl_List);
    list->sl_Count = 0;
    list->sl_Folder = folder ? folder : "";
}

// Deletes the records themselves, so every pointer obtained from this list becomes invalid.
void FreeSkinList(SkinList* list)
{
    while (Node* n = RemHead(&list->sl_List))
        delete FromNode<SBitmap>(n);
    list->sl_Count = 0;
}

SBitmap* GetSkinBitmap(SkinList* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    const std::string path = list->sl_Folder + name;
    if (path.size() > 199)
        return nullptr;
    // The comparison is exact, so two spellings of one path load the file twice.
    for (SBitmap* bm : ListItems<SBitmap>(list->sl_List))
        if (path == bm->sb_Path)
            return bm;
    SBitmap* bm = NewSBitmap();
    if (!bm)
        return nullptr;
    // Listed before loading and kept even if that fails: later calls find the empty bitmap, so the
    // message isn't repeated. Callers get a non-null bitmap that draws nothing.
    AddTail(&list->sl_List, ToNode(bm));
    std::snprintf(bm->sb_Path, sizeof bm->sb_Path, "%s", path.c_str());
    LoadSBitmapFile(bm);
    ++list->sl_Count;
    return bm;
}

SBitmap* NewDeviceSBitmap(SkinList* list, int32_t width, int32_t height)
{
    if (!list || width <= 0 || height <= 0)
        return nullptr;
    SBitmap* bm = NewSBitmap();
    if (!bm)
        return nullptr;
    bm->sb_Kind = SB_DEVICE;
    bm->sb_Width = width;
    bm->sb_Height = height;
    bm->sb_Pixels.assign(size_t(width) * size_t(height), SkinRgb(0, 0, 0));
    AddTail(&list->sl_List, ToNode(bm));
    ++list->sl_Count;
    return bm;
}

// The bitmap must belong to this list, because its node is unlinked and this list's count goes
// down.
void DeleteDeviceSBitmap(SkinList* list, SBitmap* bitmap)
{
    if (!list || !bitmap)
        return;
    RemoveNode(ToNode(bitmap));
    --list->sl_Count;
    delete bitmap;
}

// Copies the canvas pixels under rect. A given cache is reused at its own size, so only the common
// area is written; pixels outside the surface are read as 0.
SBitmap* CaptureSBitmap(SkinList* list, const SkinCanvas* window, const SRect& rect, SBitmap* cache)
{
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!cache)
        cache = NewDeviceSBitmap(list, w, h);
    if (!cache)
        return nullptr;
    for (int32_t y = 0; y < std::min(h, cache->sb_Height); ++y)
        for (int32_t x = 0; x < std::min(w, cache->sb_Width); ++x)
            cache->sb_Pixels[size_t(y) * cache->sb_Width + x] = GetCanvasPixel(window, rect.left + x, rect.top + y);
    cache->sb_Kind = SB_DEVICE;
    return cache;
}

// Puts the rect part of the background at the cache's origin, then the overlay on top. Without a
// background the cache comes back unpainted.
SBitmap* ComposeSBitmap(SkinList* list, const SRect& rect, SBitmap* cache, const SBitmap* background,
                        const SBitmap* overlay)
{
    if (!cache)
        cache = NewDeviceSBitmap(list, rect.right - rect.left, rect.bottom - rect.top);
    if (!cache || !background)
        return cache;
    SkinCanvas c = MakeSkinCanvas(cache->sb_Pixels.data(), cache->sb_Width, cache->sb_Height, cache->sb_Width);
    DrawSBitmapRect(background, &c, 0, 0, rect);
    if (overlay)
        DrawSBitmap(overlay, &c, 0, 0);
    cache->sb_Kind = SB_DEVICE;
    return cache;
}

void DrawSBitmap(const SBitmap* bm, SkinCanvas* canvas, int32_t x, int32_t y)
{
    if (!bm || bm->sb_Pixels.empty())
        return;
    switch (bm->sb_Kind) {
    case SB_OPAQUE:
    case SB_DEVICE:
        BlitPixels(canvas, bm->sb_Pixels.data(), bm->sb_Width, bm->sb_Width, bm->sb_Height, x, y, false);
        break;
    case SB_KEYED:
        // Keyed bitmaps are painted only at 24 bits; at other depths nothing is drawn.
        if (bm->sb_BitCount == 24)
            BlitPixels(canvas, bm->sb_Pixels.data(), bm->sb_Width, bm->sb_Width, bm->sb_Height, x, y, true);
        break;
    default: break;
    }
}

// Column first lands at x: first 20 and end 40 paint 20 columns from x on. Device bitmaps ignore
// the range and are drawn whole; keyed ones are not drawn.
void DrawSBitmapColumns(const SBitmap* bm, SkinCanvas* canvas, int32_t x, int32_t y, int32_t first, int32_t end)
{
    if (!bm || bm->sb_Pixels.empty())
        return;
    if (bm->sb_Kind == SB_DEVICE) {
        DrawSBitmap(bm, canvas, x, y);
        return;
    }
    if (bm->sb_Kind != SB_OPAQUE)
        return;
    first = std::clamp(first, 0, bm->sb_Width);
    // The lower bound is first, so an end before it gives zero width, not a negative one.
    end = std::clamp(end, first, bm->sb_Width);
    BlitPixels(canvas, bm->sb_Pixels.data() + first, bm->sb_Width, end - first, bm->sb_Height, x, y, false);
}

void DrawSBitmapRect(const SBitmap* bm, SkinCanvas* canvas, int32_t x, int32_t y, const SRect& rect)
{
    if (!bm || bm->sb_Pixels.empty() || (bm->sb_Kind != SB_OPAQUE && bm->sb_Kind != SB_DEVICE))
        return;
    const int32_t l = std::clamp(rect.left, 0, bm->sb_Width), t = std::clamp(rect.top, 0, bm->sb_Height);
    const int32_t r = std::clamp(rect.right, l, bm->sb_Width), b = std::clamp(rect.bottom, t, bm->sb_Height);
    // Where rect starts outside the bitmap, the target moves by the cut part: rect.left -5 draws
    // from x + 5, so the remaining pixels keep their place.
    BlitPixels(canvas, bm->sb_Pixels.data() + size_t(t) * bm->sb_Width + l, bm->sb_Width, r - l, b - t,
               x + (l - rect.left), y + (t - rect.top), false);
}
