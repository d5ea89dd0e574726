// CDIB: blank images, program bitmaps, and BMP files, well-formed and malformed. A malformed file
// is refused with a message and never read beyond what it holds; the old image stays.
#include "platform/Files.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/ui/draw/Dib.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Builds small BMP files in memory from a description of their headers, colour table and pixel
// rows, and feeds them to CDIB through a real file. The description starts as a well-formed 4 by 2
// image with 8 bits, and a test changes single fields to get another format or one precise
// contradiction. MakeBmp turns it into bytes, and the fixture's ReadBytes writes them to disk and
// returns what CDIB::Read answers. The fixture also installs a test UI bridge, so the tests can
// check which message a refusal shows, or that there was none.
struct BmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t bits = 8;
    // Reaches the 40-byte style of header only. It does not change how many entries are written,
    // so a test that wants both to agree sets tableEntries as well.
    uint32_t clrUsed = 0;
    int tableEntries = 256;      // entries actually written
    int64_t offBitsDelta = 0;    // added to the true offset
    int64_t sizeDelta = 0;       // added to the true file size in bfSize
    // Wins over sizeDelta.
    bool zeroSize = false;       // bfSize written as 0
    // Sets the byte count directly when the rows computed from width, height and bits would be
    // meaningless or far too large to write.
    int64_t pixelBytes = -1;     // -1: exactly the rows
    const char* magic = "BM";
};

// The file is laid out as file header, info or core header, colour table, pixels. For the default
// spec that is 14 + 40 + 256 * 4 = 1078 bytes before the pixels and 1086 in all.
std::vector<uint8_t> MakeBmp(const BmpSpec& s)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    const bool core = s.headerSize == 12;
    const int entry = core ? 3 : 4;
    // Widened before the sign is turned, because -INT32_MIN does not fit in 32 bits and one case
    // uses that height.
    const int64_t absHeight = s.height < 0 ? -static_cast<int64_t>(s.height) : s.height;
    const int64_t rows = s.pixelBytes >= 0 ? s.pixelBytes : DibRowBytes(s.width, s.bits) * absHeight;
    const uint32_t off = static_cast<uint32_t>(14 + (core ? 12 : s.headerSize) + s.tableEntries * entry + s.offBitsDelta);
    // Leaves offBitsDelta out: moving the stated pixel offset changes neither the bytes written
    // nor the size stated in bfSize.
    const uint32_t fileSize = static_cast<uint32_t>(14 + (core ? 12 : s.headerSize) + s.tableEntries * entry + rows);
    BitmapFileHeader fh{};
    std::memcpy(&fh.bfType, s.magic, 2);
    fh.bfSize = s.zeroSize ? 0 : static_cast<uint32_t>(fileSize + s.sizeDelta);
    fh.bfOffBits = off;
    put(&fh, sizeof fh);
    if (core) {
        BitmapCoreHeader bc{12, static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height), 1, s.bits};
        put(&bc, sizeof bc);
    } else {
        // A header longer than BitmapInfoHeader, such as the 108 and 124 byte ones, keeps zeros
        // after the fields copied in. The min below stops the copy at the shorter of the two.
        std::vector<uint8_t> h(s.headerSize, 0);
        BitmapInfoHeader bi{};
        bi.biSize = s.headerSize;
        bi.biWidth = s.width;
        bi.biHeight = s.height;
        bi.biPlanes = 1;
        bi.biBitCount = s.bits;
        bi.biClrUsed = s.clrUsed;
        std::memcpy(h.data(), &bi, std::min<size_t>(sizeof bi, h.size()));
        put(h.data(), h.size());
    }
    for (int i = 0; i < s.tableEntries; ++i) {
        // Stored as blue, green, red, reserved. Entry 10 is 10, 245, 5, 0; a core table takes
        // three bytes of it and drops the reserved one.
        const uint8_t c[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 0};
        put(c, static_cast<size_t>(entry));
    }
    for (int64_t i = 0; i < rows; ++i)
        out.push_back(static_cast<uint8_t>(i * 7));
    return out;
}

class DibTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Returns what Read returned: 1 for an image taken, 0 for a refusal. The prefix puts foreign
    // bytes before the bitmap and starts reading behind them, so a reader that counted bfOffBits
    // from the start of the file instead of the bitmap would miss the pixels.
    int ReadBytes(CDIB& dib, const std::vector<uint8_t>& bytes, int64_t prefix = 0)
    {
        const std::string path = (dir.path() + "/t.bmp").toStdString();
        OsFile* f = FileCreate(path.c_str());
        EXPECT_NE(f, nullptr);
        std::vector<uint8_t> junk(static_cast<size_t>(prefix), 0xEE);
        if (prefix)
            FileWrite(f, junk.data(), prefix);
        FileWrite(f, bytes.data(), static_cast<int64_t>(bytes.size()));
        FileClose(f);
        f = FileOpen(path.c_str(), FileAccessRead);
        FileSeek(f, prefix, FileBegin);
        const int r = dib.Read(f);
        FileClose(f);
        return r;
    }
    QTemporaryDir dir;
    TestUiBridge ui;
    // Must stay declared after ui: members are destroyed in reverse order, so the scope ends while
    // the bridge it refers to still exists.
    ScopedUiBridge use{ui};
};

TEST_F(DibTest, NewAndCreatedImages)
{
    CDIB dib;
    EXPECT_EQ(dib.Width(), 16);
    EXPECT_EQ(dib.Height(), 16);
    EXPECT_EQ(dib.Header()->biBitCount, 8);
    EXPECT_EQ(dib.ColourTable()[200].rgbRed, 200);
    EXPECT_EQ(dib.ColourTable()[200].rgbBlue, 200);
    EXPECT_EQ(dib.ToImage().pixel(3, 3), qRgb(0, 0, 0));
    ASSERT_EQ(dib.Create(17, 3), 1);
    // 17 pixels of 8 bits are padded to a multiple of four bytes, 20, and three rows make 60.
    EXPECT_EQ(dib.BitsSize(), 60) << "rows of 20 bytes";
}

TEST_F(DibTest, ProgramBitmapsLoadAndMissingIdsAreSilent)
{
    CDIB dib;
    // An unknown id is answered by the return value alone, without a message box, and the image
    // stays the initial 16 by 16.
    EXPECT_EQ(dib.LoadFromResource(4711), 0);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(dib.Width(), 16) << "old image kept";
    struct Case { unsigned id; int w, h, bits; };
    // One CDIB takes the bitmaps in turn, so each load also has to replace a picture of another
    // size or depth.
    for (const Case& c : {Case{242, 32, 32, 8}, Case{334, 17, 16, 4}, Case{335, 17, 18, 24}, Case{343, 98, 18, 24}, Case{346, 30, 18, 24}}) {
        ASSERT_EQ(dib.LoadFromResource(c.id), 1) << c.id;
        EXPECT_EQ(dib.Width(), c.w);
        EXPECT_EQ(dib.Height(), c.h);
        EXPECT_EQ(dib.Header()->biBitCount, c.bits);
        EXPECT_FALSE(dib.ToImage().isNull());
    }
}

TEST_F(DibTest, WellFormedFilesRead)
{
    struct Case {
        const char* name;
        BmpSpec spec;
        int colours;
    };
    BmpSpec core8;
    core8.headerSize = 12;
    BmpSpec core24 = core8;
    core24.bits = 24;
    core24.tableEntries = 0;
    // With 8 pixels the rows take 2 * 24 bytes and the file has 14 + 12 + 48 = 74, enough for the
    // 14 + 40 = 54 read first. The default width of 4 would give only 50.
    core24.width = 8; // the reader takes 40 header bytes before it looks at the size field

    BmpSpec used100;
    used100.clrUsed = 100;
    used100.tableEntries = 100;
    BmpSpec topDown;
    topDown.height = -2;
    BmpSpec noSize;
    noSize.zeroSize = true;
    BmpSpec mono;
    mono.bits = 1;
    mono.tableEntries = 2;
    // Nine pixels need a second byte, and the row is then padded to four.
    mono.width = 9;
    const Case cases[] = {
        {"8 bit", BmpSpec{}, 256}, {"core 8 bit", core8, 256}, {"core 24 bit", core24, 0},
        {"100 colours used", used100, 100}, {"top-down", topDown, 256}, {"bfSize 0", noSize, 256},
        {"1 bit", mono, 2},
    };
    for (const Case& c : cases) {
        CDIB dib;
        ASSERT_EQ(ReadBytes(dib, MakeBmp(c.spec), 5), 1) << c.name << ": " << ui.LastText();
        EXPECT_EQ(DibNumColors(dib.Header()), c.colours) << c.name;
        EXPECT_EQ(dib.Width(), c.spec.width) << c.name;
        EXPECT_FALSE(dib.ToImage().isNull()) << c.name;
        // Entry 1 is written with green 255 - 1 = 254, so this shows that the palette in use
        // follows the file just read. The 24-bit case has no table and is compared with itself.
        EXPECT_EQ(CustomPaletteColours[1].rgbGreen, c.colours > 1 ? 254 : CustomPaletteColours[1].rgbGreen) << c.name;
    }
    // The core header's three-byte entries become four-byte ones.
    CDIB dib;
    ASSERT_EQ(ReadBytes(dib, MakeBmp(core8)), 1);
    EXPECT_EQ(dib.ColourTable()[10].rgbBlue, 10);
    EXPECT_EQ(dib.ColourTable()[10].rgbGreen, 245);
    EXPECT_EQ(dib.ColourTable()[10].rgbRed, 5);
    EXPECT_EQ(dib.ColourTable()[10].rgbReserved, 0);
    EXPECT_TRUE(ui.Events().empty());
}

TEST_F(DibTest, MalformedFilesAreRefusedWithAMessageAndKeepTheOldImage)
{
    const char* kBounds = "Die Größenangaben der Bitmap-Datei passen nicht zu ihrem Inhalt!";
    struct Case {
        const char* name;
        BmpSpec spec;
        const char* message;
        size_t cutTo = 0; // 0: whole file
    };
    // Starts from the well-formed default and applies one change, so a case differs from a good
    // file just where its name says.
    auto with = [](auto fn) { BmpSpec s; fn(s); return s; };
    // Cut files keep the bfSize of the whole file. The cut at 10 ends inside the 14-byte file
    // header, the one at 30 leaves 16 of 40 info header bytes, and the one at 154 leaves 25 of 256
    // table entries. The core case keeps 20 bytes after the file header, more than its own 12 but
    // fewer than the 40 read first.
    const Case cases[] = {
        {"no BM", with([](BmpSpec& s) { s.magic = "MB"; }), "Keine Bitmap-Datei"},
        {"short file header", BmpSpec{}, "Fehler beim Lesen des Dateivorspannes der Hintergrund-Bitmap-Datei!", 10},
        {"short info header", BmpSpec{}, "Fehler beim Lesen des BITMAPINFOHEADER", 30},
        {"V4 header", with([](BmpSpec& s) { s.headerSize = 108; }), "Datei hat kein Windows oder PM DIB-Format"},
        {"V5 header", with([](BmpSpec& s) { s.headerSize = 124; }), "Datei hat kein Windows oder PM DIB-Format"},
        {"1000 colours", with([](BmpSpec& s) { s.clrUsed = 1000; }), kBounds},
        {"colours used all ones", with([](BmpSpec& s) { s.clrUsed = 0xFFFFFFFFu; }), kBounds},
        {"pixels start in the table", with([](BmpSpec& s) { s.offBitsDelta = -100; }), kBounds},
        {"pixels start past the end", with([](BmpSpec& s) { s.offBitsDelta = 100000; }), kBounds},
        {"size larger than file", with([](BmpSpec& s) { s.sizeDelta = 5000; }), kBounds},
        {"size smaller than offset", with([](BmpSpec& s) { s.sizeDelta = -2000; }), kBounds},
        {"rows missing", with([](BmpSpec& s) { s.pixelBytes = 4; }), kBounds},
        {"huge height", with([](BmpSpec& s) { s.height = 1000000; s.pixelBytes = 8; }), kBounds},
        {"most negative height", with([](BmpSpec& s) { s.height = INT32_MIN; s.pixelBytes = 8; }), kBounds},
        {"tall top-down", with([](BmpSpec& s) { s.height = -3000; s.pixelBytes = 8; }), kBounds},
        {"zero width", with([](BmpSpec& s) { s.width = 0; s.pixelBytes = 8; }), kBounds},
        {"negative width", with([](BmpSpec& s) { s.width = -4; s.pixelBytes = 8; }), kBounds},
        {"zero height", with([](BmpSpec& s) { s.height = 0; s.pixelBytes = 8; }), kBounds},
        {"7 bits", with([](BmpSpec& s) { s.bits = 7; s.tableEntries = 0; s.pixelBytes = 64; }), kBounds},
        {"table cut off", BmpSpec{}, kBounds, 14 + 40 + 100},
        {"core header cut", with([](BmpSpec& s) { s.headerSize = 12; }), "Fehler beim Lesen des BITMAPINFOHEADER", 14 + 20},
    };
    for (const Case& c : cases) {
        CDIB dib;
        // A size that neither a new CDIB (16 by 16) nor the default file (4 by 2) has, so a
        // replaced or reset image would show.
        ASSERT_EQ(dib.Create(3, 3), 1);
        const RgbQuad* palette = CustomPaletteColours;
        std::vector<uint8_t> bytes = MakeBmp(c.spec);
        if (c.cutTo)
            bytes.resize(c.cutTo);
        // Boxes add up over the cases, so each one is checked for exactly one more than before.
        const size_t before = ui.BoxTexts().size();
        EXPECT_EQ(ReadBytes(dib, bytes), 0) << c.name;
        ASSERT_EQ(ui.BoxTexts().size(), before + 1) << c.name;
        EXPECT_EQ(ui.BoxTexts().back(), c.message) << c.name;
        EXPECT_EQ(dib.Width(), 3) << c.name << ": old image kept";
        // Three pixels padded to four bytes, times three rows.
        EXPECT_EQ(dib.BitsSize(), 12) << c.name;
        // Compares the pointer: a refused file must not switch the palette in use either.
        EXPECT_EQ(CustomPaletteColours, palette) << c.name;
    }
}

} // namespace
