// Processor detection from fake CPUID answers, the SIMD switch and its check box, the SIMD
// control register, and the gain ramp at every alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kernels/CpuInfo.h"
#include "platform/testing/TestUiBridge.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// A processor of family 6, model 7, stepping 3 from "GenuineIntel" with the given feature bits.
uint32_t FakeFeatures = 0;
// Stands in for the CPUID instruction. A plain function cannot carry state, so the feature bits
// come from FakeFeatures, which the fixture does not reset; a test that uses this probe sets it
// first. The registers are ordered EAX, EBX, ECX, EDX.
bool FakeCpuId(uint32_t leaf, uint32_t regs[4])
{
    if (leaf == 0) {
        // Leaf 0 reports the highest basic leaf in EAX, so 1 says that leaf 1 can be read.
        regs[0] = 1;
        // CPUID spreads the vendor text over EBX, EDX, ECX in that order, hence the indices 1, 3,
        // 2.
        std::memcpy(&regs[1], "Genu", 4);
        std::memcpy(&regs[3], "ineI", 4);
        std::memcpy(&regs[2], "ntel", 4);
    } else {
        // One hex digit per field: stepping 3 in bits 0-3, model 7 in bits 4-7, family 6 in bits
        // 8-11.
        regs[0] = 0x673;
        regs[1] = regs[2] = 0;
        regs[3] = FakeFeatures;
    }
    return true;
}
// Returning false reports that CPUID could not be executed; the registers are left unwritten.
bool FaultingCpuId(uint32_t, uint32_t[4])
{
    return false;
}
bool SseRuns()
{
    return true;
}
// Plays a system on which an SSE instruction faults even though the processor reports the feature.
bool SseFaults()
{
    return false;
}

// Bit positions in EDX of leaf 1.
constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25;

// Detection writes the globals CpuId and CpuInfo, so each test gets them saved before and put back
// afterwards. Otherwise a fake processor would decide which kernels later tests run.
class CpuInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedId = CpuId;
        savedInfo = CpuInfo;
    }
    void TearDown() override
    {
        CpuId = savedId;
        CpuInfo = savedInfo;
        ShowPendingCpuWarning(); // nothing may stay pending for other tests
    }
    CpuIdInfo savedId{};
    CpuInfoFlags savedInfo{};
};

TEST_F(CpuInfoTest, ReadsSignatureVendorAndFeatures)
{
    FakeFeatures = kMmx | kSse;
    CpuIdInfo id;
    CpuInfoFlags info;
    EXPECT_EQ(DetectCpuWith({&FakeCpuId, &SseRuns}, id, info), 0);
    EXPECT_EQ(id.cid_Stepping, 3);
    EXPECT_EQ(id.cid_Model, 7);
    EXPECT_EQ(id.cid_Family, 6);
    EXPECT_EQ(id.cid_Signature, 0x673);
    EXPECT_EQ(id.cid_Features, static_cast<int32_t>(kMmx | kSse));
    // The length is given explicitly, so the check does not depend on a terminator after the
    // twelve characters.
    EXPECT_EQ(std::string(id.cid_Vendor, 12), "GenuineIntel");
    EXPECT_STREQ(id.cid_Name, "Pentium II");
    EXPECT_EQ(id.cid_Mmx, 1);
    EXPECT_EQ(id.cid_Sse, 1);
    EXPECT_EQ(info.ci_HasMmx, 1);
    EXPECT_EQ(info.ci_UseMmx, 1);
    EXPECT_EQ(info.ci_HasSse, 1);
    EXPECT_EQ(info.ci_UseSse, 1);
    EXPECT_EQ(info.ci_OsSse, 1);
}

TEST_F(CpuInfoTest, FaultingCpuIdLeavesFamilyFourOnly)
{
    CpuIdInfo id;
    // The garbage fill shows that detection overwrites the whole record: a byte it left alone
    // would still be 0x55 and fail the memcmp below, which also covers the characters behind the
    // name.
    std::memset(&id, 0x55, sizeof id);
    CpuInfoFlags info{};
    EXPECT_EQ(DetectCpuWith({&FaultingCpuId, &SseRuns}, id, info), 0);
    CpuIdInfo expected{};
    expected.cid_Family = 4;
    std::strcpy(expected.cid_Name, "x486");
    EXPECT_EQ(std::memcmp(&id, &expected, sizeof id), 0);
    EXPECT_EQ(info.ci_HasSse, 0);
    EXPECT_EQ(info.ci_OsSse, 0);
}

TEST_F(CpuInfoTest, WithoutSseNoWarningNoKernelsNoRegister)
{
    // The SSE probe would succeed here, so only the absent feature bit can keep SSE off.
    FakeFeatures = kMmx;
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    DetectCpu({&FakeCpuId, &SseRuns});
    ShowPendingCpuWarning();
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_FALSE(UseSseKernels());
    EXPECT_FALSE(SseOptionEnabled());
    // Asking for SSE on a processor without it must leave the switch at 0.
    SetSseOption(true);
    EXPECT_EQ(CpuInfo.ci_UseSse, 0);
#if defined(__x86_64__) || defined(__i386__)
    const unsigned saved = _mm_getcsr();
    // 0x1F80 is the power-on value of MXCSR: all exceptions masked, round to nearest,
    // flush-to-zero off.
    _mm_setcsr(0x1F80);
    EnableSSEMode();
    // The low six bits are sticky exception flags that any earlier arithmetic may have set, so
    // they are masked out of the comparison.
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u);
    _mm_setcsr(saved);
#endif
}

TEST_F(CpuInfoTest, SseThatFaultsWarnsOnceAndDisablesTheOption)
{
    FakeFeatures = kMmx | kSse;
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    DetectCpu({&FakeCpuId, &SseFaults});
    EXPECT_EQ(CpuInfo.ci_HasSse, 1);
    EXPECT_EQ(CpuInfo.ci_OsSse, 0);
    ShowPendingCpuWarning();
    // The first call used up the pending warning, so this one must not add a second box.
    ShowPendingCpuWarning();
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_EQ(ui.BoxTexts()[0], CpuWarningText);
    EXPECT_EQ(ui.Events()[0].style, MB_OK);
    EXPECT_FALSE(SseOptionEnabled());
    EXPECT_FALSE(SseOptionChecked());
    EXPECT_FALSE(UseSseKernels());
}

TEST_F(CpuInfoTest, OptionClickFollowsTheMark)
{
    FakeFeatures = kSse;
    DetectCpu({&FakeCpuId, &SseRuns});
    EXPECT_TRUE(SseOptionEnabled());
    EXPECT_TRUE(SseOptionChecked());
    SetSseOption(false);
    EXPECT_FALSE(SseOptionChecked());
    EXPECT_FALSE(UseSseKernels());
    // Clearing the mark turns the kernels off but leaves the box usable, so the user can set it
    // again.
    EXPECT_TRUE(SseOptionEnabled());
    SetSseOption(true);
    EXPECT_TRUE(UseSseKernels());
}

#if defined(__x86_64__) || defined(__i386__)
// Uses the real probe, so the outcome depends on the host; SSE is part of the x86-64 baseline.
TEST_F(CpuInfoTest, ThisMachineRunsSse)
{
    CpuIdInfo id;
    CpuInfoFlags info;
    EXPECT_EQ(DetectCpuWith(MachineCpuProbe(), id, info), 0);
    EXPECT_EQ(info.ci_HasSse, 1);
    EXPECT_EQ(info.ci_OsSse, 1);
}

// The AVX2/FMA kernels need all of: FMA, AVX and OSXSAVE in leaf 1, AVX2 in leaf 7, and a system
// that saves the SSE and AVX register states. Any one missing keeps the baseline.
TEST_F(CpuInfoTest, Avx2FmaNeedsEveryBitAndTheSystemsRegisterStates)
{
    constexpr uint32_t kFma = 1u << 12, kOsXsave = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
    struct Case {
        const char* what;
        uint32_t ecx1, ebx7;
        uint64_t xcr0;
        bool runs;
    };
    // In xcr0, bit 0 is x87, bit 1 SSE and bit 2 AVX state. 0x7 has all three, 0x3 lacks AVX and
    // 0x5 lacks SSE.
    const Case cases[] = {
        {"everything", kFma | kOsXsave | kAvx, kAvx2, 0x7, true},
        {"no FMA", kOsXsave | kAvx, kAvx2, 0x7, false},
        {"no AVX2", kFma | kOsXsave | kAvx, 0, 0x7, false},
        {"no AVX", kFma | kOsXsave, kAvx2, 0x7, false},
        {"the system never enabled XSAVE", kFma | kAvx, kAvx2, 0x7, false},
        {"the system saves no AVX state", kFma | kOsXsave | kAvx, kAvx2, 0x3, false},
        {"the system saves no SSE state", kFma | kOsXsave | kAvx, kAvx2, 0x5, false},
    };
    for (const Case& c : cases) {
        // Same EAX, EBX, ECX, EDX order as above: ecx1 goes to index 2 of leaf 1, ebx7 to index 1
        // of leaf 7.
        const uint32_t leaf1[4] = {0, 0, c.ecx1, 0}, leaf7[4] = {0, c.ebx7, 0, 0};
        EXPECT_EQ(CpuRunsAvx2Fma(leaf1, leaf7, c.xcr0), c.runs) << c.what;
    }
}

// The 512-bit kernels need AVX-512F on top of everything the AVX2/FMA ones need, and a system
// that saves the opmask and both parts of the wide registers.
TEST_F(CpuInfoTest, Avx512NeedsTheAvx2BitsTheFoundationBitAndTheWideRegisterStates)
{
    constexpr uint32_t kEcx1 = (1u << 12) | (1u << 27) | (1u << 28), kAvx2 = 1u << 5, kAvx512F = 1u << 16;
    struct Case {
        const char* what;
        uint32_t ecx1, ebx7;
        uint64_t xcr0;
        bool runs;
    };
    // 0xE7 is the 0x7 of the AVX2 case plus bits 5 (opmask), 6 (upper halves of the first sixteen
    // registers) and 7 (the upper sixteen registers). Each failing mask drops one bit: 0xE7
    // without bit 5 is 0xC7.
    const Case cases[] = {
        {"everything", kEcx1, kAvx2 | kAvx512F, 0xE7, true},
        {"no AVX-512F", kEcx1, kAvx2, 0xE7, false},
        {"no AVX2", kEcx1, kAvx512F, 0xE7, false},
        {"no FMA", kEcx1 & ~(1u << 12), kAvx2 | kAvx512F, 0xE7, false},
        {"the system saves no opmask", kEcx1, kAvx2 | kAvx512F, 0xC7, false},
        {"the system saves no upper halves", kEcx1, kAvx2 | kAvx512F, 0xA7, false},
        {"the system saves no upper registers", kEcx1, kAvx2 | kAvx512F, 0x67, false},
        {"the system saves no AVX state", kEcx1, kAvx2 | kAvx512F, 0xE3, false},
    };
    for (const Case& c : cases) {
        const uint32_t leaf1[4] = {0, 0, c.ecx1, 0}, leaf7[4] = {0, c.ebx7, 0, 0};
        EXPECT_EQ(CpuRunsAvx512(leaf1, leaf7, c.xcr0), c.runs) << c.what;
    }
}

TEST_F(CpuInfoTest, SseModeLoadsFlushToZeroAndMasksAndResetKeepsIt)
{
    const unsigned saved = _mm_getcsr();
    // Set by hand rather than detected, so the result does not depend on the host's detection.
    CpuInfo.ci_HasSse = CpuInfo.ci_UseSse = CpuInfo.ci_OsSse = 1;
    _mm_setcsr(0x1F80);
    EnableSSEMode();
    // 0x9F80 is 0x1F80 plus bit 15, flush-to-zero.
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x9F80u);
    // A tiny product flushes to zero in this mode.
    volatile float tiny = 1e-30f;
    // The exact result, 1e-40, lies below the smallest normal float (about 1.2e-38) and would
    // otherwise be kept as a denormal. The volatile operands force the multiplication to happen at
    // run time, under the current MXCSR.
    volatile float product = tiny * 1e-10f;
    EXPECT_EQ(product, 0.0f);
    ResetFpu();
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x9F80u);
    // Only the user's switch is cleared; that alone must keep EnableSSEMode from touching the
    // register.
    CpuInfo.ci_UseSse = 0;
    _mm_setcsr(0x1F80);
    EnableSSEMode();
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u);
    // MXCSR belongs to the thread, so flush-to-zero would otherwise carry over into later tests.
    _mm_setcsr(saved);
}
#endif

// Every start alignment (0..3 floats past a 16-byte boundary) and every length up to 40, so the
// head, the blocks of eight and the tail all meet; among them 4 bytes past a boundary with
// n = 11 (three single floats, then one block of eight).
TEST(MulGainRampTest, EveryAlignmentAndLengthGetsItsRamp)
{
    constexpr float g = 0.75f, s = -0.01f;
    alignas(16) float storage[64];
    for (int offset = 0; offset < 4; ++offset) {
        for (int n = 0; n <= 40; ++n) {
            float* buf = storage + offset;
            for (int i = 0; i < 60; ++i)
                storage[i] = 1.0f + 0.1f * i;
            // The copy is taken before the SSE kernel changes the buffer, so both kernels start
            // from the same input.
            std::vector<float> scalar(storage, storage + 64);
            MulGainRampSSE(buf, n, g, s);
            MulGainRamp(scalar.data() + offset, n, g, s);
            // Runs past n on purpose: samples behind the ramp must keep their value, which catches
            // a block of eight that writes too far.
            for (int i = 0; i < 60 - offset; ++i) {
                const double original = 1.0 + 0.1 * (i + offset);
                // With offset 1 and i = 10 the input is 2.1 and the gain 0.75 - 0.10 = 0.65,
                // giving 1.365. Computing each gain from i in double keeps accumulated rounding
                // out of the reference.
                const double expected = i < n ? original * (g + static_cast<double>(i) * s) : original;
                ASSERT_NEAR(buf[i], expected, 1e-5 * std::fabs(original))
                    << "offset " << offset << " n " << n << " i " << i;
                ASSERT_NEAR(buf[i], scalar[i + offset], 1e-5 * std::fabs(original));
            }
        }
    }
}

} // namespace
