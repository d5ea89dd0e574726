/*
 * Checks how skin bitmaps are loaded and drawn, using tiny BMP images built in memory. Bytes go
 * either through a file and a lookup by name in the skin list, or straight into the reader; the
 * tests then check the kind, size, pixels and any message box. Drawing tests copy a loaded bitmap
 * onto a canvas over a plain pixel vector and read single pixels back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mixer/SkinBitmap.h"
#include "mixer/testing/MixerFixture.h"
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"

namespace {

// Members are built in declaration order, so the bridge exists before the scope object that refers
// to it and outlives it on destruction.
class SkinBitmapTest : public ::testing::Test {
protected:
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    std::filesystem::path dir{MakeTestFolder("skins")};
    SkinList list;

    void SetUp() override { InitSkinList(&list, (dir.string() + "/").c_str()); }
    void TearDown() override
    {
        // The list owns the bitmaps that lookups return, so the tests never free them and must not
        // use them after this.
        FreeSkinList(&list);
        std::filesystem::remove_all(dir);
    }
};

// Colours are 0xRRGGBB with red = x and green = y, so a pixel tells where it came from: x 10, y 5
// gives 0x0A0540. Both wrap at 256.
std::vector<uint32_t> Gradient(int w, int h)
{
    std::vector<uint32_t> rgb(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb[size_t(y * w + x)] = uint32_t((x & 255) << 16 | (y & 255) << 8 | 0x40);
    return rgb;
}

// A failed load stays in the list as an empty bitmap, which is why the second lookup returns the
// same pointer without a second box and the count ends at 2.
TEST_F(SkinBitmapTest, SharedLookUpLoadsOnceAndAMissingFileWarnsOnce)
{
    WriteBytes(dir / "a.bmp", MakeBmp24(4, 3, Gradient(4, 3)));
    SBitmap* a1 = GetSkinBitmap(&list, "a.bmp");
    SBitmap* a2 = GetSkinBitmap(&list, "a.bmp");
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(a1->sb_Kind, SB_OPAQUE);
    EXPECT_EQ(a1->sb_Width, 4);
    EXPECT_EQ(a1->sb_Height, 3);

    SBitmap* m1 = GetSkinBitmap(&list, "missing.bmp");
    SBitmap* m2 = GetSkinBitmap(&list, "missing.bmp");
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(m1->sb_Kind, SB_EMPTY);
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_EQ(ui.BoxTexts()[0], "Can't open bitmapfile " + (dir / "missing.bmp").string());
    EXPECT_EQ(list.sl_Count, 2);
}

TEST_F(SkinBitmapTest, FileWithoutFileHeaderAndCoreHeaderFileLoadAlike)
{
    const auto rgb = Gradient(5, 2);
    std::vector<uint8_t> bare = MakeBmp24(5, 2, rgb, false);
    SBitmap a;
    ASSERT_EQ(ReadSBitmapBytes(&a, bare.data(), bare.size(), nullptr), SB_OPAQUE);
    // A core header: 12 bytes (16-bit width and height), an 8-bit image with 3-byte entries.
    std::vector<uint8_t> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0, 12, 0, 0, 0, 2, 0, 1, 0, 1,
                                 0, 8, 0};
    // Room for a full 256-entry table first, so that entry 1 can be written; it is cut to two
    // entries below.
    core.resize(26 + 256 * 3, 0);
    core[26 + 3] = 10, core[26 + 4] = 20, core[26 + 5] = 30;  // entry 1: blue 10, green 20, red 30
    // The file header's offset points right after two entries, so the pixels follow there.
    core[10] = uint8_t(26 + 6);
    // 26 + 6 = 32 bytes remain, so the row appended next starts exactly at the offset in the file
    // header.
    core.resize(26 + 6);
    // BMP rows are padded to four bytes, hence two zeros after the two indices.
    core.insert(core.end(), {1, 0, 0, 0});  // one row: index 1, index 0
    SBitmap b;
    ASSERT_EQ(ReadSBitmapBytes(&b, core.data(), core.size(), nullptr), SB_OPAQUE);
    EXPECT_EQ(b.sb_Width, 2);
    EXPECT_EQ(b.sb_Pixels[0], SkinRgb(30, 20, 10));
    EXPECT_EQ(b.sb_Pixels[1], SkinRgb(0, 0, 0));
    // After loading every bitmap has a 40-byte info header.
    EXPECT_EQ(b.sb_Dib[0], 40);
}

struct BadHeader {
    // Becomes part of the test's name, so it must be unique and hold only characters GoogleTest
    // accepts there.
    const char* name;
    uint32_t headerSize;
    uint16_t bits;
    uint32_t compression;
    // The word "path" is a marker: the expected text then starts with the file's own path, known
    // only at run time.
    const char* message;
};

class SkinBitmapFailures : public SkinBitmapTest, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(SkinBitmapFailures, ReportTheirMessageAndStayEmpty)
{
    const BadHeader& c = GetParam();
    std::vector<uint8_t> bytes = MakeBmp24(4, 4, Gradient(4, 4));
    // Only the low byte of each little-endian field is patched, so case values must stay below
    // 256. The info header starts at 14, with the bit count at 14 + 14 and the compression at 14 +
    // 16.
    bytes[14] = uint8_t(c.headerSize);
    bytes[28] = uint8_t(c.bits);
    bytes[30] = uint8_t(c.compression);
    WriteBytes(dir / "bad.bmp", bytes);
    SBitmap* bm = GetSkinBitmap(&list, "bad.bmp");
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->sb_Kind, SB_EMPTY);
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    const std::string expected = std::string(c.message) == "path"
                                     ? (dir / "bad.bmp").string() + " is not a Legitimate DIB File!"
                                     : std::string(c.message);
    // The box text holds at most 127 characters, so a long test folder path cuts the message.
    EXPECT_EQ(ui.BoxTexts()[0], expected.substr(0, 127));
}

INSTANTIATE_TEST_SUITE_P(Headers, SkinBitmapFailures,
                         ::testing::Values(BadHeader{"OddSize", 64, 24, 0, "path"},
                                           BadHeader{"SixteenBitNoTable", 40, 16, 0, "CreatePalette() Failed"},
                                           BadHeader{"ThirtyTwoBitNoTable", 40, 32, 0, "CreatePalette() Failed"},
                                           BadHeader{"Compressed", 40, 24, 1, "Could not load RLE!"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinBitmapTest, KeyedDrawingLeavesMagentaPixelsAlone)
{
    std::vector<uint32_t> rgb = {0xFF00FF, 0x123456, 0x654321, 0xFF00FF};
    WriteBytes(dir / "k.bmp", MakeBmp24(2, 2, rgb));
    SBitmap* bm = GetSkinBitmap(&list, "k.bmp");
    // Loading yields an opaque bitmap; keyed drawing has to be chosen afterwards.
    bm->sb_Kind = SB_KEYED;
    std::vector<uint32_t> px(16, SkinRgb(1, 2, 3));
    SkinCanvas c = MakeSkinCanvas(px.data(), 4, 4, 4);
    DrawSBitmap(bm, &c, 1, 1);
    EXPECT_EQ(px[1 * 4 + 1], SkinRgb(1, 2, 3));
    EXPECT_EQ(px[1 * 4 + 2], SkinRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(px[2 * 4 + 1], SkinRgb(0x65, 0x43, 0x21));
    EXPECT_EQ(px[2 * 4 + 2], SkinRgb(1, 2, 3));
    // A keyed bitmap that is not 24-bit draws nothing.
    bm->sb_BitCount = 8;
    std::fill(px.begin(), px.end(), SkinRgb(1, 2, 3));
    DrawSBitmap(bm, &c, 0, 0);
    EXPECT_EQ(std::count(px.begin(), px.end(), SkinRgb(1, 2, 3)), 16);
}

TEST_F(SkinBitmapTest, RectangleDrawingTakesItsPartFromTheTop)
{
    WriteBytes(dir / "r.bmp", MakeBmp24(100, 50, Gradient(100, 50)));
    SBitmap* bm = GetSkinBitmap(&list, "r.bmp");
    std::vector<uint32_t> px(60 * 60, 0);
    SkinCanvas c = MakeSkinCanvas(px.data(), 60, 60, 60);
    // Right and bottom are exclusive: 20 by 20 pixels land at (7, 9), the last one, source (29,
    // 24), at (26, 28). Counting rows from the bottom would give green 44 instead of 5 in the
    // first pixel.
    DrawSBitmapRect(bm, &c, 7, 9, SRect{10, 5, 30, 25});
    EXPECT_EQ(px[9 * 60 + 7], SkinRgb(10, 5, 0x40));
    EXPECT_EQ(px[(9 + 19) * 60 + 7 + 19], SkinRgb(29, 24, 0x40));
    EXPECT_EQ(px[(9 + 20) * 60 + 7], 0u);
    EXPECT_EQ(px[9 * 60 + 7 + 20], 0u);
    EXPECT_EQ(px[8 * 60 + 7], 0u);
}

TEST_F(SkinBitmapTest, ShortPixelDataLoadsWithTheRestZero)
{
    std::vector<uint8_t> bytes = MakeBmp24(4, 4, std::vector<uint32_t>(16, 0xFFFFFF));
    // A row takes 4 * 3 = 12 bytes, so 16 bytes remove the whole top row and the last 4 bytes of
    // the one below.
    bytes.resize(bytes.size() - 16);
    SBitmap bm;
    ASSERT_EQ(ReadSBitmapBytes(&bm, bytes.data(), bytes.size(), nullptr), SB_OPAQUE);
    // Bottom rows come first in the file, so the cut rows are the top ones.
    EXPECT_EQ(bm.sb_Pixels[0], SkinRgb(0, 0, 0));
    EXPECT_EQ(bm.sb_Pixels[15], SkinRgb(255, 255, 255));
}

} // namespace
