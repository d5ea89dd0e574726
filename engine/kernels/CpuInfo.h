// What the processor can do, and whether the real-time mixer may use its SIMD kernels.
//
// DetectCpu runs among the static initialisers, before main, and fills two records: CpuId, the
// raw answer of the CPUID instruction, and CpuInfo, the five switches the mixer reads. The SIMD
// kernels (the EQ band kernels and the gain ramp) run only while ci_UseSse and ci_OsSse are both
// 1; ci_UseSse is the user's switch in the system settings, ci_OsSse says an SSE instruction
// really ran. Every SIMD kernel has a scalar twin that computes the same within single-precision
// rounding, so nothing depends on which one runs.
//
// On x86-64 SSE and SSE2 are part of the architecture, so detection only fails on a processor
// that lies; other architectures report family 4 without extensions and always take the scalar
// kernels (the SIMD kernel names still exist there and fall back to scalar code).
//
// GUI thread only: the mixer runs on the GUI thread, and the SIMD control register that
// EnableSSEMode loads is per thread.
#pragma once

#include <cstdint>

// The detection record, zeroed before it is filled.
struct CpuIdInfo {
    int32_t cid_Stepping;  // bits 0..3 of the processor signature
    int32_t cid_Model;     // bits 4..7
    int32_t cid_Family;    // bits 8..11; 4 when CPUID faults
    int32_t cid_Mmx;       // feature bit 23
    int32_t cid_Sse;       // feature bit 25
    int32_t cid_Signature; // leaf 1, EAX
    int32_t cid_Features;  // leaf 1, EDX
    char cid_Vendor[12];   // leaf 0 EBX, EDX, ECX; no terminator
    int32_t cid_Reserved;
    char cid_Name[16];     // by family: "x386", "x486", "Pentium", "Pentium II"; else empty
};
static_assert(sizeof(CpuIdInfo) == 60);

struct CpuInfoFlags {
    uint8_t ci_UseMmx; // set from ci_HasMmx at start; nothing else reads it
    uint8_t ci_HasMmx;
    uint8_t ci_UseSse; // the user's switch; starts equal to ci_HasSse
    uint8_t ci_HasSse;
    uint8_t ci_OsSse;  // 1 when an SSE instruction ran without a fault
};
static_assert(sizeof(CpuInfoFlags) == 5);

extern CpuIdInfo CpuId;
extern CpuInfoFlags CpuInfo;

// Whether the SIMD kernels run: the user wants them and the system runs them.
inline bool UseSseKernels()
{
    return CpuInfo.ci_UseSse == 1 && CpuInfo.ci_OsSse == 1;
}

// How detection asks the machine; tests pass their own answers.
struct CpuProbe {
    // Runs CPUID for a leaf into regs (EAX, EBX, ECX, EDX); false when the instruction faults.
    bool (*RunCpuId)(uint32_t leaf, uint32_t regs[4]);
    // Runs one SSE instruction; false when it faults.
    bool (*RunSseInstruction)();
};
// The real processor.
CpuProbe MachineCpuProbe();

// Whether the processor has AVX2 and FMA and the system saves the 256-bit registers: the
// answers of CPUID leaves 1 and 7 (EAX, EBX, ECX, EDX each) and of XGETBV 0 (the enabled register
// states). The kernels' AVX2/FMA paths run only then; their SSE2 twins stay the baseline.
bool CpuRunsAvx2Fma(const uint32_t leaf1[4], const uint32_t leaf7[4], uint64_t xcr0);
// 1 when the processor and the system run AVX2/FMA (detected before main with the records
// above); tests set it to 0 to compare the kernels' two paths on one machine.
extern uint8_t CpuAvx2Fma;
// Whether the processor has AVX-512F on top of AVX2/FMA and the system saves the 512-bit
// registers (XCR0 bits 5 to 7 besides 1 and 2). Kernels with a 512-bit path take it only then.
bool CpuRunsAvx512(const uint32_t leaf1[4], const uint32_t leaf7[4], uint64_t xcr0);
// 1 when the processor and the system run AVX-512F (detected with CpuAvx2Fma); tests set it to 0
// to run the 256-bit path on a machine that has both.
extern uint8_t CpuAvx512;

// Fills cpuId and info from the probe; returns 1 when the processor has SSE but the system does
// not run it (the start-up warning is due), else 0.
int DetectCpuWith(const CpuProbe& probe, CpuIdInfo& cpuId, CpuInfoFlags& info);

// Fills CpuId and CpuInfo from the processor. Runs before main, when no window can show the
// warning yet; the warning then waits for ShowPendingCpuWarning.
void DetectCpu();
// The same from a probe's answers.
void DetectCpu(const CpuProbe& probe);
// Shows the warning about a processor with SSE on a system without it, once, if detection asked
// for it. Main-frame creation calls it.
void ShowPendingCpuWarning();
// The warning text; it is English in every language of the program.
extern const char* const CpuWarningText;

// Main-frame creation: with the SIMD kernels in use, loads the SIMD control register with
// flush-to-zero and all exceptions masked (0x9F80). Otherwise the register is left alone.
void EnableSSEMode();
inline constexpr uint32_t SseModeMxcsr = 0x9F80;

// Resets the floating-point unit to its defaults (the track strip and the master section do it
// before each buffer). The SIMD control register keeps what EnableSSEMode loaded, as a reset of
// the x87 unit never touched it.
void ResetFpu();

// Check box 542 "Pentium III optimizations" of the system settings: enabled when the processor
// and the system both have SSE, marked while the SIMD kernels are in use; a click stores the new
// mark as the user's switch (only a processor with SSE can be switched on).
bool SseOptionEnabled();
bool SseOptionChecked();
void SetSseOption(bool marked);

// Multiplies float i (0 <= i < n) of buf by g + i * s, with the SIMD unit: the floats before the
// first 16-byte boundary one at a time, then blocks of eight with aligned loads and stores that
// bypass the cache, then the rest one at a time. The VIP mix calls it instead of MulGainRamp
// while UseSseKernels() holds.
void MulGainRampSSE(float* buf, int32_t n, float g, float s);
// The scalar twin: the same products, one float at a time.
void MulGainRamp(float* buf, int32_t n, float g, float s);
