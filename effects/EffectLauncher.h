#pragma once
// The effect launcher: the one path every dialog effect of a wave project or of the selected
// objects of a VIP runs through.
//
// A document command names an effect by its EffectType code. The launcher's Qt half
// (effects/ui/EffectDialogs.h, ApplyFunction) stops playback, puts the range the effect will
// see in place, checks the bit depth and runs the effect's dialog; this half then checks that
// the project may be written, takes the undo copy, makes room for effects that change the
// length, calls the effect's engine through the dispatcher (RunFunction), moves the result into
// place and cleans up. On a VIP it runs per selected object on the object's source wave
// project, in place or on a copy appended to the source (by the type's bit of
// EffectCopyOptions), and ends with an undo snapshot of the VIP.
//
// kEffectTypes is the table that binds a code to its command, dialog, engine, names and copy
// rules. A type whose engine is not built has no entry, so the launcher refuses its code and
// the document greys its command; each effect that lands adds its row.
//
// Positions are frames; a channel record's positions are multiplied by its channel count (2
// for an interleaved stereo record). Everything runs on the GUI thread inside one call; the
// modal dialogs and the abort question pump messages.

#include <cstdint>
#include <span>

struct PlayListEntry;
struct ProjektInfo;

// Effect type codes.
enum EffectType : int32_t {
    EFFECT_NORMALIZE = 1,
    EFFECT_PARA_EQ = 2,
    EFFECT_GRAPH_EQ = 3,
    EFFECT_DYNAMICS = 4,
    EFFECT_NOISE_REDUCTION = 5,
    EFFECT_DC_REMOVAL = 8,
    EFFECT_CHANNEL_SWAP = 9,
    EFFECT_DECLIP = 10,
    EFFECT_NOTHING = 14,
    EFFECT_TIME_STRETCH = 15,
    EFFECT_PITCH_SHIFT = 16,
    EFFECT_RESAMPLE = 17,
    EFFECT_REVERB = 30,
    EFFECT_CONVOLUTION = 31,
    EFFECT_FFT_FILTER = 32,
    EFFECT_NOISE_REMOVAL = 34,
    EFFECT_DEHISSER = 35,
    EFFECT_STEREO_ENHANCER = 36,
    EFFECT_MULTIBAND = 37,
    EFFECT_PLUGINS = 38,
};

// Run modes, the last argument of RunFunction.
enum RunMode : int32_t {
    RUN_WAVE_COPY = 1,
    RUN_WAVE_IN_PLACE = 2,
    RUN_OBJECT_COPY = 3,
    RUN_OBJECT_IN_PLACE = 4,
    RUN_PREVIEW_COPY = 5,
    RUN_PREVIEW_RENDER = 6,
    RUN_VIP_PREVIEW_COPY = 7,
    RUN_VIP_PREVIEW_RENDER = 8,
};

// What an engine gets: the arguments of RunFunction. With onCopy clear the engine works in
// place on [left, right) of src (dest = left); with it set the result goes to dest of dst.
struct EffectRun {
    ProjektInfo* er_Dst;
    ProjektInfo* er_Src;
    void* er_DialogResult;   // the settings record some dialogs return; others ignore it
    PlayListEntry* er_Object;
    int32_t er_Type;
    int32_t er_Left;
    int32_t er_Right;
    int32_t er_Dest;
    int32_t er_OnCopy;
    double* er_Factor;       // the length factor; an engine may replace it
    int32_t er_Mode;
};

// 1 on success, 0 when it refused (after its own message) or the user aborted.
using EffectEngine = int (*)(const EffectRun& run);

// One row of the effect table.
struct EffectTypeInfo {
    int32_t et_Code;
    unsigned et_Command;       // the menu command that runs it
    int32_t et_DialogId;       // IDD of its dialog; 0: none (runs without asking)
    EffectEngine et_Engine;
    const char* et_ShortName;  // marker text of copy runs on VIP objects; null: none
    int32_t et_LongNameId;     // string id naming the VIP undo snapshot; 0: none
    uint32_t et_CopyBit;       // its bit in EffectCopyOptions; 0: in place only
    bool et_AlwaysCopy;        // works on a copy on wave projects and VIPs alike
    bool et_FirstCopy;         // its engine works in place: a run on a copy copies first
    bool et_PreviewCopy;       // its preview processes a copy of the source
    int32_t et_TestMode;       // unit mode of its dialog's real-time test; 0: none
};

std::span<const EffectTypeInfo> EffectTypes();
// The row of a code, or null when the code has no effect (yet).
const EffectTypeInfo* FindEffectType(int32_t code);
// Adds the row of an effect whose engine lives in a library above this one (the spectral
// effects); app/ registers them at start-up. A code already in the table is left as it is.
void RegisterEffectType(const EffectTypeInfo& row);
const EffectTypeInfo* FindEffectTypeByCommand(unsigned command);

// Launcher state that lives for the program run. EffectCopyOptions holds one copy bit per type
// (0 at start-up); StretchFactor is the length factor x the time/pitch dialog sets.
extern uint32_t EffectCopyOptions;
extern double StretchFactor;
// Sets or clears a type's copy bit from its dialog's check box; the word is kept in the
// settings' "UndoFunctionFlags", which is written back at exit (it is not read back at start).
void SetEffectCopyBit(uint32_t bit, bool on);
// 1 while an engine runs on a copy: the abort question then warns that positions change.
extern int32_t AbortWarnLength;
// Set by the real-time tests of the FFT filter and the noise removal when they allocate; the
// clean-up frees their state and clears them.
extern int16_t FftFilterRtAllocated;
extern int16_t NoiseRtAllocated;

// Messages.
inline constexpr int IdsTooLarge2GB = 623;
inline constexpr int IdsDiskSpaceQuestion = 61407;
inline constexpr int IdsContinue = 61247;
inline constexpr int IdsCancelRun = 61368;
inline constexpr int IdsDataToClip = 61376;  // "Daten werden ins Clip kopiert..."
inline constexpr int IdsCreateUndoFile = 176;
inline constexpr int IdsCreatePreview = 264;

// Whether a run of the type on the project works on a copy.
int EffectWorksOnCopy(const ProjektInfo* project, const EffectTypeInfo& type);
int EffectWorksOnCopy(const ProjektInfo* project, int32_t type);
int EffectCopiesRangeFirst(int32_t type);
// The room a run on a copy needs, as a factor of the range length.
double EffectLengthFactor(int32_t type);
// 1 when the data may be processed (more than 8 bits: the project's first channel record, or
// the source record of every selected object of a VIP); else message 61417 and 0.
int CheckEffectBitDepth(const ProjektInfo* project);
// A marker at position named "<short name> MM/DD/YY HH:MM:SS".
void FunctionHistoryName(ProjektInfo* wave, int32_t position, int32_t type);
int32_t EffectLongNameId(const ProjektInfo* project, int32_t type);
// Copies [from, from + count) of every channel record of src to "to" of the same-numbered
// record of dst. 1, or 0 when a run failed or the user stopped it.
int CopyProjektRange(ProjektInfo* src, ProjektInfo* dst, int32_t from, int32_t count, int32_t to, int textId);
// Sets a project's length in frames, resizing every channel record of a wave project. 0 when
// refused: the size limit (message 623), too little free space ("Abbruch" in question 61407),
// or a record that cannot take the length (all records then keep the old length).
int SetProjektLength(ProjektInfo* project, int32_t n);

// The dispatcher: copies the range first for types that need it, then runs the engine.
int RunFunction(ProjektInfo* dst, ProjektInfo* src, void* dialogResult, PlayListEntry* object, int32_t type,
                int32_t left, int32_t right, int32_t dest, int32_t onCopy, double* factor, int32_t mode);
// The same with a row that need not be in the table (the launcher's own tests run their
// engines through it).
int RunFunction(const EffectTypeInfo& info, ProjektInfo* dst, ProjektInfo* src, void* dialogResult,
                PlayListEntry* object, int32_t left, int32_t right, int32_t dest, int32_t onCopy,
                double* factor, int32_t mode);

// The launcher's steps after the dialog: the write check, the wave or VIP steps and the
// clean-up. 1 when the effect ran (also when the user aborted it), 0 when nothing was done.
int RunEffectSteps(ProjektInfo* project, const EffectTypeInfo& info, void* dialogResult);

// A VIP's first selected object's stretch: [source start, source end), for a loop object
// [min(source start, loop start), loop end).
void ObjectStretch(const PlayListEntry* object, int32_t* s, int32_t* e);
// Makes the stretch the range of the object's source project.
void SelectObjectStretch(const PlayListEntry* object);
