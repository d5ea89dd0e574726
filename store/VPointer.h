#pragma once
// Virtual sample pointers.
//
// A VPointer walks the samples of one SampleInfo as if they lay in one array. It
// always stands on exactly one block and holds that block's page (a RAM block needs
// none); it takes the next block's page from the page cache only when it crosses a
// block boundary, so the per-element functions below work on page memory directly
// and test nothing but the block end. Editing, effects, conversions, the overview
// builders and the drawing reach sample data only through pointers; playback reads
// channel files and RAM blocks itself and never uses them.
//
// A pointer in rebuild mode (VP_REBUILD) recomputes the level-1 overview of each
// page it leaves, so a processing pass ends with a current overview and no second
// pass over the data. Crossing a page boundary is also where the user-abort check
// runs (Escape asks whether to stop) and where the progress display moves on.
//
// Ownership: a pointer is a node of its record's si_VPointers list and belongs to
// the loop that created it; every loop frees its pointers before it returns (also
// when aborted), so pages are released and written back in order. While a pointer
// exists its record is neither resized nor deleted.
//
// Threads: GUI thread only, no locks. The abort question is modal; AbortQuestionOpen
// keeps the check from running again while it is up.

#include <cstdint>

#include "store/Conv.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/SampleInfo.h"

// vp_Mode bits; they are OR-ed into pe_Flags of every page the pointer takes.
enum : uint32_t {
    VP_READ = 0x1,
    VP_WRITE = 0x2,    // the page becomes dirty as soon as the pointer takes it
    VP_REBUILD = 0x4,  // rebuild the level-1 overview of every page left
};

struct VPointer {
    Node vp_Node;             // in the record's si_VPointers
    SampleInfo* vp_Sample;
    BlockEntry* vp_Block;     // the current block; null only after a failed page take
    int32_t vp_ElemSize;      // 1 signed 8-bit, 2 signed 16-bit, 4 32-bit float
    uint8_t* vp_Pos;          // the current element in the block's memory
    uint8_t* vp_BlockStart;
    uint8_t* vp_BlockEnd;     // one past the block's last byte
    uint32_t vp_Mode;
    int32_t vp_ProgressFrom;  // sample positions between which the pointer drives
    int32_t vp_ProgressTo;    // the progress display
    int32_t vp_HasProgress;
    int32_t vp_Overruns;      // steps past either end of the record
    int32_t vp_Tag;           // the creator's value
    VPointer* vp_SubPointer;  // a level-1 pointer kept across pages, or null
    const float* vp_Dither;   // this page's stretch of the dither noise table
};

// The dither noise table: at least DitherTableMinEntries values, in units of 1/256
// of the least significant bit, built by the engine. A page's stretch starts at a
// random entry in 0..DitherStartMax and is indexed by the element within the block
// (at most 16384 for 16-bit data).
inline constexpr int32_t DitherStartMax = 8192;
inline constexpr int32_t DitherTableMinEntries = DitherStartMax + kPageSize / 2;

// The abort state of long operations. The operation sets AbortCheckOn,
// AbortWarningKind, AbortWarningOff and AbortUseFlag2 before its loop and tests
// ContinueFlag in it; the store only reads them and clears the continue flags
// when the user confirms an abort. The command that started the operation resets
// them on every way out.
extern int32_t ContinueFlag;       // 1 while the operation may go on (initial 1)
extern int32_t ContinueFlag2;      // the same for operations with AbortUseFlag2
extern int32_t AbortCheckOn;       // 1: Escape may interrupt the running operation
extern int32_t AbortWarningKind;   // 0..4: which warning the second question shows
extern int32_t AbortWarningOff;    // 1: an abort does no harm, no warning
extern int32_t AbortUseFlag2;      // 1: warning 346 and ContinueFlag2
extern int32_t AbortQuestionOpen;  // 1 while an abort question is up

// Progress state: ProgressActive is 1 between StartProgress and EndProgress;
// SharedProgressPointer carries the progress range when the progress follows a
// count (StartProgressGlobal, SetProgress) instead of a pointer.
extern int32_t ProgressActive;
extern VPointer SharedProgressPointer;

// String ids of the abort question.
inline constexpr int IdsAbortWarningWave = 305;   // 306: the same for an L&R channel
inline constexpr int IdsAbortWarningFlag2 = 346;
inline constexpr int IdsProgressBlank = 61357;    // "WWWWWWWWWWW"

// Creating and freeing ---------------------------------------------------------
// A pointer on `position` (length and length + 1 stand on the last sample), or null
// after a report. sourceFile and line name the caller in the error box.
VPointer* CreateVPointer(SampleInfo* sample, int32_t position, uint32_t mode, int32_t elemSize,
                         const char* sourceFile, long line, int32_t tag);
VPointer* CreateBytePointer(SampleInfo* sample, int32_t position, uint32_t mode,
                            const char* sourceFile, long line, int32_t tag);
VPointer* CreateShortPointer(SampleInfo* sample, int32_t position, uint32_t mode,
                             const char* sourceFile, long line, int32_t tag);
VPointer* CreateFloatPointer(SampleInfo* sample, int32_t position, uint32_t mode,
                             const char* sourceFile, long line, int32_t tag);
// Element size = the record's si_BytesPerSample.
VPointer* CreateSamplePointer(SampleInfo* sample, int32_t position, uint32_t mode,
                              const char* sourceFile, long line, int32_t tag);
// Rebuilds the overview of the current page, leaves it and frees the pointer; a
// null pointer does nothing. More than 200 overruns are reported here.
void FreeVPointer(VPointer* pointer, const char* sourceFile, long line);
void DeleteVPointer(VPointer* pointer, const char* sourceFile, long line);

// The caller's file and line for the creation and free functions.
#define VP_HERE SourceFileName(__FILE__), __LINE__

// Moving -----------------------------------------------------------------------
// To the first element of the next block / the last element of the previous one.
// 1, or 0 at the end of the record (the pointer stays on its end element and the
// overrun is counted) or on failure.
int NextPage(VPointer* pointer);
int PrevPage(VPointer* pointer);
// To an absolute sample position (0 .. length - 1); 1 or 0. No overview rebuild.
int MovePointer(VPointer* pointer, int32_t position);
// count elements forward across blocks; stops at the record's end. 1 or 0.
int SkipSamples(VPointer* pointer, int32_t count);
// The sample position the pointer stands on (-1 for a null pointer).
int32_t GetPointerPosition(const VPointer* pointer);

// Progress ---------------------------------------------------------------------
void StartProgress(VPointer* pointer, int32_t from, int32_t to, int textId);
void StartProgressGlobal(int32_t from, int32_t to, int textId);
void SetProgress(int32_t value);
void StopProgress();
void EndProgress();

// Abort checks -----------------------------------------------------------------
void CheckUserAbort(VPointer* pointer);
void CheckUserAbortSimple();
int IsOwnWindowForeground();

// Overview ---------------------------------------------------------------------
// Recomputes the level-1 overview values that the pointer's current block covers
// (only in rebuild mode). keep 1 keeps the level-1 pointer in vp_SubPointer.
int BuildSubSampleForPage(VPointer* pointer, int keep);

// Gives the pointer a new random start in the dither noise table (the page cache
// calls it for every block a pointer takes).
void NewDitherStart(VPointer* pointer);

// Element access ---------------------------------------------------------------
// Inline: these run once per sample in every effect loop. Reads return a float
// (the integer value for 8- and 16-bit data); stores round to the nearest integer
// and clip to the element's range by the same rule as every other conversion of
// the store (Conv.h), so a processed value lands where a direct writer puts it.
// Another element size does nothing and reads 0. A null pointer reads 0 and
// stores nothing.

namespace vp_detail {
inline void Store(VPointer* p, float value)
{
    switch (p->vp_ElemSize) {
    case 1:
        *reinterpret_cast<int8_t*>(p->vp_Pos) =
            static_cast<int8_t>(RoundToIntSample(value, -128, 127));
        break;
    case 2:
        *reinterpret_cast<int16_t*>(p->vp_Pos) =
            static_cast<int16_t>(RoundToIntSample(value, -32768, 32767));
        break;
    case 4:
        *reinterpret_cast<float*>(p->vp_Pos) = value;
        break;
    default:
        break;
    }
}
void StoreDithered16(VPointer* p, float value);
inline void StoreDithered(VPointer* p, float value)
{
    if (p->vp_ElemSize == 2)
        StoreDithered16(p, value);
    else
        Store(p, value);
}
// One element forward; at the block end on to the next block.
inline void Forward(VPointer* p)
{
    uint8_t* pos = p->vp_Pos + p->vp_ElemSize;
    p->vp_Pos = pos;
    if (pos >= p->vp_BlockEnd) [[unlikely]]
        NextPage(p);
}
// One element back; below the block start on to the previous block. The pointer is
// never formed below the block's memory: standing on the first element already
// means the step leaves the block.
void StepBackAcross(VPointer* p);
inline void Back(VPointer* p)
{
    if (p->vp_Pos > p->vp_BlockStart) [[likely]]
        p->vp_Pos -= p->vp_ElemSize;
    else
        StepBackAcross(p);
}
} // namespace vp_detail

inline float PeekSample(const VPointer* p)
{
    if (!p)
        return 0.0f;
    switch (p->vp_ElemSize) {
    case 1:
        return *reinterpret_cast<const int8_t*>(p->vp_Pos);
    case 2:
        return *reinterpret_cast<const int16_t*>(p->vp_Pos);
    case 4:
        return *reinterpret_cast<const float*>(p->vp_Pos);
    default:
        return 0.0f;
    }
}
inline void PokeSample(VPointer* p, float value)
{
    if (p)
        vp_detail::Store(p, value);
}
inline float GetNextSample(VPointer* p)
{
    if (!p)
        return 0.0f;
    float value = PeekSample(p);
    vp_detail::Forward(p);
    return value;
}
inline float GetPrevSample(VPointer* p)
{
    if (!p)
        return 0.0f;
    float value = PeekSample(p);
    vp_detail::Back(p);
    return value;
}
inline void PutNextSample(VPointer* p, float value)
{
    if (!p)
        return;
    vp_detail::Store(p, value);
    vp_detail::Forward(p);
}
inline void PutPrevSample(VPointer* p, float value)
{
    if (!p)
        return;
    vp_detail::Store(p, value);
    vp_detail::Back(p);
}
inline void PokeSampleDithered(VPointer* p, float value)
{
    if (p)
        vp_detail::StoreDithered(p, value);
}
inline void PutNextSampleDithered(VPointer* p, float value)
{
    if (!p)
        return;
    vp_detail::StoreDithered(p, value);
    vp_detail::Forward(p);
}
inline void PutPrevSampleDithered(VPointer* p, float value)
{
    if (!p)
        return;
    vp_detail::StoreDithered(p, value);
    vp_detail::Back(p);
}
// `count` values from the pointer on into `out`, and `count` values put from it, dithered, the
// pointer left behind them: the same values, the same pages entered in the same order (and so
// the same dither noise) as that many GetNextSample or PutNextSampleDithered calls, a block at a
// time.
void GetNextSamples(VPointer* p, float* out, int64_t count);
void PutNextSamplesDithered(VPointer* p, const float* values, int64_t count);
// `count` 16-bit values put from the pointer on, the pointer left behind them: the same as that
// many PutNextSample calls, a block at a time (a 16-bit record takes them as they are).
void PutNextSamples16(VPointer* p, const int16_t* values, int64_t count);
inline void SkipSample(VPointer* p)
{
    if (p)
        vp_detail::Forward(p);
}
inline void BackSample(VPointer* p)
{
    if (p)
        vp_detail::Back(p);
}
