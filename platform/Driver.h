// The driver library: wave-out, wave-in and MIDI devices, a timer and the synchronisation
// engine, with every notification delivered as a message to a window on the GUI thread.
//
// Design notes
// - The engine is written against the multimedia conventions of the original platform: result
//   codes (0 = success, MMSYSERR_* / WAVERR_*), wave headers with WHDR_* flags, PCM formats,
//   and buffer-done messages (MM_WOM_DONE, MM_WIM_DATA, MM_MIM_DATA) sent to the window that
//   opened the device. This header keeps those conventions so the engine reads like its
//   description; underneath, PortAudio plays and records and RtMidi carries MIDI.
// - Devices are numbered 0..n-1 per kind. Real devices come first, then the virtual devices of
//   platform/VirtualDevices.h (an output that consumes buffers at real-time pace or as fast as
//   possible, an input fed by a tone or a WAV file, a MIDI loop-back port), so the program and
//   its tests run on machines without a sound card.
// - Threads: every call here is made on the GUI thread. Devices run on threads of their own
//   (PortAudio's callback, the virtual devices' threads, RtMidi's reader, the timer thread);
//   those threads never call into the engine. They post DriverMessage records into one
//   lock-free queue; PumpDriverMessages() hands them to the installed handler on the thread
//   that pumps. The GUI installs a wake hook (it posts an event to its main loop, which then
//   pumps); tests pump directly.
// - A device thread and the GUI thread share a wave header's dwFlags and dwBytesRecorded: the
//   driver writes them atomically; read them with WaveHeaderFlags() while the header is queued.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Result codes and their English texts --------------------------------------------------

using MMRESULT = uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr MMRESULT WAVERR_SYNC = 35;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOMAP = 66;
constexpr MMRESULT MIDIERR_NOTREADY = 67;
constexpr MMRESULT MIDIERR_NODEVICE = 68;
constexpr MMRESULT MIDIERR_INVALIDSETUP = 69;

// The English text of a result code, as the platform words it; never null. Unknown codes give
// the text of MMSYSERR_BADERRNUM.
const char* DriverErrorText(MMRESULT result);
// The platform's text calls: copy the text (truncated, NUL-terminated) into text. They return
// MMSYSERR_BADERRNUM for an unknown code (the text is still filled) and MMSYSERR_INVALPARAM
// for a null or empty buffer.
MMRESULT waveOutGetErrorText(MMRESULT result, char* text, uint32_t size);
MMRESULT waveInGetErrorText(MMRESULT result, char* text, uint32_t size);
MMRESULT midiOutGetErrorText(MMRESULT result, char* text, uint32_t size);
MMRESULT midiInGetErrorText(MMRESULT result, char* text, uint32_t size);

// ---- Formats, headers, handles --------------------------------------------------------------

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    uint16_t wFormatTag = WAVE_FORMAT_PCM;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

// A PCM format with block align and byte rate derived from the rest.
WAVEFORMATEX MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);

// Header flags.
constexpr uint32_t WHDR_DONE = 0x1;      // the device has finished with the buffer
constexpr uint32_t WHDR_PREPARED = 0x2;  // prepared (and not yet unprepared)
constexpr uint32_t WHDR_BEGINLOOP = 0x4; // accepted, no loop support
constexpr uint32_t WHDR_ENDLOOP = 0x8;
constexpr uint32_t WHDR_INQUEUE = 0x10;  // owned by the device

struct WAVEHDR {
    char* lpData = nullptr;
    uint32_t dwBufferLength = 0;
    uint32_t dwBytesRecorded = 0;
    uintptr_t dwUser = 0;
    uint32_t dwFlags = 0;
    uint32_t dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    uintptr_t reserved = 0;
};

// Reads a header's flags (atomically: a device thread may be setting WHDR_DONE right now).
uint32_t WaveHeaderFlags(const WAVEHDR* header);

struct DriverWaveOut;
struct DriverWaveIn;
using HWAVEOUT = DriverWaveOut*;
using HWAVEIN = DriverWaveIn*;

// The window a device reports to: an opaque value the GUI maps to its window (a pointer or an
// id); the driver only carries it.
using DriverWindow = void*;

// Open flags of the wave-out open: with CALLBACK_WINDOW every buffer's return is a message to
// the window; with CALLBACK_NULL no message is sent and the owner watches each header's
// WHDR_DONE (a player of its own beside the engine, whose messages the engine would take for
// its units').
constexpr uint32_t CALLBACK_NULL = 0x00000000;
constexpr uint32_t CALLBACK_WINDOW = 0x00010000;

// ---- Messages --------------------------------------------------------------------------------

// The open and close notifications exist for message maps that name them; this driver does
// not send them.
constexpr uint32_t MM_WOM_OPEN = 0x3BB;
constexpr uint32_t MM_WOM_CLOSE = 0x3BC;
constexpr uint32_t MM_WOM_DONE = 0x3BD;   // wParam = device handle, lParam = WAVEHDR*
constexpr uint32_t MM_WIM_OPEN = 0x3BE;
constexpr uint32_t MM_WIM_CLOSE = 0x3BF;
constexpr uint32_t MM_WIM_DATA = 0x3C0;   // wParam = device handle, lParam = WAVEHDR*
constexpr uint32_t MM_MIM_DATA = 0x3C3;   // wParam = type, lParam = data (below)
constexpr uint32_t MM_SMPTE_TIME = 20824;    // wParam = frame-type code 2..5, lParam = packed time
constexpr uint32_t MM_SMPTE_STOPPED = 20826; // time code stopped arriving

// MM_MIM_DATA types (wParam):
// - a MIDI status byte 0x80..0xFF: lParam = the short message packed as
//   status | data1 << 8 | data2 << 16 (sync handlers use 0xF2, 0xF8, 0xFA, 0xFB, 0xFC);
// - 0: a speed report while chasing with a sync velocity: dm_Value holds the ratio (1.0 =
//   nominal), lParam is 0 (the message carries the value itself, so nothing points into a
//   record that is gone once the handler returns);
// - 16..29: remote keys, even = pressed, odd = released: 16/17 rewind, 18/19 fast forward,
//   20/21 stop, 22/23 play, 24/25 record, 28/29 marker (notes 91, 92, 93, 94, 95 and 84 of the
//   common transport layout, note-on with velocity > 0 is a press, otherwise a release);
// - 30/31: shuttle forward/backward (controller 60, relative: 1..63 forward, 65..127
//   backward); lParam = the wheel value v, smaller = faster (v = 64 - ticks).
constexpr uint32_t MidiTypeSpeedReport = 0;
constexpr uint32_t MidiTypeRemoteFirst = 16;
constexpr uint32_t MidiTypeShuttleForward = 30;
constexpr uint32_t MidiTypeShuttleBackward = 31;

struct DriverMessage {
    DriverWindow dm_Window = nullptr;
    uint32_t dm_Message = 0;
    uintptr_t dm_WParam = 0;
    intptr_t dm_LParam = 0;
    double dm_Value = 0.0; // the ratio of a speed report
};

// Delivers one message to its window; runs on the thread that calls PumpDriverMessages.
using DriverMessageHandler = void (*)(const DriverMessage& message, void* context);
// Tells the GUI that messages wait; called on whatever thread posted (a device thread), once
// per transition from "nothing pending" to "something pending". Must be thread-safe and quick
// (e.g. post an event to the main loop that then calls PumpDriverMessages).
using DriverWakeHook = void (*)(void* context);

void SetDriverMessageHandler(DriverMessageHandler handler, void* context);
void SetDriverWakeHook(DriverWakeHook hook, void* context);
// What is installed now, null when nothing is (the wiring test).
DriverMessageHandler InstalledDriverMessageHandler();
DriverWakeHook InstalledDriverWakeHook();
// Delivers every message queued so far, in the order they were posted; returns how many were
// delivered (discarded when no handler is installed). Messages posted while it runs wait for the
// next pump (the wake hook has told of them), so a device that keeps up never holds it. GUI
// thread only; a handler may call PumpDriverMessages again (a nested wait) and the order still
// holds.
int PumpDriverMessages();
// Delivers the messages of one kind (MM_WOM_DONE: the played buffers) queued so far, and keeps
// every other one, in its order, for the next PumpDriverMessages, which delivers the kept ones
// first: a thread that waits inside a step feeds playback without running anything else. GUI
// thread only. How many were delivered.
int PumpDriverMessagesOf(uint32_t message);
// Blocks until a message is pending or timeoutMs passed; returns 1 when one is pending.
int WaitDriverMessages(uint32_t timeoutMs);
// Posts a message from any thread (the devices use it; tests may too). Returns 0 when the queue
// is full: buffer notifications then wait for room, MIDI input is dropped.
int PostDriverMessage(const DriverMessage& message);

// ---- Start-up, device lists -----------------------------------------------------------------

// Options of DriverInit.
constexpr int DriverInitVirtualOnly = 0x1; // list no real devices (tests, benchmarks)

// Builds the device lists (PortAudio and RtMidi, then the virtual devices). Every call below
// initialises on first use with options 0; an explicit call after that changes nothing until
// DriverShutdown. Returns 1; never fails: without a sound card or MIDI system the lists hold
// only the virtual devices.
int DriverInit(int options);
// Closes every open device, stops the timer, ends PortAudio; the lists are built anew on the
// next use.
void DriverShutdown();

constexpr int MAXPNAMELEN = 128;

struct WAVEOUTCAPS {
    char szPname[MAXPNAMELEN] = {}; // product name, UTF-8
    uint16_t wChannels = 0;         // most channels the device takes
};
using WAVEINCAPS = WAVEOUTCAPS;
struct MIDICAPS {
    char szPname[MAXPNAMELEN] = {};
};

uint32_t waveOutGetNumDevs();
uint32_t waveInGetNumDevs();
uint32_t midiOutGetNumDevs();
uint32_t midiInGetNumDevs();
MMRESULT waveOutGetDevCaps(uint32_t device, WAVEOUTCAPS* caps);
MMRESULT waveInGetDevCaps(uint32_t device, WAVEINCAPS* caps);
MMRESULT midiOutGetDevCaps(uint32_t device, MIDICAPS* caps);
MMRESULT midiInGetDevCaps(uint32_t device, MIDICAPS* caps);
// Device number of the device with this product name, or -1 when there is none.
int FindWaveOutDevice(const char* name);
int FindWaveInDevice(const char* name);
int FindMidiOutDevice(const char* name);
int FindMidiInDevice(const char* name);

// The format queries: whether the device would open with this format (nothing is opened).
// MMSYSERR_BADDEVICEID for a device out of range, WAVERR_BADFORMAT for a refused format.
MMRESULT waveOutQueryFormat(uint32_t device, const WAVEFORMATEX* format);
MMRESULT waveInQueryFormat(uint32_t device, const WAVEFORMATEX* format);

// The millisecond clock (wraps after 49.7 days like the original).
uint32_t timeGetTime();

// ---- Wave out --------------------------------------------------------------------------------
// unit: the engine's playback unit; carried, never read. size (the header size the caller
// passes, 32 in the original's 32-bit layout): not checked.

// Opens the device with the format; on success *handle is set and from then on the window gets
// MM_WOM_DONE once for every written buffer (also for buffers returned by a reset), in the
// order written (with CALLBACK_NULL only the header's WHDR_DONE tells). The device starts running (not paused). On failure nothing stays open and
// *handle is null.
MMRESULT DLLwaveOutOpen(void* unit, HWAVEOUT* handle, uint32_t device, const WAVEFORMATEX* format,
                        DriverWindow window, uintptr_t instance, uint32_t flags);
MMRESULT DLLwaveOutPrepareHeader(void* unit, HWAVEOUT handle, WAVEHDR* header, uint32_t size);
MMRESULT DLLwaveOutUnprepareHeader(void* unit, HWAVEOUT handle, WAVEHDR* header, uint32_t size);
// Queues a prepared buffer (WAVERR_UNPREPARED otherwise, WAVERR_STILLPLAYING when it is still
// queued); clears its done bit.
MMRESULT DLLwaveOutWrite(void* unit, HWAVEOUT handle, WAVEHDR* header, uint32_t size);
// A paused device holds its written buffers until the restart.
MMRESULT DLLwaveOutPause(void* unit, HWAVEOUT handle);
MMRESULT DLLwaveOutRestart(void* unit, HWAVEOUT handle);
// Returns every queued buffer (done bit set, one MM_WOM_DONE each, in order) and sets the
// position to 0; the pause state is kept.
MMRESULT DLLwaveOutReset(void* unit, HWAVEOUT handle);
// WAVERR_STILLPLAYING while buffers are queued (the device stays open).
MMRESULT DLLwaveOutClose(void* unit, HWAVEOUT handle);

// The platform's direct calls on an open output.
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, uint32_t size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, uint32_t size);

constexpr uint32_t TIME_MS = 0x1;
constexpr uint32_t TIME_SAMPLES = 0x2;
constexpr uint32_t TIME_BYTES = 0x4;
struct MMTIME {
    uint32_t wType = TIME_SAMPLES; // asked for; TIME_MS, TIME_SAMPLES or TIME_BYTES
    uint32_t value = 0;            // the position in that unit
};
// Frames consumed from written buffers since the open or the last reset: moves forward only.
MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME* time, uint32_t size);
// Hardware pitching: no device here supports it (MMSYSERR_NOTSUPPORTED).
MMRESULT waveOutSetPitch(HWAVEOUT handle, uint32_t pitch);

// ---- Wave in ---------------------------------------------------------------------------------

// Opens the device; the window then gets MM_WIM_DATA (wParam = handle, lParam = header, done
// bit set, dwBytesRecorded filled) for every buffer. options: the settings word Flags & 0x20C,
// carried.
MMRESULT DLLwaveInOpen(void* unit, HWAVEIN* handle, uint32_t device, const WAVEFORMATEX* format,
                       DriverWindow window, uintptr_t instance, uint32_t options);
MMRESULT DLLwaveInPrepareHeader(void* unit, HWAVEIN handle, WAVEHDR* header, uint32_t size);
MMRESULT DLLwaveInUnprepareHeader(void* unit, HWAVEIN handle, WAVEHDR* header, uint32_t size);
MMRESULT DLLwaveInAddBuffer(void* unit, HWAVEIN handle, WAVEHDR* header, uint32_t size);
// startNow 1 starts recording at once; 0 arms the device: it starts together with the next
// start of playback (a wave-out restart) or when a chase reaches its start.
MMRESULT DLLwaveInStart(void* unit, HWAVEIN handle, int startNow, int withOptions);
// Stops recording; a partly filled buffer comes back with what it holds, empty ones stay queued.
MMRESULT DLLwaveInStop(void* unit, HWAVEIN handle);
// Stops and returns every queued buffer (done bit set).
MMRESULT DLLwaveInReset(void* unit, HWAVEIN handle);
MMRESULT DLLwaveInClose(void* unit, HWAVEIN handle);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size);
// Card-specific messages (0x4037 rate factor, 0x403E input monitor): no device here knows
// them (MMSYSERR_NOTSUPPORTED); an invalid handle gives MMSYSERR_INVALHANDLE.
MMRESULT waveInMessage(HWAVEIN handle, uint32_t message, uintptr_t param1, uintptr_t param2);

// ---- MIDI, timer, synchronisation ----------------------------------------------------------

// Output ports: 0 carries MIDI clock, 1 MTC, 2 the notes of a linked MIDI file. The unit tables
// are carried, never read. Sends on a port are guarded, so a player thread may send on port 2.
constexpr int MidiPortClock = 0;
constexpr int MidiPortTimeCode = 1;
constexpr int MidiPortMedia = 2;
MMRESULT DLLMidiOutOpen(uint32_t device, int port, void* outputUnits, void* inputUnits);
MMRESULT DLLMidiOutClose(uint32_t device, int port);
// Sends a message of 4 bytes (status first; its length follows from the status) on a port.
MMRESULT DLLMidiOutSend(const void* message, int port);

// Test seam: how long time code may stop arriving before the input reports MM_SMPTE_STOPPED
// (250 ms; 0 puts that back). A test that must not see a stop while it is slow makes it long,
// and then short when the stop is what it waits for.
void SetTimeCodeTimeout(uint64_t ms);

// Inputs are kept in slots (1 or 2); stop and close act on the slot whatever device it holds.
MMRESULT DLLMidiInOpen(uint32_t device, DriverWindow window, int slot, void* outputUnits,
                       void* inputUnits);
MMRESULT DLLMidiInStart(uint32_t device, int options, int slot);
MMRESULT DLLMidiInStop(uint32_t device, int slot);
MMRESULT DLLMidiInClose(uint32_t device, int slot);

// The driver timer paces MIDI clock and MTC output; period in milliseconds (1..50).
MMRESULT DLLTimerStart(int options, int periodMs);
MMRESULT DLLTimerStop(int options, int unused);

// Modes of DLLSetSyncParameters.
constexpr int SyncModeClockOut = 2;    // (rate, out BPM, 0, 0, velocity)
constexpr int SyncModeTimeCodeOut = 4; // (rate, out BPM, MTC rate code 0/2/4/6, start ms, vel.)
constexpr int SyncModeClockChase = 16; // (rate, in BPM, pre-roll clocks, 0, velocity)
constexpr int SyncModeTimeCodeChase = 32; // (rate, offset ms, type code, start ms, velocity)
// Sets the synchronisation. In the chase modes a velocity of -1 arms the start (the velocity
// set before stays): the library itself restarts every paused output and starts every armed
// input when the chase reaches the start: after the pre-roll clocks following MIDI start or
// continue, or when the time code reaches the start ms. A velocity above 0 turns on speed
// reports (type 0).
MMRESULT DLLSetSyncParameters(int mode, int rate, double value, int param1, int param2,
                              int velocity);
// 1 when recording runs together with playback (armed inputs start with the output).
MMRESULT DLLSendRWPStatus(int status);
