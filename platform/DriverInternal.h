// Inside the driver library: the device records shared by the wave calls, the PortAudio and
// virtual back ends and the synchronisation engine. Not for the engine's eyes.
#pragma once

#include "platform/Driver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Where a listed device comes from.
enum class DeviceKind { Real, Virtual };

struct WaveDeviceInfo {
    std::string name;
    DeviceKind kind = DeviceKind::Virtual;
    int index = 0;        // PortAudio device index, or the virtual device's number
    int maxChannels = 2;
};

struct MidiDeviceInfo {
    std::string name;
    DeviceKind kind = DeviceKind::Virtual;
    int index = 0; // RtMidi port number, or the virtual port
};

// Moves data between a device thread and an open wave device. Start begins the pulling or
// pushing thread; Stop ends it and returns only when that thread no longer touches the device.
class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    virtual MMRESULT Start() = 0;
    virtual void Stop() = 0;
};

// Shared core of both directions: header checks and the done notification.
struct WaveDeviceCore {
    uintptr_t handleValue = 0; // the handle as the messages carry it
    void* unit = nullptr;
    DriverWindow window = nullptr;
    // False for an output opened without a callback: its owner watches WHDR_DONE instead.
    bool notify = true;
    WAVEFORMATEX format{};
    uint32_t device = 0;
    WaveDeviceInfo info;
    // Guards queue, offset, paused/started. The GUI thread locks it; a real-time callback only
    // tries (and plays silence when the GUI holds it for its few instructions).
    std::mutex lock;
    std::condition_variable changed; // virtual device threads wait on it
    std::deque<WAVEHDR*> queue;
    uint32_t offset = 0;             // bytes of the front buffer already moved
    uint64_t generation = 0;         // bumped by pause, restart, reset, start, stop
    // When the device's clock (re)started: the restart, the start of recording, or the write
    // that ended a starved queue. A real card's clock runs from that moment, so the virtual
    // devices count their frames from it rather than from when their thread woke up.
    std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();
    std::atomic<uint64_t> position{0}; // frames moved from or into buffers
    std::vector<WAVEHDR*> lost;      // fault injection: buffers that never come back
    bool neverReturn = false;
    std::unique_ptr<WaveBackend> backend;
};

struct DriverWaveOut : WaveDeviceCore {
    // Sees every consumed byte before the buffer's notification goes out (virtual capture).
    void (*consumed)(void* context, const uint8_t* bytes, size_t count) = nullptr;
    void* consumedContext = nullptr;
    bool paused = false;
    // Restarted and not yet paused, reset or closed (drives the sync output).
    std::atomic<bool> running{false};
    // Moves up to frames frames from the queued buffers into out (silence after them) and
    // returns how many came from buffers. Caller holds lock.
    uint32_t PullLocked(uint8_t* out, uint32_t frames);
};

struct DriverWaveIn : WaveDeviceCore {
    bool started = false;
    bool armed = false; // starts with the output or the chase
    // Copies frames into the queued buffers; frames with no buffer to take them are dropped.
    // Returns the frames taken. Caller holds lock.
    uint32_t PushLocked(const uint8_t* in, uint32_t frames);
};

// Marks a header done and posts its message; used with the device's lock held so the
// notifications of one device keep their order.
void FinishWaveHeader(WaveDeviceCore& device, WAVEHDR* header, uint32_t message);

// Device lists (built by DriverInit).
const std::vector<WaveDeviceInfo>& WaveOutDevices();
const std::vector<WaveDeviceInfo>& WaveInDevices();
const std::vector<MidiDeviceInfo>& MidiOutDevices();
const std::vector<MidiDeviceInfo>& MidiInDevices();
void EnsureDriverInit();

// PortAudio back end (DriverPortAudio.cpp).
void PortAudioEnumerate(std::vector<WaveDeviceInfo>& outs, std::vector<WaveDeviceInfo>& ins);
void PortAudioTerminate();
MMRESULT PortAudioQueryFormat(const WaveDeviceInfo& info, const WAVEFORMATEX& format, bool input);
std::unique_ptr<WaveBackend> PortAudioCreateOut(DriverWaveOut& device);
std::unique_ptr<WaveBackend> PortAudioCreateIn(DriverWaveIn& device);

// Virtual back ends (VirtualDevices.cpp).
void VirtualEnumerate(std::vector<WaveDeviceInfo>& outs, std::vector<WaveDeviceInfo>& ins);
MMRESULT VirtualQueryFormat(const WaveDeviceInfo& info, const WAVEFORMATEX& format, bool input);
// Fault injection: the result the next call of this kind gives (0: go on).
enum class VirtualOp { Open, Prepare, Write, Close };
MMRESULT VirtualFault(const WaveDeviceInfo& info, bool input, VirtualOp op);
std::unique_ptr<WaveBackend> VirtualCreateOut(DriverWaveOut& device);
std::unique_ptr<WaveBackend> VirtualCreateIn(DriverWaveIn& device);

// MIDI (MidiDevices.cpp).
void MidiEnumerate(std::vector<MidiDeviceInfo>& outs, std::vector<MidiDeviceInfo>& ins,
                   bool withReal);
void MidiShutdown();

// Synchronisation (DriverSync.cpp).
// Output state changes: a restart of any output (running = true) or the last running output
// pausing, resetting or closing (running = false). Called on the GUI thread.
void SyncOutputRunning(bool running);
// Decodes one short MIDI message or SysEx from an input slot; posts what the engine needs and
// drives the chase. Called on the MIDI input's thread.
void SyncMidiInput(int slot, DriverWindow window, const uint8_t* bytes, size_t count);
void SyncShutdown();
// Starts the preloaded units: every paused output restarts, every armed input starts.
void StartArmedDevices();
// Sends raw bytes on an output port (0 clock, 1 time code); 0 when the port is not open.
int MidiSendBytes(int port, const uint8_t* bytes, size_t count);

// The millisecond clock as a 64-bit count (no wrap).
uint64_t DriverNowMs();
// Quiets stderr while a library probes for hardware that is not there (ALSA and JACK print
// pages of complaints); restores it when it goes out of scope.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved = -1;
};
