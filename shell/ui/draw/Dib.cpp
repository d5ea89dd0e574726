/*
 * Holds a bitmap as one block of header plus colour table and one block of pixel rows, and
 * converts between that form, BMP files, resource blobs and QImage. Read, LoadFromMemory and
 * Create each fill fresh blocks and hand them to Install, the one place where an image is put into
 * the object. Drawing goes the other way: ToImage decodes the rows to 32-bit pixels and Draw
 * copies the result to the device context. Program bitmaps are drawn as QImages, packed by
 * ImageToDib into a blob and unpacked again by LoadFromMemory, so those two must agree on table
 * size and row padding.
 */
#include "shell/ui/draw/Dib.h"

#include "platform/Files.h"
#include "platform/UiBridge.h"
#include "platform/ui/Gdi.h"
#include "shell/ui/draw/Images.h"

#include <QImage>

#include <cstring>
#include <new>

const RgbQuad* CustomPaletteColours = nullptr;

namespace {

// The colour table of the last BMP read lives here so CustomPaletteColours stays valid after the
// image that brought it is replaced or freed.
RgbQuad g_customColours[256];

// Largest image side the program accepts from a file; bitmaps of the program are far smaller,
// and the bound keeps every size computation well inside 64 bits.
constexpr int64_t kMaxSide = 65535;

void Message(const char* text)
{
    GetUiBridge().MessageBox(text, "", MB_OK, 0);
}

// Returns null both for a size of zero or less and when memory runs out, so callers need one test.
// The bytes are not initialised; each caller clears or fills them.
std::unique_ptr<uint8_t[]> Allocate(int64_t size)
{
    if (size <= 0)
        return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

// These are the depths ToImage can decode. Refusing 0 also matters for the size checks, because a
// depth of 0 would make every row 0 bytes long.
bool ValidBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

int DibNumColors(const BitmapInfoHeader* header)
{
    if (!header)
        return 0;
    int bits;
    // The two header layouts keep the bit count at different offsets (10 in the core header, 14 in
    // the information header), so the layout has to be settled before the field is read.
    if (!IsInfoHeader(header)) {
        bits = reinterpret_cast<const BitmapCoreHeader*>(header)->bcBitCount;
    } else {
        // The cap keeps a huge stated count from turning negative in the cast. The result can
        // still be far above 256, so code that sizes or fills a table must check it first, as Read
        // and LoadFromMemory do.
        if (header->biClrUsed != 0)
            return header->biClrUsed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(header->biClrUsed);
        bits = header->biBitCount;
    }
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

bool IsInfoHeader(const BitmapInfoHeader* header)
{
    // False for null as well as for a core header, so a caller that takes false to mean core must
    // rule out null first, as DibNumColors does.
    return header && header->biSize != sizeof(BitmapCoreHeader);
}

int64_t DibRowBytes(int64_t width, int bitCount)
{
    // Rounds the bits up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32
    // = 8 units, 32 bytes. The 64-bit arithmetic lets Read call this before the width has been
    // checked.
    return ((width * bitCount + 31) / 32) * 4;
}

CDIB::CDIB()
{
    // Inside the constructor this runs CDIB's own Create, even when a derived class overrides it.
    // The result is ignored: if memory is short the object simply starts without an image.
    Create(16, 16);
}

CDIB::~CDIB() = default;

// Takes ownership of both blocks and frees the old ones, so pointers obtained earlier from Header,
// ColourTable or Bits become invalid. bitsSize must be the real length of bits, since ToImage
// relies on it as its bound.
void CDIB::Install(std::unique_ptr<uint8_t[]> header, std::unique_ptr<uint8_t[]> bits, int64_t bitsSize)
{
    m_header = std::move(header);
    m_bits = std::move(bits);
    m_bitsSize = bitsSize;
}

const BitmapInfoHeader* CDIB::Header() const
{
    return reinterpret_cast<const BitmapInfoHeader*>(m_header.get());
}

const RgbQuad* CDIB::ColourTable() const
{
    return m_header ? reinterpret_cast<const RgbQuad*>(m_header.get() + sizeof(BitmapInfoHeader)) : nullptr;
}

int CDIB::Create(int width, int height)
{
    // Unlike the loading methods, the old image is dropped before anything is checked, so each
    // failure below leaves the object empty.
    m_header.reset();
    m_bits.reset();
    m_bitsSize = 0;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return 0;
    auto header = Allocate(DibHeaderBlockSize);
    if (!header) {
        Message("Kein Speicher für DIB-Header!");
        return 0;
    }
    // Gives the same row length as DibRowBytes at 8 bits, which ToImage uses to step through the
    // rows: a width of 17 makes 20 bytes in both.
    const int64_t size = static_cast<int64_t>((width + 3) & ~3) * height;
    auto bits = Allocate(size);
    if (!bits) {
        Message("Kein Speicher für DIB-Bits!");
        return 0;
    }
    // The cleared fields carry meaning: compression 0 is what ToImage accepts, and colours-used 0
    // makes DibNumColors derive 256 from the bit count.
    std::memset(header.get(), 0, DibHeaderBlockSize);
    auto* h = reinterpret_cast<BitmapInfoHeader*>(header.get());
    h->biSize = sizeof(BitmapInfoHeader);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = 8;
    auto* table = reinterpret_cast<RgbQuad*>(header.get() + sizeof(BitmapInfoHeader));
    for (int i = 0; i < 256; ++i)
        table[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    std::memset(bits.get(), 0, static_cast<size_t>(size));
    Install(std::move(header), std::move(bits), size);
    return 1;
}

int CDIB::Read(OsFile* file)
{
    if (!file)
        return 0;
    // All offsets in the file are counted from p, not from the start of the file, so a bitmap
    // embedded in a larger file can be read too.
    const int64_t p = FileTell(file);
    const int64_t fileSize = FileGetSize(file);
    // What the file really holds from p on: no size or offset it states may go beyond this.
    const int64_t available = (p >= 0 && fileSize >= p) ? fileSize - p : 0;

    BitmapFileHeader fh;
    if (FileRead(file, &fh, sizeof fh) != static_cast<int64_t>(sizeof fh)) {
        Message("Fehler beim Lesen des Dateivorspannes der Hintergrund-Bitmap-Datei!");
        return 0;
    }
    // The letters "BM" read as a little-endian 16-bit number.
    if (fh.bfType != 0x4D42) {
        Message("Keine Bitmap-Datei");
        return 0;
    }
    BitmapInfoHeader bi;
    if (FileRead(file, &bi, sizeof bi) != static_cast<int64_t>(sizeof bi)) {
        Message("Fehler beim Lesen des BITMAPINFOHEADER");
        return 0;
    }
    bool core = false;
    if (bi.biSize == sizeof(BitmapCoreHeader)) {
        BitmapCoreHeader bc;
        // The 40 bytes just read ran past the 12-byte core header, so go back and read it again in
        // its own layout.
        FileSeek(file, p + static_cast<int64_t>(sizeof fh), FileBegin);
        if (FileRead(file, &bc, sizeof bc) != static_cast<int64_t>(sizeof bc)) {
            Message("Fehler beim Lesen des BITMAPCOREHEADER");
            return 0;
        }
        // From here on a core file is handled as an information header. Its colours-used and
        // compression fields are 0, so the table size follows from the bit count and the pixels
        // count as uncompressed.
        bi = BitmapInfoHeader{};
        bi.biSize = sizeof(BitmapInfoHeader);
        bi.biWidth = bc.bcWidth;
        bi.biHeight = bc.bcHeight;
        bi.biPlanes = bc.bcPlanes;
        bi.biBitCount = bc.bcBitCount;
        core = true;
    } else if (bi.biSize != sizeof(BitmapInfoHeader)) {
        Message("Datei hat kein Windows oder PM DIB-Format");
        return 0;
    }

    const int n = DibNumColors(&bi);
    const int64_t entrySize = core ? 3 : 4;
    const int64_t tableStart = static_cast<int64_t>(sizeof fh) + (core ? static_cast<int64_t>(sizeof(BitmapCoreHeader)) : static_cast<int64_t>(sizeof bi));
    // For 8 bits per pixel this is 14 + 40 + 256 * 4 = 1078 with an information header, and 14 +
    // 12 + 256 * 3 = 794 with a core header.
    const int64_t tableEnd = tableStart + n * entrySize;
    // Every size the file states is checked before it is used: a colour table that does not
    // fit the header block, dimensions or a bit count that make no image, pixel data that start
    // inside the headers or reach past the end of the file, or fewer pixel bytes than the
    // rows need (top-down images count their rows by the height's magnitude).
    const int64_t width = bi.biWidth;
    // Widened before the sign is changed, because the smallest 32-bit value has no positive
    // counterpart in 32 bits.
    const int64_t height = bi.biHeight < 0 ? -static_cast<int64_t>(bi.biHeight) : bi.biHeight;
    const int64_t rowBytes = DibRowBytes(width, bi.biBitCount);
    const bool uncompressed = bi.biCompression == 0;
    int64_t bitsSize = static_cast<int64_t>(fh.bfSize) - static_cast<int64_t>(fh.bfOffBits);
    // Many writers leave bfSize 0; the pixel data then run to the end of the file.
    if (fh.bfSize == 0)
        bitsSize = available - static_cast<int64_t>(fh.bfOffBits);
    // The order counts: rowBytes * height is only multiplied once both sides and the bit count
    // have passed. Compressed data cannot be measured by rows, so it only has to be non-empty and
    // lie within the file; ToImage later returns a null image for it.
    const bool bad = n < 0 || n > 256 || width <= 0 || width > kMaxSide || height == 0 ||
                     height > kMaxSide || !ValidBitCount(bi.biBitCount) ||
                     static_cast<int64_t>(fh.bfOffBits) < tableEnd ||
                     static_cast<int64_t>(fh.bfSize) > available || bitsSize <= 0 ||
                     static_cast<int64_t>(fh.bfOffBits) + bitsSize > available ||
                     (uncompressed && bitsSize < rowBytes * height);
    if (bad) {
        Message("Die Größenangaben der Bitmap-Datei passen nicht zu ihrem Inhalt!");
        return 0;
    }

    auto header = Allocate(DibHeaderBlockSize);
    if (!header) {
        Message("Nicht genügend Speicher für den Bitmap-Vorspann!");
        return 0;
    }
    // Table entries the file does not supply stay black, and the copy into g_customColours below
    // reads all 256.
    std::memset(header.get(), 0, DibHeaderBlockSize);
    std::memcpy(header.get(), &bi, sizeof bi);
    auto* table = reinterpret_cast<RgbQuad*>(header.get() + sizeof bi);
    FileSeek(file, p + tableStart, FileBegin);
    if (core) {
        for (int i = 0; i < n; ++i) {
            uint8_t rgb[3];
            if (FileRead(file, rgb, 3) != 3) {
                Message("Fehler beim Lesen der RGBTRIPLE!");
                return 0;
            }
            // The file's triples are in blue, green, red order, the same as the first three fields
            // of RgbQuad.
            table[i] = RgbQuad{rgb[0], rgb[1], rgb[2], 0};
        }
    } else if (n > 0 && FileRead(file, table, n * 4) != n * 4) {
        Message("Fehler beim Lesen der Farbtabelle!");
        return 0;
    }
    auto bits = Allocate(bitsSize);
    if (!bits) {
        Message("Nicht genügend Speicher für die DIB-Bits");
        return 0;
    }
    FileSeek(file, p + static_cast<int64_t>(fh.bfOffBits), FileBegin);
    if (FileRead(file, bits.get(), bitsSize) != bitsSize) {
        Message("Fehler beim Lesen der Bildbit's");
        return 0;
    }
    Install(std::move(header), std::move(bits), bitsSize);
    // table still points into the header block: Install moved its ownership to m_header, not the
    // memory. The 1024 bytes copied are exactly what follows the 40-byte header in the block.
    std::memcpy(g_customColours, table, sizeof g_customColours);
    CustomPaletteColours = g_customColours;
    return 1;
}

// Copies everything it needs, so the caller may free data afterwards. A malformed blob gives 0
// silently, only lack of memory shows a message, and in both cases the current image stays.
// CustomPaletteColours is not touched.
int CDIB::LoadFromMemory(const uint8_t* data, int64_t size)
{
    if (!data || size < static_cast<int64_t>(sizeof(BitmapInfoHeader)))
        return 0;
    BitmapInfoHeader bi;
    std::memcpy(&bi, data, sizeof bi);
    const int n = DibNumColors(&bi);
    const int64_t height = bi.biHeight < 0 ? -static_cast<int64_t>(bi.biHeight) : bi.biHeight;
    if (bi.biSize != sizeof bi || n < 0 || n > 256 || bi.biWidth <= 0 || bi.biWidth > kMaxSide ||
        height == 0 || height > kMaxSide || !ValidBitCount(bi.biBitCount))
        return 0;
    const int64_t rows = DibRowBytes(bi.biWidth, bi.biBitCount) * height;
    // A 16 x 16 image at 4 bits has 8-byte rows, so rows is 128 and start is 40 + 16 * 4 = 104;
    // the blob must hold at least 232 bytes. With n at most 256, start never exceeds the header
    // block.
    const int64_t start = static_cast<int64_t>(sizeof bi) + n * 4;
    if (start + rows > size)
        return 0;
    auto header = Allocate(DibHeaderBlockSize);
    if (!header) {
        Message("Nicht genügend Speicher für den Bitmap-Vorspann!");
        return 0;
    }
    std::memset(header.get(), 0, DibHeaderBlockSize);
    std::memcpy(header.get(), data, static_cast<size_t>(start));
    auto bits = Allocate(rows);
    if (!bits) {
        Message("Nicht genügend Speicher für die DIB-Bits");
        return 0;
    }
    std::memcpy(bits.get(), data + start, static_cast<size_t>(rows));
    Install(std::move(header), std::move(bits), rows);
    return 1;
}

int CDIB::LoadFromResource(unsigned id)
{
    std::unique_ptr<uint8_t[]> data;
    int64_t size = 0;
    if (!GetDibResource(id, data, size))
        return 0;
    return LoadFromMemory(data.get(), size);
}

int CDIB::Width() const
{
    return Header() ? Header()->biWidth : 0;
}

int CDIB::Height() const
{
    // Keeps the sign of the header field, so a top-down image from a file gives a negative number
    // here, while Draw returns the positive row count.
    return Header() ? Header()->biHeight : 0;
}

QImage CDIB::ToImage() const
{
    const BitmapInfoHeader* h = Header();
    if (!h || !m_bits || h->biCompression != 0)
        return QImage();
    const int w = h->biWidth;
    const bool topDown = h->biHeight < 0;
    const int ht = topDown ? -h->biHeight : h->biHeight;
    const int bits = h->biBitCount;
    const int64_t row = DibRowBytes(w, bits);
    // Last guard before the raw reads below: the rows the header promises must really be in the
    // block.
    if (row * ht > m_bitsSize)
        return QImage();
    const RgbQuad* table = ColourTable();
    const int n = DibNumColors(h);
    QImage img(w, ht, QImage::Format_RGB32);
    auto colour = [&](int index) -> QRgb {
        // A table may be shorter than the bit depth allows. With 10 colours in a 4-bit image,
        // pixel value 12 becomes black.
        if (index >= n || index >= 256)
            return qRgb(0, 0, 0);
        return qRgb(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
    };
    for (int y = 0; y < ht; ++y) {
        // Stored rows run bottom-up unless the height is negative: in a bottom-up image of 4 rows,
        // y = 0 reads stored row 3.
        const uint8_t* src = m_bits.get() + row * (topDown ? y : ht - 1 - y);
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            switch (bits) {
            // The leftmost pixel is in the highest bit: x = 10 takes byte 1, shifted right by 5.
            case 1: dst[x] = colour((src[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: dst[x] = colour((x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)); break;
            case 8: dst[x] = colour(src[x]); break;
            case 16: {
                // Little-endian with 5 bits per channel, red highest. Scaling by 255 / 31 maps 31
                // to full 255 and 16 to 131.
                const int v = src[2 * x] | (src[2 * x + 1] << 8);
                dst[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            case 24: dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            case 32: dst[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]); break;
            default: dst[x] = 0; break;
            }
        }
    }
    return img;
}

int CDIB::Draw(CDC* dc, int x, int y)
{
    if (!dc)
        return 0;
    // The pixels are decoded anew on every call; nothing is cached between draws.
    const QImage img = ToImage();
    if (img.isNull())
        return 0;
    dc->DrawImage(x, y, img, SRCCOPY);
    return img.height();
}

// Every refusal comes before data and size are written, so on false the caller's values are
// unchanged.
bool ImageToDib(const QImage& source, int bitCount, std::unique_ptr<uint8_t[]>& data, int64_t& size)
{
    if (source.isNull() || (bitCount != 4 && bitCount != 8 && bitCount != 24))
        return false;
    QImage img;
    std::vector<QRgb> table;
    if (bitCount == 24) {
        img = source.convertToFormat(QImage::Format_RGB32);
    } else {
        const int colours = bitCount == 8 ? 256 : 16;
        // An indexed image whose table fits keeps its own indices and colours; anything else is
        // matched to a new table without dithering patterns.
        if (source.format() == QImage::Format_Indexed8 && source.colorCount() <= colours) {
            img = source;
        } else if (colours == 16) {
            // Sixteen colours: the platform's standard set, nearest colour per pixel.
            static const QList<QRgb> kSixteen = {
                qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0), qRgb(0, 0, 128),
                qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192), qRgb(128, 128, 128),
                qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255),
                qRgb(0, 255, 255), qRgb(255, 255, 255)};
            img = source.convertToFormat(QImage::Format_Indexed8, kSixteen, Qt::ThresholdDither);
        } else {
            img = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        }
        const QList<QRgb> ct = img.colorTable();
        table.assign(ct.begin(), ct.end());
        if (static_cast<int>(table.size()) > colours)
            return false;
        // Padded with black to the full 16 or 256 entries. The header leaves colours-used at 0, so
        // DibNumColors reports the full count and LoadFromMemory looks for the rows right behind
        // it.
        table.resize(static_cast<size_t>(colours), qRgb(0, 0, 0));
    }
    const int w = img.width();
    const int h = img.height();
    const int64_t row = DibRowBytes(w, bitCount);
    const int64_t start = static_cast<int64_t>(sizeof(BitmapInfoHeader)) + static_cast<int64_t>(table.size()) * 4;
    size = start + row * h;
    data.reset(new uint8_t[static_cast<size_t>(size)]);
    // Needed for more than the row padding: the 4-bit case below combines two pixels into a byte
    // with OR and relies on it starting at 0.
    std::memset(data.get(), 0, static_cast<size_t>(size));
    BitmapInfoHeader bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = static_cast<uint16_t>(bitCount);
    bi.biSizeImage = static_cast<uint32_t>(row * h);
    std::memcpy(data.get(), &bi, sizeof bi);
    auto* t = reinterpret_cast<RgbQuad*>(data.get() + sizeof bi);
    for (size_t i = 0; i < table.size(); ++i)
        t[i] = RgbQuad{static_cast<uint8_t>(qBlue(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                       static_cast<uint8_t>(qRed(table[i])), 0};
    for (int y = 0; y < h; ++y) {
        // Rows are written bottom-up to match the positive height in the header.
        uint8_t* dst = data.get() + start + row * (h - 1 - y);
        const uchar* src = img.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (bitCount == 24) {
                const QRgb c = reinterpret_cast<const QRgb*>(src)[x];
                dst[3 * x] = static_cast<uint8_t>(qBlue(c));
                dst[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
                dst[3 * x + 2] = static_cast<uint8_t>(qRed(c));
            } else if (bitCount == 8) {
                dst[x] = src[x];
            } else {
                // Even columns go to the high half of the byte, odd ones to the low half: index 9
                // at x = 4 adds 0x90 to byte 2, at x = 5 it adds 0x09.
                dst[x >> 1] |= static_cast<uint8_t>((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
            }
        }
    }
    return true;
}

bool GetDibResource(unsigned id, std::unique_ptr<uint8_t[]>& data, int64_t& size)
{
    // A bit count of 0 marks an unknown id and is tested before anything is drawn. Otherwise it
    // sets the depth of the blob, whatever format the drawing has.
    const int bits = ProgramBitmapBitCount(id);
    if (bits == 0)
        return false;
    const QImage img = DrawProgramBitmap(id);
    return ImageToDib(img, bits, data, size);
}
