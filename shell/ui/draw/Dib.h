// CDIB: a device-independent bitmap held in memory, as Windows BMP files and bitmap resources
// keep it: a 40-byte information header followed by a colour table of up to 256 entries (one
// 1,064-byte block), and the pixel rows bottom-up, each padded to a multiple of 4 bytes.
//
// The main frame, the project view and the mixer controls draw with CDIB images. Every load
// (Create, Read, LoadFromResource) builds a new header and bits pair and installs it only on
// success, so a failed load leaves the old image. Read takes a BMP file from an open file at its
// current position and trusts nothing in it: every size and offset the file states is checked
// against the file before it is used, and a file that does not add up is refused with a message.
//
// GUI thread only (messages are shown through the UI bridge).
#pragma once

#include <cstdint>
#include <memory>

class CDC;
class QImage;
struct OsFile;

#pragma pack(push, 1)
struct BitmapFileHeader {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
struct BitmapCoreHeader {
    uint32_t bcSize;
    uint16_t bcWidth;
    uint16_t bcHeight;
    uint16_t bcPlanes;
    uint16_t bcBitCount;
};
struct RgbQuad {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14, "BMP file header is 14 bytes");
static_assert(sizeof(BitmapInfoHeader) == 40, "BMP information header is 40 bytes");
static_assert(sizeof(BitmapCoreHeader) == 12, "BMP core header is 12 bytes");
static_assert(sizeof(RgbQuad) == 4, "colour table entries are 4 bytes");

// The header block: information header plus a colour table of 256 entries.
constexpr int DibHeaderBlockSize = 1064;

// Number of colour-table entries of a header: 2, 16 or 256 by bit count (else 0); for an
// information header a non-zero colours-used field wins.
int DibNumColors(const BitmapInfoHeader* header);
// Whether the header is an information header (its size field is not 12).
bool IsInfoHeader(const BitmapInfoHeader* header);
// Bytes of one pixel row of width pixels at bits per pixel, padded to 4 bytes.
int64_t DibRowBytes(int64_t width, int bitCount);

// The colour table of the last BMP file read (its first 236 entries feed the program palette);
// null until a file was read.
extern const RgbQuad* CustomPaletteColours;

class CDIB {
public:
    // A 16 x 16 black 8-bit image with a grey colour table.
    CDIB();
    virtual ~CDIB();
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    // A blank (black) 8-bit image with a grey colour table. Returns 1, or 0 (then no image).
    virtual int Create(int width, int height);
    // A BMP file from the file's current position. Returns 1, or 0 after a message.
    virtual int Read(OsFile* file);
    // A bitmap resource of the program (not of the language set). 0 without a message when the
    // id does not exist.
    virtual int LoadFromResource(unsigned id);
    // Draws the whole image unscaled at (x, y); returns the number of rows drawn.
    virtual int Draw(CDC* dc, int x, int y);
    virtual int Width() const;
    virtual int Height() const;

    bool HasImage() const { return m_header != nullptr && m_bits != nullptr; }
    const BitmapInfoHeader* Header() const;
    const RgbQuad* ColourTable() const;
    const uint8_t* Bits() const { return m_bits.get(); }
    int64_t BitsSize() const { return m_bitsSize; }
    // The image as 32-bit RGB (null image when there is none or the format is unsupported).
    QImage ToImage() const;

    // Installs an image from a resource blob (information header, colour table, rows).
    // Returns 1 or 0 (message as LoadFromResource gives).
    int LoadFromMemory(const uint8_t* data, int64_t size);

private:
    void Install(std::unique_ptr<uint8_t[]> header, std::unique_ptr<uint8_t[]> bits, int64_t bitsSize);
    std::unique_ptr<uint8_t[]> m_header;
    std::unique_ptr<uint8_t[]> m_bits;
    int64_t m_bitsSize = 0;
};

// A bitmap resource as a DIB blob (information header + colour table + rows); empty when the
// program has no bitmap of that id. The images are the program's own drawings (Images.h).
bool GetDibResource(unsigned id, std::unique_ptr<uint8_t[]>& data, int64_t& size);
// Converts an image to a DIB blob of the given bit count (8: a 256-colour table; 4: 16
// colours; 24: true colour).
bool ImageToDib(const QImage& image, int bitCount, std::unique_ptr<uint8_t[]>& data, int64_t& size);
