// Sample layouts and conversions: the shared scalings, the buffer conversions, and
// every layout mode read into memory and written back, in RAM and on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "store/Conv.h"
#include "store/FilePrim.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/testing/ConvTestSupport.h"
#include "store/SampleOps.h"

namespace {

// The scalings ------------------------------------------------------------------------

TEST(ConvScaling, IntegersSurviveAnyNumberOfTripsThroughFloat)
{
    // All 65536 values of 16 bits, each carried through three trips, so that a drift of one step
    // per trip would show.
    for (int32_t v = -32768; v <= 32767; ++v) {
        int32_t w = v;
        for (int trip = 0; trip < 3; ++trip)
            w = FloatToIntSample(IntSampleToFloat(w, 16), 16);
        ASSERT_EQ(w, v);
    }
    // A stride of 97 takes about 173,000 samples of the 24-bit range instead of all 16.7 million.
    // Both pairs of functions have to bring each value back.
    for (int32_t v = -8388608; v <= 8388607; v += 97) {
        ASSERT_EQ(FloatToInt24(Int24ToFloat(v)), v);
        ASSERT_EQ(FloatToIntSample(IntSampleToFloat(v, 24), 24), v);
    }
    // The stride above ends at 8388512 and also steps over 0, so the top of the range and the
    // values around zero are checked here. The two ways to float must give the identical float,
    // not merely a close one.
    for (int32_t v : {-8388608, -8388607, -1, 0, 1, 8388606, 8388607}) {
        EXPECT_EQ(FloatToInt24(Int24ToFloat(v)), v);
        EXPECT_EQ(Int24ToFloat(v), IntSampleToFloat(v, 24));
    }
}

TEST(ConvScaling, FloatsRoundToTheNearestStepAndClip)
{
    // One 24-bit step, 2^-23. Full scale is not symmetric: -1.0 is exactly -8388608, while 1.0
    // would be 8388608, one more than fits, and clips to 8388607. Values such as 10.4 and 10.6
    // steps show rounding to the nearest step on both sides of zero, where truncation would give
    // 10 for both. NaN becomes 0.
    const float step = 1.0f / 8388608.0f;
    struct Case {
        float x;
        int32_t v;
    } cases[] = {
        {1.0f, 8388607},     {-1.0f, -8388608},     {-1.5f, -8388608},  {1.5f, 8388607},
        {0.5f, 4194304},     {-0.5f, -4194304},     {0.0f, 0},          {10.4f * step, 10},
        {10.6f * step, 11},  {-10.6f * step, -11},  {-10.4f * step, -10},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 8388607},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToInt24(c.x), c.v) << c.x;
    // 0.25 * 32768 is 8192. At 8 bits, 1.0 gives 128 and clips to 127, while -1.0 fits as -128.
    EXPECT_EQ(FloatToIntSample(0.25f, 16), 8192);
    EXPECT_EQ(FloatToIntSample(-1.0f, 8), -128);
    EXPECT_EQ(FloatToIntSample(1.0f, 8), 127);

    // The single-precision form of the rule (the pointers' 8- and 16-bit stores) and
    // the double one agree with nearbyint everywhere, halves included.
    for (float v = -33000.0f; v <= 33000.0f; v += 0.125f) {
        // nearbyint in its default mode takes halves to the even neighbour: 0.5 gives 0 and 1.5
        // gives 2. The loop's step of 0.125 is exact in a float, so v hits the halves without
        // drift, and the run to 33000 on both sides covers clipping too.
        const int32_t want = int32_t(std::clamp(std::nearbyint(double(v)), -32768.0, 32767.0));
        ASSERT_EQ(RoundToIntSample(v, -32768, 32767), want) << v;
        ASSERT_EQ(RoundToIntSample(double(v), -32768, 32767), want) << v;
    }
    // Ties at the edges of 8 bits: 126.5 goes to 126, 127.5 goes to 128 and clips to 127, -128.5
    // goes to -128. 0.49999997f is the largest float below one half; a rule that adds 0.5 in
    // single precision and cuts off would get 1 from it, not 0.
    for (float v : {126.5f, 127.5f, -128.5f, -127.5f, 0.5f, -0.5f, 1.5f, 0.49999997f})
        EXPECT_EQ(RoundToIntSample(v, -128, 127), int32_t(std::clamp(std::nearbyint(double(v)), -128.0, 127.0))) << v;
}

// Buffer conversions ---------------------------------------------------------------------

TEST(ConvBuffers, PackedTwentyFourBitForms)
{
    const uint8_t top[3] = {0xFF, 0xFF, 0x7F};
    const uint8_t bottom[3] = {0x00, 0x00, 0x80};
    float f = 0;
    // The count is in packed bytes, so 3 means one sample. The lowest byte comes first: FF FF 7F
    // is 0x7FFFFF, or 8388607.
    Packed24ToFloat(&f, top, 3);
    EXPECT_EQ(f, 8388607.0f / 8388608.0f);
    Packed24ToFloat(&f, bottom, 3);
    EXPECT_EQ(f, -1.0f);

    // Packing: the edge values, three bytes each, in place.
    float values[5] = {1.0f, -1.0f, -1.5f, 0.5f, -0.5f};
    const int32_t expected[5] = {8388607, -8388608, -8388608, 4194304, -4194304};
    uint8_t* bytes = reinterpret_cast<uint8_t*>(values);
    // Here the count is in float bytes: 20 bytes in, 15 out. Source and target may be the same
    // buffer because value i is written at 3 * i, never beyond its source at 4 * i, as long as the
    // values are taken in rising order.
    FloatToPacked24(values, bytes, sizeof values);
    for (int i = 0; i < 5; ++i) {
        // The three bytes go into the upper 24 bits, and the signed shift back by 8 brings the
        // sign down: 00 00 80 becomes 0x80000000 and then -8388608.
        const int32_t v = int32_t(uint32_t(bytes[3 * i]) << 8 | uint32_t(bytes[3 * i + 1]) << 16 |
                                  uint32_t(bytes[3 * i + 2]) << 24) >> 8;
        EXPECT_EQ(v, expected[i]) << i;
    }

    // In-place unpacking gives what the two-buffer form gives.
    const int32_t n = 1000;
    std::vector<uint8_t> packed(size_t(n) * 3);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = uint8_t(i * 37 + 11);
    std::vector<float> twoBuffers(n);
    Packed24ToFloat(twoBuffers.data(), packed.data(), int32_t(packed.size()));
    std::vector<uint8_t> inPlace(size_t(n) * 4);
    // The packed bytes sit at the end of the buffer, 3n bytes from offset n of 4n. Float i then
    // ends at 4i + 4, which is no further than n + 3i + 3, where the next packed value starts, so
    // unpacking upwards does not overwrite input it still needs.
    std::memcpy(inPlace.data() + n, packed.data(), packed.size());
    Unpack24ToFloat(inPlace.data(), int32_t(inPlace.size()));
    // Compared as bytes, so the two forms must agree in each bit of the floats.
    EXPECT_EQ(std::memcmp(inPlace.data(), twoBuffers.data(), inPlace.size()), 0);
    // And packing them again gives the bytes back.
    FloatToPacked24(twoBuffers.data(), inPlace.data(), int32_t(inPlace.size()));
    // A float holds any 24-bit integer exactly, so unpacking and packing lose nothing. Only the
    // first 3n bytes are the result; the rest of the buffer is left out of the comparison.
    EXPECT_EQ(std::memcmp(inPlace.data(), packed.data(), packed.size()), 0);
}

TEST(ConvBuffers, SignsBytesAndInterleaving)
{
    uint8_t bytes[4] = {0x00, 0x80, 0xFF, 0x7F};
    // Signed and offset bytes differ only in the top bit, so one flip serves both directions: 0x00
    // becomes 0x80 and 0xFF becomes 0x7F.
    FlipSign8(bytes, 4);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x7F);
    EXPECT_EQ(bytes[3], 0xFF);
    uint8_t words[4] = {1, 2, 3, 4};
    SwapBytes16(words, 4);
    EXPECT_EQ(std::vector<uint8_t>(words, words + 4), (std::vector<uint8_t>{2, 1, 4, 3}));

    const uint8_t l[2] = {1, 0x81};
    const uint8_t r[2] = {2, 0x82};
    uint8_t out[4];
    // For the byte forms the count is samples per channel: 2 gives four bytes of output.
    InterleaveBytes(l, r, out, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 0x81, 0x82}));
    InterleaveBytesFlipSign(l, r, out, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x81, 0x82, 1, 2}));

    const uint16_t lw[2] = {0x0102, 0x0304};
    const uint16_t rw[2] = {0x0506, 0x0708};
    uint16_t ow[4];
    // For this form and the 32-bit one the count is output samples of both channels, 4 for two
    // frames. The bytes of each word are swapped on the way: 0x0102 comes out as 0x0201.
    InterleaveStereo16Swapped(ow, lw, rw, 4);
    EXPECT_EQ(std::vector<uint16_t>(ow, ow + 4), (std::vector<uint16_t>{0x0201, 0x0605, 0x0403, 0x0807}));
    const uint32_t ld[2] = {1, 3};
    const uint32_t rd[2] = {2, 4};
    uint32_t od[4];
    InterleaveStereo32(od, ld, rd, 4);
    EXPECT_EQ(std::vector<uint32_t>(od, od + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    float f[2] = {0.25f, -0.5f};
    // The factor is 16: 0.25 becomes 4 and -0.5 becomes -8.
    ScaleFloats16(f, 2);
    EXPECT_EQ(f[0], 4.0f);
    EXPECT_EQ(f[1], -8.0f);
}

TEST(ConvBuffers, PeaksAndWidening)
{
    const int16_t a[] = {-32768};
    const int16_t b[] = {5, -3};
    const int16_t c[] = {-7, 2};
    // The peak is a magnitude, and that of -32768 does not fit 16 bits, so it is held at 32767.
    EXPECT_EQ(GetPeak16(a, 1), 32767);
    EXPECT_EQ(GetPeak16(b, 2), 5);
    EXPECT_EQ(GetPeak16(c, 2), 7);

    const int16_t stereo[] = {5, -9, -3, 4, 2, -32768};
    int16_t maxL, minL, maxR, minR;
    // The count is samples, not frames. Left is 5, -3, 2 and right is -9, 4, -32768; unlike
    // GetPeak16 this keeps the signs, so the lowest value comes through whole.
    GetStereoPeaks(stereo, 6, &maxL, &minL, &maxR, &minR);
    EXPECT_EQ(maxL, 5);
    EXPECT_EQ(minL, -3);
    EXPECT_EQ(maxR, 4);
    EXPECT_EQ(minR, -32768);

    SampleInfo eight{};
    eight.si_Bits = 8;
    const uint8_t ub[] = {128, 255, 0};
    int16_t out[3];
    // Unsigned bytes have their zero at 128: (255 - 128) * 256 is 32512, and 0 gives -32768. The
    // low byte stays empty, so full scale in 8 bits does not reach 32767.
    UnsignedByteSamplesToShort(&eight, ub, out, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 32512);
    EXPECT_EQ(out[2], -32768);
    const int8_t sb[] = {-128, 127, -1};
    ByteSamplesToShort(&eight, sb, out, 3);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 32512);
    EXPECT_EQ(out[2], -256);

    SampleInfo twelve{};
    twelve.si_Bits = 12;
    const int16_t s12[] = {2047, -2048};
    // The record's si_Bits sets the factor: 12-bit values are multiplied by 16, so 2047 becomes
    // 32752. A 16-bit record, tested next, passes its values through as they are.
    ShortSamplesToShort(&twelve, s12, out, 2);
    EXPECT_EQ(out[0], 32752);
    EXPECT_EQ(out[1], -32768);
    SampleInfo sixteen{};
    sixteen.si_Bits = 16;
    ShortSamplesToShort(&sixteen, a, out, 1);
    EXPECT_EQ(out[0], -32768);
}

// Whole records ------------------------------------------------------------------------

enum class Enc { S8, U8, LE16, BE16, F32, P24, P20 };

// Ties a layout mode to the byte encoding that Encode has to produce for it, so that the expected
// file bytes do not come from the code under test.
struct Layout {
    int32_t mode;
    Enc enc;
    int32_t channels;
};

// SLM_STEREO16BE and SLM_STEREO16BE_AIFF stand for the same bytes here; the tests treat them
// differently only for writing.
constexpr Layout kLayouts[] = {
    {SLM_MONO8, Enc::S8, 1},         {SLM_STEREO8, Enc::S8, 2},      {SLM_MONO8U, Enc::U8, 1},
    {SLM_STEREO8U, Enc::U8, 2},      {SLM_MONO16, Enc::LE16, 1},     {SLM_STEREO16, Enc::LE16, 2},
    {SLM_MONO16BE, Enc::BE16, 1},    {SLM_STEREO16BE, Enc::BE16, 2}, {SLM_STEREO16BE_AIFF, Enc::BE16, 2},
    {SLM_MONOFLOAT, Enc::F32, 1},    {SLM_STEREOFLOAT, Enc::F32, 2}, {SLM_MONO24, Enc::P24, 1},
    {SLM_STEREO24, Enc::P24, 2},     {SLM_MONO20, Enc::P20, 1},      {SLM_STEREO20, Enc::P20, 2},
};

int32_t BitsOf(Enc e)
{
    // Packed 24-bit and float layouts share the default. Test floats are made from 24-bit
    // integers, which a float holds exactly, so they can be compared without a tolerance.
    switch (e) {
    case Enc::S8: case Enc::U8: return 8;
    case Enc::LE16: case Enc::BE16: return 16;
    case Enc::P20: return 20;
    default: return 24;
    }
}

// Integer values of the layout's range, the extremes first.
std::vector<int32_t> TestValues(Enc e, size_t n)
{
    const int32_t bits = BitsOf(e);
    const int32_t lo = -(1 << (bits - 1));
    const int32_t hi = (1 << (bits - 1)) - 1;
    // For 20 bits these are -524288, 524287, 0, -1, 1 and -524287: both ends, and the values
    // around zero where a lost sign would show.
    std::vector<int32_t> v = {lo, hi, 0, -1, 1, lo + 1};
    uint32_t state = 12345;
    while (v.size() < n) {
        state = state * 1664525u + 1013904223u;
        // The fixed start value gives the same sequence in each run. The remainder covers the
        // whole range: for 8 bits it is 0 to 255, and adding lo gives -128 to 127.
        v.push_back(lo + int32_t(state % uint32_t(int64_t(hi) - lo + 1)));
    }
    // Cuts the list when fewer than the six fixed values are asked for.
    v.resize(n);
    return v;
}

// The file bytes of the values and the memory values they stand for.
void Encode(Enc e, const std::vector<int32_t>& values, std::vector<uint8_t>& bytes, std::vector<float>& memory)
{
    for (int32_t v : values) {
        // Records of 8 and 16 bits hold the integer itself as a float, such as -32768.0; the wider
        // encodings hold a value scaled to -1 to 1. The memory side has to follow that split, or
        // Values would not match.
        switch (e) {
        case Enc::S8:
            bytes.push_back(uint8_t(v));
            memory.push_back(float(v));
            break;
        case Enc::U8:
            // Stored with an offset of 128: -128 is byte 0 and 127 is byte 255.
            bytes.push_back(uint8_t(v + 128));
            memory.push_back(float(v));
            break;
        case Enc::LE16:
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
            memory.push_back(float(v));
            break;
        case Enc::BE16:
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
            memory.push_back(float(v));
            break;
        case Enc::F32: {
            const float f = Int24ToFloat(v);
            uint8_t b[4];
            std::memcpy(b, &f, 4);
            bytes.insert(bytes.end(), b, b + 4);
            memory.push_back(f);
            break;
        }
        case Enc::P24:
        case Enc::P20:
            // Low byte first. A 20-bit value takes the low 20 bits with its sign carried into the
            // top byte: -524288 is 00 00 F8. It is scaled by the 20-bit full scale, so it stands
            // for -1.0, whereas the same bytes read as 24 bits would be a sixteenth of that.
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v >> 16));
            memory.push_back(e == Enc::P24 ? Int24ToFloat(v) : IntSampleToFloat(v, 20));
            break;
        }
    }
}

class ConvRecordTest : public StoreTempTest {};

// Every layout into the memory form of its width and back to the same bytes, in a RAM
// record and in a channel file, over several blocks with a short last one.
TEST_F(ConvRecordTest, EveryLayoutReadsIntoMemoryAndWritesBackUnchanged)
{
    const int32_t frames = 20000;
    for (uint32_t storage : {MEM_RAM, MEM_HD}) {
        for (const Layout& layout : kLayouts) {
            SCOPED_TRACE("mode " + std::to_string(layout.mode) + (storage == MEM_RAM ? " RAM" : " HD"));
            std::vector<uint8_t> bytes;
            std::vector<float> memory;
            Encode(layout.enc, TestValues(layout.enc, size_t(frames) * layout.channels), bytes, memory);
            const std::string in = PathOf("in.raw");
            WriteAll(in, bytes);

            // There is no 20-bit record in these tests: 20-bit data goes into a 24-bit project,
            // and only the layout mode tells the two file forms apart.
            const int32_t bits = BitsOf(layout.enc) == 20 ? 24 : BitsOf(layout.enc);
            ProjektInfo* p = MakeWave("Conv.HDP", storage | (layout.channels == 2 ? uint32_t(MEM_STEREO) : 0u), 1,
                                      frames, bits);
            ASSERT_NE(p, nullptr);
            MMFile* file = MMOpen(in.c_str(), MM_READ);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(ReadSampleData(p, file, layout.mode, in.c_str()), 1);
            MMClose(file);
            // For stereo layouts this is one interleaved record, so the values are compared in
            // file order, left and right in turn.
            EXPECT_EQ(Values(GetProjektSample(p, 0)), memory);

            // AIFF stereo has no writer of its own: it is written as 16-bit big-endian stereo.
            const int32_t writeMode = layout.mode == SLM_STEREO16BE_AIFF ? SLM_STEREO16BE : layout.mode;
            const std::string out = PathOf("out.raw");
            MMFile* target = MMOpen(out.c_str(), MM_CREATE | MM_READWRITE);
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(WriteSampleData(p, target, writeMode, out.c_str()), 1);
            MMClose(target);
            EXPECT_TRUE(ReadAll(out) == bytes);
            // Writing did not change the memory form.
            EXPECT_EQ(Values(GetProjektSample(p, 0)), memory);
            // The next pass uses the same project and file names again, so this project has to be
            // gone before then.
            DeleteProjekt(p);
        }
    }
    // A transfer that succeeds must not put up a message box, in any layout and either storage.
    EXPECT_TRUE(ui.BoxTexts().empty());
}

// Two mono records written into one interleaved layout; reading that layout gives an
// interleaved record with the same values.
TEST_F(ConvRecordTest, TwoRecordsInterleaveIntoEveryStereoLayout)
{
    const int32_t frames = 9000;
    for (uint32_t storage : {MEM_RAM, MEM_HD}) {
        for (const Layout& layout : kLayouts) {
            // The mono layouts have no second channel to fill, and the AIFF mode can only be read.
            if (layout.channels != 2 || layout.mode == SLM_STEREO16BE_AIFF)
                continue;
            SCOPED_TRACE("mode " + std::to_string(layout.mode) + (storage == MEM_RAM ? " RAM" : " HD"));
            std::vector<uint8_t> bytes;
            std::vector<float> memory;
            Encode(layout.enc, TestValues(layout.enc, size_t(frames) * 2), bytes, memory);
            std::vector<float> left, right;
            // Even places go left and odd ones right. The expected file keeps the original order,
            // so exchanged channels would show.
            for (size_t i = 0; i < memory.size(); i += 2) {
                left.push_back(memory[i]);
                right.push_back(memory[i + 1]);
            }
            const int32_t bits = BitsOf(layout.enc) == 20 ? 24 : BitsOf(layout.enc);
            // A count of 2 without MEM_STEREO makes two separate records; with that flag the
            // project would hold a single interleaved one, the case tested above.
            ProjektInfo* p = MakeWave("Two.HDP", storage | MEM_LEFT, 2, frames, bits);
            ASSERT_NE(p, nullptr);
            Fill(GetProjektSample(p, 0), left);
            Fill(GetProjektSample(p, 1), right);
            const std::string out = PathOf("two.raw");
            MMFile* target = MMOpen(out.c_str(), MM_CREATE | MM_READWRITE);
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(WriteSampleData(p, target, layout.mode, out.c_str()), 1);
            MMClose(target);
            EXPECT_TRUE(ReadAll(out) == bytes);
            DeleteProjekt(p);
        }
    }
}

// Floats between the 24-bit steps land on the nearest step, never further.
TEST_F(ConvRecordTest, FloatsPackToTheNearestTwentyFourBitStep)
{
    const int32_t frames = 10000;
    std::vector<float> values;
    uint32_t state = 99;
    for (int32_t i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        // Dividing by 2^32 gives 0 up to 1, which is then spread over -1 to 1. Most of these
        // values lie between two 24-bit steps, so rounding has work to do.
        values.push_back(float(double(state) / 4294967296.0 * 2.0 - 1.0));
    }
    ProjektInfo* p = MakeWave("Float.HDP", MEM_RAM, 1, frames, 24);
    ASSERT_NE(p, nullptr);
    Fill(GetProjektSample(p, 0), values);
    const std::string path = PathOf("float.raw");
    MMFile* file = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
    ASSERT_EQ(WriteSampleData(p, file, SLM_MONO24, path.c_str()), 1);
    MMClose(file);
    EXPECT_EQ(ReadAll(path).size(), size_t(frames) * 3);

    ProjektInfo* back = MakeWave("Back.HDP", MEM_RAM, 1, frames, 24);
    file = MMOpen(path.c_str(), MM_READ);
    ASSERT_EQ(ReadSampleData(back, file, SLM_MONO24, path.c_str()), 1);
    MMClose(file);
    const std::vector<float> read = Values(GetProjektSample(back, 0));
    // Half a step is 2^-24, the furthest a nearest-step rounding can move a value; truncation
    // could move it by nearly a whole step. The 1e-12 only allows for the arithmetic of the test
    // itself.
    for (int32_t i = 0; i < frames; ++i)
        ASSERT_LE(std::fabs(double(read[i]) - values[i]), 0.5 / 8388608.0 + 1e-12) << i;
}

// A value an effect computed and stored through a pointer reaches the channel file
// as the same integer that the direct writers make of it: one rounding rule for the
// page cache, the pointers' stores and the layout writers, ties included.
TEST_F(ConvRecordTest, ProcessedValuesLandWhereTheDirectWritersPutThem)
{
    std::vector<float> values = {0.0f, 0.25f, -0.25f, 1.0f, -1.0f, 1.5f, -1.5f};
    // Odd and even k make ties go both ways: 1.5 steps round to 2 and 2.5 also to 2, where
    // rounding halves away from zero would give 3. With k = 32767 the 16-bit tie 32767.5 rounds up
    // to 32768 and has to clip.
    for (int32_t k : {1, 2, 3, 5, 255, 256, 257, 32767})
        for (int32_t sign : {1, -1}) {
            // Exactly half a step of 8, 16 and 24 bits, and a little either side.
            values.push_back(float(sign * (k + 0.5) / 128.0));
            values.push_back(float(sign * (k + 0.5) / 32768.0));
            values.push_back(float(sign * (k + 0.5) / 8388608.0));
            values.push_back(float(sign * (k + 0.49) / 32768.0));
            values.push_back(float(sign * (k + 0.51) / 8388608.0));
        }
    uint32_t state = 7;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The range is -1.1 to 1.1, so about one value in eleven lies outside full scale and goes
        // through the clipping.
        values.push_back(float(double(state) / 4294967296.0 * 2.2 - 1.1));
    }
    const int32_t frames = int32_t(values.size());

    // 24 bits: the page cache's packing against the layout writer's.
    ProjektInfo* hd = MakeWave("Proc24.HDP", MEM_HD, 1, frames, 24);
    ProjektInfo* ram = MakeWave("Direct24.RAP", MEM_RAM, 1, frames, 24);
    ASSERT_NE(hd, nullptr);
    ASSERT_NE(ram, nullptr);
    Fill(GetProjektSample(hd, 0), values);
    Fill(GetProjektSample(ram, 0), values);
    // The test reads the channel file from disk itself, so values still held in cached pages must
    // be written out first.
    WriteAllPagesForProjekt(hd);
    const std::string direct = PathOf("direct24.raw");
    MMFile* file = MMOpen(direct.c_str(), MM_CREATE | MM_READWRITE);
    ASSERT_EQ(WriteSampleData(ram, file, SLM_MONO24, direct.c_str()), 1);
    MMClose(file);
    // The channel file takes the project's name with .S0 in place of the extension and holds bare
    // samples, so its size must be exactly three bytes per frame.
    const std::vector<uint8_t> packed = ReadAll(PathOf("Proc24.S0"));
    EXPECT_EQ(packed.size(), size_t(frames) * 3);
    EXPECT_TRUE(packed == ReadAll(direct)) << "page cache and direct writer disagree";

    // 8 and 16 bits: the pointers' stores of values in integer units.
    for (int32_t bits : {8, 16}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::string name = "Proc" + std::to_string(bits) + ".HDP";
        ProjektInfo* p = MakeWave(name.c_str(), MEM_HD, 1, frames, bits);
        ASSERT_NE(p, nullptr);
        const float scale = bits == 8 ? 128.0f : 32768.0f;
        std::vector<float> scaled;
        for (float v : values)
            scaled.push_back(float(double(v) * scale));
        Fill(GetProjektSample(p, 0), scaled);
        WriteAllPagesForProjekt(p);
        const std::vector<uint8_t> bytes = ReadAll(PathOf(("Proc" + std::to_string(bits) + ".S0").c_str()));
        ASSERT_EQ(bytes.size(), size_t(frames) * size_t(bits / 8));
        int wrong = 0;
        for (int32_t i = 0; i < frames; ++i) {
            // The 8-bit channel file holds unsigned bytes, so 128 is taken off. The 16-bit one is
            // low byte first, and the cast restores the sign: FF FF is 65535 and becomes -1.
            const int32_t stored = bits == 8 ? int32_t(bytes[size_t(i)]) - 128
                                             : int32_t(int16_t(bytes[size_t(2 * i)] | bytes[size_t(2 * i + 1)] << 8));
            // The order of the conditions matters: wrong counts each mismatch, but only the first
            // three are printed, so a broken rule does not flood the log.
            if (stored != FloatToIntSample(values[size_t(i)], bits) && wrong++ < 3)
                ADD_FAILURE() << values[size_t(i)] << " stored as " << stored << " instead of "
                              << FloatToIntSample(values[size_t(i)], bits);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ConvRecordTest, WritingEightBitUnsignedLeavesMemoryUnchanged)
{
    ProjektInfo* p = MakeWave("Eight.HDP", MEM_RAM, 1, 300, 8);
    std::vector<float> values;
    // A ramp from -128 to 127 that starts again after 256 values, so each possible byte occurs.
    for (int i = 0; i < 300; ++i)
        values.push_back(float(i % 256 - 128));
    Fill(GetProjektSample(p, 0), values);
    const std::string path = PathOf("u8.raw");
    MMFile* file = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
    EXPECT_EQ(WriteSampleData(p, file, SLM_MONO8U, path.c_str()), 1);
    MMClose(file);
    // The file needs the sign bit flipped; were the record's own buffer flipped and not put back,
    // it would show here.
    EXPECT_EQ(Values(GetProjektSample(p, 0)), values);
    const std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 300u);
    // Value 0 of the ramp is -128 and becomes byte 0; value 128 is silence and becomes byte 128.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[128], 128);
}

// Failures are failures: an unknown mode, a file shorter than the record, a write
// that does not get through.
TEST_F(ConvRecordTest, FailuresAreReportedAsFailures)
{
    ProjektInfo* p = MakeWave("Fail.HDP", MEM_RAM, 1, 20000, 16);
    const std::string path = PathOf("short.raw");
    // The record needs 20000 * 2 = 40000 bytes, and the file has 1000.
    WriteAll(path, std::vector<uint8_t>(1000, 0));

    MMFile* file = MMOpen(path.c_str(), MM_READ);
    EXPECT_EQ(ReadSampleData(p, file, 99, path.c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("Modus nicht implementiert"));
    EXPECT_EQ(WriteSampleData(p, file, 99, path.c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("NOT YET IMPLEMENTED"));

    // Forgets the boxes of the unknown mode, so that the text found next must come from the short
    // read.
    ui.ClearEvents();
    EXPECT_EQ(ReadSampleData(p, file, SLM_MONO16, path.c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("Lese-Fehler"));

    // The handle reads only: every write comes short.
    ui.ClearEvents();
    EXPECT_EQ(WriteSampleData(p, file, SLM_MONO16, path.c_str()), 0);
    EXPECT_EQ(WriteSampleData(p, file, SLM_MONO16BE, path.c_str()), 0);
    MMClose(file);

    // Packed 24-bit data needs a float record.
    file = MMOpen(path.c_str(), MM_READ);
    // p is a 16-bit project, so its record holds integer units and not the scaled floats that this
    // mode produces.
    EXPECT_EQ(ReadSampleData(p, file, SLM_MONO24, path.c_str()), 0);
    MMClose(file);
    // A two-record mode without a second record.
    file = MMOpen(PathOf("none.raw").c_str(), MM_CREATE | MM_READWRITE);
    ProjektInfo* mono = MakeWave("Mono.HDP", MEM_RAM, 1, 100, 16);
    // One record without MEM_STEREO offers neither a second record nor interleaved data, so the
    // call has to fail.
    EXPECT_EQ(WriteSampleData(mono, file, SLM_STEREO16, path.c_str()), 0);
    MMClose(file);
}

// Escape confirmed twice stops the transfer after the current block; what was moved
// stays, and the abort is no failure.
TEST_F(ConvRecordTest, AnAbortStopsBetweenBlocks)
{
    ProjektInfo* p = MakeWave("Abort.HDP", MEM_RAM, 1, 40000, 16);
    const std::string path = PathOf("abort.raw");
    MMFile* file = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
    // Switches on the check for Escape, which SetUp leaves off; TearDown resets it together with
    // ContinueFlag, so the abort does not reach the next test.
    AbortCheckOn = 1;
    ui.escapeDown = true;
    ui.QueueAnswer(0);  // "Abbruch"
    ui.QueueAnswer(0);  // "Abbruch" again
    // The result is 1 as after a complete transfer. A caller that must tell the two apart has to
    // look at ContinueFlag, which is 0 after an abort.
    EXPECT_EQ(WriteSampleData(p, file, SLM_MONO16, path.c_str()), 1);
    MMClose(file);
    EXPECT_EQ(ContinueFlag, 0);
    // The whole record would be 80000 bytes; exactly one block of kPageSize got through before the
    // check.
    EXPECT_EQ(ReadAll(path).size(), size_t(kPageSize));
}

TEST_F(ConvRecordTest, WhichProjectsPlayFromDisk)
{
    ProjektInfo* ram = MakeWave("Ram.RAP", MEM_RAM, 1, 100, 16);
    ProjektInfo* stereo = MakeWave("Stereo.RAP", MEM_RAM | MEM_STEREO, 1, 100, 16);
    ProjektInfo* hd = MakeWave("Disk.HDP", MEM_HD, 1, 100, 16);
    // Opened by themselves, only the project on disk needs the buffer; the mono RAM project does
    // not, though it changes the answer for a VIP further down.
    EXPECT_EQ(ProjektNeedsDiskBuffer(ram), 0);
    EXPECT_EQ(ProjektNeedsDiskBuffer(hd), 1);

    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Mix.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    SampleInfo* track = GetProjektSample(vip, 0);
    // Builds an object by hand: the sample is locked for as long as the object refers to it, and
    // si_ObjectCount has to be raised with the list because AddTail knows nothing of it.
    auto place = [&](ProjektInfo* source) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(source, 0));
        o->pl_Projekt = source;
        AddTail(&track->si_Objects, ToNode(o));
        ++track->si_ObjectCount;
    };
    EXPECT_EQ(ProjektNeedsDiskBuffer(vip), 0);
    place(stereo);
    // An object whose source is an interleaved RAM record leaves the answer at 0, the same as for
    // a VIP without objects.
    EXPECT_EQ(ProjektNeedsDiskBuffer(vip), 0);
    place(ram);
    // One object on a mono RAM record is enough to turn the answer to 1, even beside an
    // interleaved one.
    EXPECT_EQ(ProjektNeedsDiskBuffer(vip), 1);
    // The VIP goes first, while the sources its objects point to still exist; the wave projects
    // are left to TearDown.
    DeleteProjekt(vip);
    (void)hd;
}

} // namespace
