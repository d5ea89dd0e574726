// Input units: opening a unit of AIUTable on a wave-in device, queueing its buffers, starting,
// the handler of every recorded buffer, stopping and closing.
//
// A unit goes closed -> (OpenAIU) opened -> (PreloadAIU) preloaded -> (StartAIU) running ->
// (StopAIU) stopped -> (CloseAIU) closed; it is opened afresh for every recording and every run
// of input monitoring. Unit 0 serves the record dialog and its monitor; unit n serves wave-in
// device n in multi-device recording.
//
// The driver hands each filled buffer back as MM_WIM_DATA on the GUI thread; WimData unprepares
// it, ProcessInputBuffer writes it (engine/record/RecordWrite.h) and queues it again at once. A stopped
// unit drops what comes back.
//
// The windows that show a recording (the record dialogs) register one RecordWindows object while
// they are open; the unit tells it of every buffer, of a stop key and of a failed write.
//
// GUI thread only. CloseAIU pumps the driver's messages while it waits.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Driver.h"

struct RU;
struct InputInstance;
struct ProjektInfo;

// ---- Process-wide state of the recorder ----------------------------------------------------

extern int32_t RecordActive;       // a recording runs
extern int32_t MonitorActive;      // an input monitor runs
// The monitor comes back after a recording (and starts with the record dialog) while this is
// set; turning the monitor off clears it.
extern int32_t ResumeMonitor;
extern int32_t WaitingForSync;     // a recording waits for the time code
// The record dialog is open: a sync start then belongs to its waiting recording, and without
// one the chase does not start playback under it.
extern int32_t RecordDialogOpen;
// Device format of the last opened unit: 0 16-bit, 4 24-bit, 5 32-bit.
extern int32_t RecordFormat;
// Input frames per output frame of the rate conversion (1.0: none).
extern double RecordConvRatio;
// rate / 44,100 while recordings are converted to 44.1 kHz, else 1.0.
extern double Record441Factor;
// Takes kept since the record dialog or the multi-device recording started.
extern int32_t KeptTakes;

// Format codes of ru_Format.
enum : int32_t {
    RECFORMAT_16 = 0,
    RECFORMAT_24 = 4,
    RECFORMAT_32 = 5,
};

// Bits of the settings word Flags the recorder reads.
enum : uint32_t {
    RECFLAG_PUNCH_IN = 0x4,
    RECFLAG_LIVE_INPUT = 0x8,
    RECFLAG_PLAY_WHILE_RECORDING = 0x200,
    RECFLAG_VIP_OBJECTS = 0x400,
    RECFLAG_WAV = 0x800,
    RECFLAG_KEEP_SPEED = 0x400000,
    RECFLAG_TO_44100 = 0x800000,
    RECFLAG_24BIT = 0x1000000,
    RECFLAG_POSITIONED = 0x20C, // any of them: the recording runs together with playback
};

// The largest channel file a recording writes.
inline constexpr int64_t MaxRecordFileBytes = 2140000000;

// ---- What the record dialogs hear -------------------------------------------------------------

enum class RecordEnd {
    StopKey,     // Escape (or the right mouse button) while recording
    WriteFailed, // the disk is full, a write failed or a file reached its size limit
    SyncStopped, // the sync source that started the recording stopped or jumped
};

class RecordWindows {
public:
    virtual ~RecordWindows() = default;
    // After every recorded buffer of unit (the counters are up to date).
    virtual void RecordBuffer(RU*) {}
    // After every monitored buffer (ru_Level holds its peaks).
    virtual void MonitorBuffer(RU*) {}
    // The samples of every monitored buffer (16-bit, interleaved as recorded), before the buffer
    // is queued again.
    virtual void MonitorData(RU*, const void* /*data*/, int32_t /*bytes*/) {}
    // The recording of unit is to end: the buffer was not queued again.
    virtual void RecordEnded(RU*, RecordEnd) {}
    // The unit lost buffers: the window's title shows text.
    virtual void RecordErrors(RU*, const char*) {}
    // The playback of project stopped (its end or a stop) while a recording ran.
    virtual void PlaybackStopped(ProjektInfo*) {}
    // The sync source started while this window's recording waits for it (WaitingForSync): the
    // window prepares and preloads its unit and leaves it for the driver to start at the chase
    // target. 1 when that happened (or its recording runs already), 0 when nothing of this
    // window waits or the preparation failed.
    virtual int StartWaitingRecording() { return 0; }
    // The window that shows recordings now (a stack of windows: its newest open one, or null
    // when none is open).
    virtual RecordWindows* InCharge() { return this; }
};

// Installs what the engine tells of recordings (null: nothing); returns the one before. The
// program installs its RecordWindowStack once; tests install their stand-ins.
RecordWindows* SetRecordWindows(RecordWindows* windows);
// The window that shows recordings now, null when none does (the engine then ends what a
// window would have ended itself).
RecordWindows* GetRecordWindows();
// What is installed (the wiring test).
RecordWindows* InstalledRecordWindows();

// The windows that show recordings come and go (the record dialogs, the multitrack dialogs, the
// input scope, a VIP's play-along while it records); the newest one still open hears what the
// engine tells. A window joins the program's stack while it is open and leaves it when it
// closes, in any order: a window that closes under a newer one leaves the newer one in charge.
class RecordWindowStack final : public RecordWindows {
public:
    // Puts the window on top (a window that is in already keeps its place).
    void Join(RecordWindows* window);
    void Leave(RecordWindows* window);
    // The window in charge, or null.
    RecordWindows* Top() const { return m_windows.empty() ? nullptr : m_windows.back(); }

    void RecordBuffer(RU* unit) override;
    void MonitorBuffer(RU* unit) override;
    void MonitorData(RU* unit, const void* data, int32_t bytes) override;
    void RecordEnded(RU* unit, RecordEnd why) override;
    void RecordErrors(RU* unit, const char* text) override;
    void PlaybackStopped(ProjektInfo* project) override;
    int StartWaitingRecording() override;
    RecordWindows* InCharge() override { return Top(); }

private:
    std::vector<RecordWindows*> m_windows;
};
// The program's stack (installed by the program's wiring, and by tests of the windows).
RecordWindowStack& ProgramRecordWindows();

// A window's membership of the program's stack for the lifetime of a scope.
class ScopedRecordWindow {
public:
    explicit ScopedRecordWindow(RecordWindows& window) : m_window(window) { ProgramRecordWindows().Join(&m_window); }
    ~ScopedRecordWindow() { ProgramRecordWindows().Leave(&m_window); }
    ScopedRecordWindow(const ScopedRecordWindow&) = delete;
    ScopedRecordWindow& operator=(const ScopedRecordWindow&) = delete;

private:
    RecordWindows& m_window;
};

// ---- Units -----------------------------------------------------------------------------------

// Opens the unit on device for targets (1 or 2) with storage flags (the targets' storage flags;
// 0x80 asks for a stereo input into one interleaved target). bits is 16 from every caller: the
// 24-bit setting (Flags 0x1000000) asks the device for 32, then 24 bits. 1 / 0; a failure leaves
// the unit closed with nothing allocated.
int OpenAIU(RU* unit, int32_t rate, int32_t bits, uint32_t flags, int32_t targets, int32_t device,
            DriverWindow window, int32_t frames, int32_t count);
// Queues every buffer in mode (INPUT_MONITOR or INPUT_RECORD). A failure stops and closes.
int PreloadAIU(RU* unit, int32_t mode);
int QueueInputBuffer(WAVEHDR* header, int32_t bytes, int32_t mode);
// startNow 1: records at once; 0: the driver starts it with the output or the chase.
int StartAIU(RU* unit, int32_t startNow);
// The handler of MM_WIM_DATA; 1.
int WimData(HWAVEIN handle, WAVEHDR* header);
void ProcessInputBuffer(InputInstance* instance, WAVEHDR* header);
int StopAIU(RU* unit);
// Resets the device, waits at most 2000 ms for its buffers, closes it and frees the unit's
// memory. A device that refuses to close keeps its buffers.
int CloseAIU(RU* unit);
void CloseAllAIU();
int AllInputUnitsIdle();
int SendDriverRateMessage(RU* unit, double factor);
int SendDriverMonitorMessage(RU* unit, int32_t punchedIn);

// Hands a driver message to WimData; 1 when it was an input message.
int DispatchInputMessage(const DriverMessage& message);

// Frames of one record buffer: StudioBuffer while recording with playback or live input, else
// RecordBuffer (both at least 64).
int32_t RecordBufferFrames();
// The wave-in device's name, or its number.
void InputDeviceName(int32_t device, char* out, int size);

// Texts of the units.
inline constexpr int IdsCannotRecordFormat = 61333;
inline constexpr int IdsCannotOpenInput = 61231;
inline constexpr int IdsCannotPrepareInput = 61233;
inline constexpr int IdsCannotAddInput = 61386;
inline constexpr int IdsCannotCloseInput = 61360;
inline constexpr int IdsFileTooLarge = 623;
inline constexpr int IdsOverloaded = 300;
inline constexpr int IdsRecordErrors = 1602;
inline constexpr const char* InputNotPreloadedText = "StartAIU: Unit is not PreLoaded";
