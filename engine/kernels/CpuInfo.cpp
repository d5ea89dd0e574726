/*
 * Probes the processor once at start-up and keeps the answers in globals that decide whether
 * scalar or SIMD code runs; the gain ramp exists here in both forms. A static object starts
 * detection, which queries CPUID, test-runs one SSE instruction under a signal handler and then
 * looks at the wider vector units. The decoding works on a probe's answers, so it can run without
 * the real processor. Detection can only note that a warning is due; showing it is a separate,
 * later call. The floating-point control functions act on the calling thread's registers.
 */
#include "engine/kernels/CpuInfo.h"

#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "platform/UiBridge.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZUB_X86 1
#include <cpuid.h>
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

// Constant initialisation fills these globals before any constructor runs, so no later initialiser
// wipes what the detector's constructor stores in them.
CpuIdInfo CpuId = {};
CpuInfoFlags CpuInfo = {};
uint8_t CpuAvx2Fma = 0;
uint8_t CpuAvx512 = 0;

const char* const CpuWarningText =
    "Pentium III processor detected but no compatible operating system (e.g. Windows 98).\n"
    "Software will run unstable!";

namespace {

bool CpuWarningPending = false;

#ifdef ZUB_X86
bool MachineCpuId(uint32_t leaf, uint32_t regs[4])
{
    // A leaf the processor does not know counts as a faulting instruction.
    return __get_cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]) != 0;
}

sigjmp_buf SseProbeJump;

void OnSseProbeFault(int)
{
    // Returning normally would resume at the faulting instruction and fault again, so the handler
    // jumps back into MachineSseRuns instead.
    siglongjmp(SseProbeJump, 1);
}

// The instruction runs under a SIGILL handler: a system that never enabled the SIMD unit makes it
// fault instead of running it.
bool MachineSseRuns()
{
    struct sigaction probe = {}, previous = {};
    probe.sa_handler = &OnSseProbeFault;
    sigemptyset(&probe.sa_mask);
    if (sigaction(SIGILL, &probe, &previous) != 0)
        return true; // cannot watch: trust the processor
    bool ran = false;
    // The second argument saves the signal mask. SIGILL is blocked while its handler runs, and the
    // jump out restores the mask so that it does not stay blocked. After a fault this call returns
    // 1, the block is skipped and the result is false.
    if (sigsetjmp(SseProbeJump, 1) == 0) {
        __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
        ran = true;
    }
    sigaction(SIGILL, &previous, nullptr);
    return ran;
}

// AVX2 and FMA, and AVX-512F, as this machine runs them (leaf 7 is asked only when the processor
// has it).
void MachineVectorUnits(bool* avx2, bool* avx512)
{
    *avx2 = *avx512 = false;
    uint32_t leaf0[4] = {}, leaf1[4] = {}, leaf7[4] = {};
    // Leaf 0 returns the highest supported basic leaf in EAX, so a value below 7 ends the query
    // with both results false.
    if (!__get_cpuid(0, &leaf0[0], &leaf0[1], &leaf0[2], &leaf0[3]) || leaf0[0] < 7 ||
        !__get_cpuid(1, &leaf1[0], &leaf1[1], &leaf1[2], &leaf1[3]) ||
        !__get_cpuid_count(7, 0, &leaf7[0], &leaf7[1], &leaf7[2], &leaf7[3]))
        return;
    // XGETBV exists only where the system turned OSXSAVE on.
    uint64_t xcr0 = 0;
    if ((leaf1[2] >> 27) & 1) {
        uint32_t lo = 0, hi = 0;
        // ECX = 0 selects XCR0, which comes back split over EDX (high half) and EAX (low half).
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        xcr0 = (uint64_t(hi) << 32) | lo;
    }
    *avx2 = CpuRunsAvx2Fma(leaf1, leaf7, xcr0);
    *avx512 = CpuRunsAvx512(leaf1, leaf7, xcr0);
}
#else
void MachineVectorUnits(bool* avx2, bool* avx512)
{
    *avx2 = *avx512 = false;
}

bool MachineCpuId(uint32_t, uint32_t[4])
{
    return false;
}

bool MachineSseRuns()
{
    return false;
}
#endif

// Before main: the records are ready before any constructor of the program could mix.
struct CpuDetector {
    CpuDetector() { DetectCpu(); }
} RunDetectCpu;

} // namespace

CpuProbe MachineCpuProbe()
{
    return CpuProbe{&MachineCpuId, &MachineSseRuns};
}

int DetectCpuWith(const CpuProbe& probe, CpuIdInfo& cpuId, CpuInfoFlags& info)
{
    cpuId = CpuIdInfo{};
    uint32_t leaf0[4] = {}, leaf1[4] = {};
    if (probe.RunCpuId && probe.RunCpuId(0, leaf0) && probe.RunCpuId(1, leaf1)) {
        std::memcpy(cpuId.cid_Vendor + 0, &leaf0[1], 4);
        std::memcpy(cpuId.cid_Vendor + 4, &leaf0[3], 4);
        std::memcpy(cpuId.cid_Vendor + 8, &leaf0[2], 4);
        const uint32_t signature = leaf1[0], features = leaf1[3];
        // Only the base four-bit fields are taken. Signature 0x906EA gives stepping 10, model 14
        // and family 6; the extended model and family bits above them remain visible only in
        // cid_Signature.
        cpuId.cid_Stepping = static_cast<int32_t>(signature & 0xF);
        cpuId.cid_Model = static_cast<int32_t>((signature >> 4) & 0xF);
        cpuId.cid_Family = static_cast<int32_t>((signature >> 8) & 0xF);
        cpuId.cid_Mmx = (features >> 23) & 1;
        cpuId.cid_Sse = (features >> 25) & 1;
        cpuId.cid_Signature = static_cast<int32_t>(signature);
        cpuId.cid_Features = static_cast<int32_t>(features);
    } else {
        cpuId = CpuIdInfo{};
        // Family 4 makes the lookup below choose "x486", while the zeroed feature bits leave every
        // extension switched off.
        cpuId.cid_Family = 4;
    }
    static constexpr const char* kNames[] = {"x386", "x486", "Pentium", "Pentium II"};
    if (cpuId.cid_Family >= 3 && cpuId.cid_Family <= 6)
        std::strncpy(cpuId.cid_Name, kNames[cpuId.cid_Family - 3], sizeof cpuId.cid_Name);

    info.ci_HasMmx = static_cast<uint8_t>(cpuId.cid_Mmx);
    info.ci_UseMmx = info.ci_HasMmx;
    info.ci_HasSse = static_cast<uint8_t>(cpuId.cid_Sse);
    info.ci_UseSse = info.ci_HasSse;
    info.ci_OsSse = 0;
    // The instruction is tried only when the feature bit is set. A probe without that function
    // counts as a failed run, so the result is then 1.
    if (info.ci_HasSse == 1) {
        info.ci_OsSse = 1;
        if (!probe.RunSseInstruction || !probe.RunSseInstruction())
            info.ci_OsSse = 0;
    }
    return info.ci_HasSse == 1 && info.ci_OsSse == 0 ? 1 : 0;
}

void DetectCpu(const CpuProbe& probe)
{
    // Each detection overwrites the pending state, so a later run with a clean result cancels a
    // warning not yet shown.
    CpuWarningPending = DetectCpuWith(probe, CpuId, CpuInfo) == 1;
}

void DetectCpu()
{
    DetectCpu(MachineCpuProbe());
    bool avx2 = false, avx512 = false;
    MachineVectorUnits(&avx2, &avx512);
    CpuAvx2Fma = avx2 ? 1 : 0;
    CpuAvx512 = avx512 ? 1 : 0;
}

bool CpuRunsAvx2Fma(const uint32_t leaf1[4], const uint32_t leaf7[4], uint64_t xcr0)
{
    const bool fma = (leaf1[2] >> 12) & 1, osxsave = (leaf1[2] >> 27) & 1, avx = (leaf1[2] >> 28) & 1;
    const bool avx2 = (leaf7[1] >> 5) & 1;
    // The system must save both the SSE and the AVX register halves (XCR0 bits 1 and 2).
    return fma && osxsave && avx && avx2 && (xcr0 & 0x6) == 0x6;
}

bool CpuRunsAvx512(const uint32_t leaf1[4], const uint32_t leaf7[4], uint64_t xcr0)
{
    const bool avx512f = (leaf7[1] >> 16) & 1;
    // The opmask and both halves of the 32 wide registers (bits 5, 6, 7) beside SSE and AVX.
    return CpuRunsAvx2Fma(leaf1, leaf7, xcr0) && avx512f && (xcr0 & 0xE6) == 0xE6;
}

void ShowPendingCpuWarning()
{
    if (!CpuWarningPending)
        return;
    // Cleared before the box opens, so a call arriving while it is still up shows no second one.
    CpuWarningPending = false;
    GetUiBridge().MessageBox(CpuWarningText, "", MB_OK, 0);
}

void EnableSSEMode()
{
#ifdef ZUB_X86
    if (UseSseKernels())
        _mm_setcsr(SseModeMxcsr);
#endif
}

void ResetFpu()
{
#ifdef ZUB_X86
    // glibc's default environment resets the SIMD register too; keep its control bits (the
    // status flags start clean).
    const unsigned int control = _mm_getcsr() & ~0x3Fu;
    // This call overwrites MXCSR as well, so the control bits must be read before it and written
    // back after it. A register of 0x9FA0 comes back as 0x9F80, with the flag bit gone and
    // flush-to-zero kept.
    std::fesetenv(FE_DFL_ENV);
    _mm_setcsr(control);
#else
    std::fesetenv(FE_DFL_ENV);
#endif
}

bool SseOptionEnabled()
{
    return CpuInfo.ci_HasSse == 1 && CpuInfo.ci_OsSse == 1;
}

bool SseOptionChecked()
{
    return UseSseKernels();
}

void SetSseOption(bool marked)
{
    // ci_OsSse is not consulted here: where the system cannot run SSE the switch may be stored as
    // 1, yet UseSseKernels stays false.
    CpuInfo.ci_UseSse = marked && CpuInfo.ci_HasSse == 1 ? 1 : 0;
}

// The gain is a by-value copy advanced by repeated addition. With g = 1 and s = -0.25, four floats
// are scaled by 1, 0.75, 0.5 and 0.25; a caller continuing the ramp must work out the next start
// itself.
void MulGainRamp(float* buf, int32_t n, float g, float s)
{
    for (int32_t i = 0; i < n; ++i) {
        buf[i] *= g;
        g += s;
    }
}

void MulGainRampSSE(float* buf, int32_t n, float g, float s)
{
#ifdef ZUB_X86
    if (n <= 0)
        return;
    int32_t i = 0;
    // The aligned loads and streaming stores below fault on an address that is not a multiple of
    // 16. A buffer starting 8 bytes past a boundary takes two single steps first.
    while (i < n && (reinterpret_cast<uintptr_t>(buf + i) & 15) != 0) {
        buf[i] *= g;
        g += s;
        ++i;
    }
    if (n - i >= 8) {
        // The two registers hold the gains of eight consecutive floats, so each advances by 8 * s
        // per block.
        __m128 gainLo = _mm_setr_ps(g, g + s, g + 2 * s, g + 3 * s);
        __m128 gainHi = _mm_add_ps(gainLo, _mm_set1_ps(4 * s));
        const __m128 advance = _mm_set1_ps(8 * s);
        for (; n - i >= 8; i += 8) {
            _mm_prefetch(reinterpret_cast<const char*>(buf + i) + 64, _MM_HINT_NTA);
            const __m128 lo = _mm_load_ps(buf + i);
            const __m128 hi = _mm_load_ps(buf + i + 4);
            _mm_stream_ps(buf + i, _mm_mul_ps(lo, gainLo));
            _mm_stream_ps(buf + i + 4, _mm_mul_ps(hi, gainHi));
            gainLo = _mm_add_ps(gainLo, advance);
            gainHi = _mm_add_ps(gainHi, advance);
        }
        // Streaming stores are weakly ordered; the fence makes them visible before any store that
        // follows.
        _mm_sfence();
        // The lowest lane already holds the gain of the next unprocessed float. With 18 floats
        // left after alignment, two blocks run and the last two floats continue from here.
        g = _mm_cvtss_f32(gainLo);
    }
    for (; i < n; ++i) {
        buf[i] *= g;
        g += s;
    }
#else
    MulGainRamp(buf, n, g, s);
#endif
}
