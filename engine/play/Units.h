// The engine's unit tables: one playback unit (PU) per output device plus the two virtual AUX
// units, one record unit (RU) per input device.
//
// A playback unit owns one output device and a ring of up to ten buffers. Every buffer has a
// wave header (what the device sees) and a WaveInstance (what the engine knows of it: its unit,
// its index, the play position it carries, whether it was sent or came back). The header's user
// word points at its instance, so a returned header leads back to its unit.
//
// The driver layer receives a unit's address as the first argument of its device calls, so the
// units live in two fixed global tables that never move. The records live in memory only: no
// byte image of them reaches a file, and the driver carries the address without reading the
// record, so they use natural types. The store's start-up numbers them (InitPrim); everything
// else in the records belongs to the playback and record code (engine/play/OutputUnits.h).
//
// GUI thread only: the device threads never touch a unit; they post messages that the GUI
// thread hands to the engine.
#pragma once

#include <cstdint>

#include "platform/Driver.h"

struct ProjektInfo;
struct MMFile;
struct WaveInstance;

constexpr int32_t AOUCount = 34; // playback units: up to 32 output devices and two AUX units
constexpr int32_t AIUCount = 32; // record units
// Buffers a ring has room for; the settings keep the count used within 2..9.
constexpr int32_t MaxUnitBuffers = 10;

// pu_State
enum : int32_t {
    AOU_CLOSED = 0,
    AOU_OPENED = 0x100,
    AOU_PRELOADED = 0x200,
    AOU_RUNNING = 0x300,
    AOU_STOPPED = 0x400,
    AOU_RESET = 0x500,
};

// pu_Mode: who fills the unit's buffers. The test modes play a project through an effect
// dialog's real-time test; their fillers belong to the effects (engine/EngineHooks.h).
enum UnitMode : int32_t {
    UNIT_PROJECT = 1,
    UNIT_EQ_TEST = 3,
    UNIT_PARAM_EQ_TEST = 5,
    UNIT_DYNAMICS_TEST = 7,
    UNIT_FFT_FILTER_TEST = 30,
    UNIT_DSP7_TEST = 31,
    UNIT_NOISE_REMOVAL_TEST = 32,
    UNIT_DEHISSER_TEST = 34,
    UNIT_PLUGIN_TEST = 37,
    UNIT_FILEDATA = 100,
};

// pu_Kernel: sample layout of the output for the sample kernels.
enum : int32_t {
    KERNEL_16 = 0,
    KERNEL_PACKED24 = 4,
    KERNEL_32 = 5,
};

// pu_EndState
enum : int32_t {
    END_PLAYING = 0,
    END_SILENCE = 1,   // the data ended; the following buffers are silence
    END_LASTFILL = 2,  // the buffer being filled is the last
    END_LASTBACK = 3,  // the last buffer came back
};

// wi_State
enum : int32_t {
    WI_NEW = 0,
    WI_SENT = 1,
    WI_RETURNED = 2,
};

// State of the 16-bit varispeed kernels.
struct Resample16State {
    const int16_t* rs_Source;
    int16_t* rs_Target;
    uint32_t rs_Phase;     // 16.16
    uint32_t rs_PrevFrame; // left in the low half, right in the high half
    uint32_t rs_Kept;      // kept unchanged by the kernels
};

// State of the 24- and 32-bit varispeed kernels.
struct Resample24State {
    const uint8_t* rs_Source;
    uint8_t* rs_Target;
    uint32_t rs_Phase;     // 16.16
    int32_t rs_PrevLeft;
    int32_t rs_PrevRight;
};

struct PU {
    int32_t pu_Unit; // the unit's index in AOUTable

    // The ring.
    WaveInstance* pu_Instances[MaxUnitBuffers];
    WAVEHDR* pu_Headers[MaxUnitBuffers];
    uint8_t* pu_Data[MaxUnitBuffers];
    uint8_t* pu_PrevData[MaxUnitBuffers]; // entry i: data of buffer i-1; entry 0: of the last
    int32_t pu_Bytes;                     // one buffer: frames x channels x bytes per sample
    int32_t pu_DataAlloc;                 // bytes each data buffer was allocated with

    // Work buffers.
    uint8_t* pu_Scratch;                  // shared (sb_Scratch)
    int32_t pu_ScratchBytes;
    uint8_t* pu_SpeedBuffer;              // source buffer of the varispeed resampler
    int32_t pu_SpeedAlloc;
    uint8_t* pu_WorkBuffer;               // pu_Bytes x 2 + 1000 bytes
    int32_t pu_WorkAlloc;
    uint8_t* pu_ChannelBuffers[2];        // shared (sb_ChannelBuffers)
    int32_t pu_ChannelBytes[2];

    int32_t pu_Count;       // buffers in the ring
    int32_t pu_Frames;      // frames per buffer
    int32_t pu_ReadFrames;  // source frames to read for the buffer being filled
    int32_t pu_State;
    int32_t pu_Bits;        // 16, 24 or 32 (8 in file mode with an 8-bit file)
    int32_t pu_BytesPerSample;
    int32_t pu_Channels;    // 1 or 2
    int32_t pu_Rate;
    int32_t pu_Tracks;      // pi_Mode of the project
    uint32_t pu_StorageFlags;
    HWAVEOUT pu_Handle;
    int32_t pu_Device;      // -1: no device (rendering)
    DriverWindow pu_Window; // receives the device's buffer-done messages
    ProjektInfo* pu_Projekt;
    int32_t pu_InFlight;    // buffers written to the device and not yet back
    int32_t pu_FirstChannel;
    int32_t pu_EndChannel;
    int32_t pu_Position;    // play position in project samples
    int32_t pu_RangeStart;
    int32_t pu_RangeEnd;
    int32_t pu_WriteIndex;  // frames already placed in the buffer being filled
    int32_t pu_Current;     // ring buffer being filled
    int32_t pu_CursorDrawn;
    int32_t pu_Cursor;      // -1: remove the cursor
    int32_t pu_Mode;        // UnitMode
    int32_t pu_Master;      // carries the play clock and the cursor
    int32_t pu_ShownFilled;
    int32_t pu_MaxFilled;
    int32_t pu_Underruns;

    Resample16State pu_Resample16;
    Resample24State pu_Resample24;
    double pu_SpeedFraction16; // the track mixer's carried varispeed fraction, 16-bit output
    double pu_SpeedFraction24; // the same for 24- and 32-bit output
    int32_t pu_EndState;
    float* pu_MixBuffer;       // the track mixer's two float mix buffers, used alternately
    float* pu_SpareMixBuffer;
    int32_t pu_FloatBytes;     // frames x 16
    uint32_t pu_ReturnTime;    // millisecond clock when the last buffer came back
    uint32_t pu_RefillTime;    // millisecond clock when the last refill ended (0: not yet)
    int32_t pu_BufferMs;
    int32_t pu_LoadCount;
    int32_t pu_LoadBusy;
    float pu_Load;             // 1.0: refilling takes as long as playing
    int32_t pu_LoadSpare[3];   // cleared with the load counters
    int32_t pu_Kernel;
    uint32_t pu_DriverOptions; // bit 0: bit 0x4000 of the synchronisation settings word
    int32_t pu_PrevFrames;
    void* pu_PrevMix;
    void* pu_PrevOut;
    void* pu_PrevDeviceBuffer;
    void* pu_PrevSourceBuffer;
    double pu_PrevSpeed;
    int32_t pu_SpeedFrames;
    ProjektInfo* pu_MixFile;   // wave project receiving the master mix ("Mix in Datei")
    int64_t pu_TotalFrames;    // frames sent in project mode
    MMFile* pu_File;           // file mode: the open wave file
    int64_t pu_FileBytes;      // file mode: sample bytes still to play
    int32_t pu_FileSampleBytes;
    int32_t pu_PlayMode;       // copy of the project's play-mode word taken at open
};

// Ties a ring buffer to its unit; the header's user word points at it.
struct WaveInstance {
    WAVEHDR* wi_Header;      // its own header
    int32_t wi_Cleared;      // cleared at every send
    int32_t wi_Position;     // play position stamped when the buffer was filled
    int32_t wi_Last;         // the last buffer of the play
    HWAVEOUT wi_Handle;
    uint8_t* wi_Data;
    PU* wi_Unit;
    int32_t wi_Index;
    double wi_Frames;        // source frames the buffer covers
    int32_t wi_State;        // WI_NEW, WI_SENT, WI_RETURNED
    WAVEHDR* wi_WriteHeader; // the header this instance writes: the ring's previous buffer's
    int32_t wi_Skip;         // buffer 0 only: its first send writes nothing
};

struct RU;

// ru_State: the states of the output units (AOU_OPENED .. AOU_STOPPED) serve the input units too.

// What a recorded buffer is queued for (ii_Mode).
enum : int32_t {
    INPUT_MONITOR = 1,
    INPUT_RECORD = 2,
};

// Ties an input buffer to its unit; the header's user word points at it.
struct InputInstance {
    WAVEHDR* ii_Header;
    int32_t ii_Mode;    // INPUT_MONITOR or INPUT_RECORD
    HWAVEIN ii_Handle;
    uint8_t* ii_Data;
    RU* ii_Unit;
    int32_t ii_Index;
};

struct SampleInfo;

// One input unit: a wave-in device, its buffers, its format and every counter of one recording
// or one run of input monitoring. Two of most fields: one per target (a stereo input may feed
// two mono targets).
struct RU {
    int32_t ru_Unit; // the unit's index in AIUTable

    InputInstance* ru_Instances[MaxUnitBuffers];
    WAVEHDR* ru_Headers[MaxUnitBuffers];
    uint8_t* ru_Buffers[MaxUnitBuffers];   // ru_BufferBytes + 1000 bytes each
    int32_t ru_BufferBytes;                // bits / 8 x device channels x buffer frames
    uint8_t* ru_Work[2];                   // per-target split buffers (two targets)
    int32_t ru_WorkFrames;
    uint8_t* ru_Peaks[2];                  // per-target overview peaks of one buffer
    int32_t ru_PeakCount;
    uint8_t* ru_ConvOut;                   // rate conversion output
    uint8_t* ru_ConvIn;                    // carried frames followed by the new buffer
    int32_t ru_CarryFrames;
    uint8_t ru_Carry[64];                  // the carried frames in the device format
    uint8_t* ru_Conv[2];                   // per-target format conversion buffers
    int32_t ru_ConvBytes;
    int32_t ru_AllocBytes[6];              // sizes the work buffers were allocated with
    int32_t ru_BufferCount;
    int32_t ru_First;                      // 1 for the unit that leads the recording
    int32_t ru_State;
    int32_t ru_Bits;                       // device sample bits: 16, 24 or 32
    int32_t ru_BytesPerSample;
    int32_t ru_DeviceChannels;
    int32_t ru_Rate;
    int32_t ru_Targets;                    // 1, or 2 (left and right into two mono targets)
    uint32_t ru_Flags;                     // storage flags of the targets
    int32_t ru_SavedSampleLength[2];
    int32_t ru_SavedProjektLength[2];
    int32_t ru_SampleLength[2];
    int32_t ru_ProjektPos[2];
    HWAVEIN ru_hWaveIn;
    int32_t ru_Device;                     // -1: none
    DriverWindow ru_Window;
    SampleInfo* ru_Sample[2];
    SampleInfo* ru_PeakSample[2];
    ProjektInfo* ru_Target[2];
    int32_t ru_TargetOn[2];
    int32_t ru_Track[2];
    char ru_FileName[2][260];
    ProjektInfo* ru_Vip;
    int32_t ru_Take;
    int32_t ru_MarkerNo;
    int32_t ru_InFlight;
    int32_t ru_StartPos;
    ProjektInfo* ru_DialogProjekt;
    int64_t ru_BytesWritten[2];
    int64_t ru_PeakBytesWritten[2];
    int32_t ru_LastShown;
    int32_t ru_MaxReturned;
    int32_t ru_Errors;
    int32_t ru_EndPos;
    int32_t ru_PeakRemainder;
    // The overview group of each hard-disk target that the last buffer left unfinished: its
    // extremes per channel over the values up to ru_GroupEnd (a write that starts elsewhere
    // reads the group's earlier values back from the record).
    float ru_GroupHi[2][2];
    float ru_GroupLo[2][2];
    int32_t ru_GroupEnd[2];
    int32_t ru_Level[4];                   // peaks of the last buffer (16-bit scale); 2 spare
    int32_t ru_Recorded;                   // frames recorded so far
    int32_t ru_Format;                     // 0 16-bit, 4 24-bit, 5 32-bit device format
    int32_t ru_Status;                     // bit 1: targets prepared, not yet finished
    int32_t ru_PunchIn, ru_PunchOut;
    int32_t ru_PunchInPos[2];
    int32_t ru_PunchOutPos[2];
    int32_t ru_RecordPos;
    int32_t ru_PunchBuffers;
    int32_t ru_RangeLeft, ru_RangeRight;
    int32_t ru_PunchState;                 // 1 waiting, 2 punched in, 4 punched out
    int32_t ru_PunchCount;
    int32_t ru_TargetCount;
    // Take descriptions: left (-1 until punched in), right, first channel, last channel.
    int32_t ru_Takes[2][4];
    uint8_t* ru_LiveRing[MaxUnitBuffers];
    int32_t ru_LiveWrite;
    int32_t ru_LiveRead;
    uint8_t* ru_LiveCurrent;
    // Each unit converts with its own interpolator state, so two units converting at once
    // never disturb each other.
    Resample16State ru_Resample16;
    Resample24State ru_Resample24;
};

extern PU AOUTable[AOUCount];
extern RU AIUTable[AIUCount];
