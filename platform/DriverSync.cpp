// Timing work of the driver library: decoding incoming MIDI for the engine (clock, song
// position, MTC, remote keys), the chase start of preloaded devices, speed reports, and the
// MIDI clock and MTC output paced by the driver timer.
//
// Incoming MIDI arrives on RtMidi's thread (or the caller's thread for the loop-back port); the
// timer runs a thread of its own. Both work under one lock and post messages to the window
// that opened the input; bytes are sent and messages posted after the lock is released, so the
// MIDI lock (taken by sending) is never taken while this one is held.
#include "platform/DriverInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

struct MtcAssembly {
    uint8_t pieces[8] = {};
    uint8_t mask = 0;
};

struct SyncState {
    // Timer and output.
    bool timerOn = false;
    int periodMs = 4;
    bool outputRunning = false;
    uint64_t outputStartMs = 0;
    bool clockOut = false;
    double clockOutBpm = 120.0;
    uint64_t clocksSent = 0;
    bool timeCodeOut = false;
    int timeCodeRateField = 1; // MTC frame-rate field: 0 24, 1 25, 2 30 drop, 3 30
    int64_t timeCodeStartMs = 0;
    uint64_t quarterFramesSent = 0;
    // Chase.
    int chaseMode = 0;
    double chaseBpm = 120.0;
    int prerollClocks = 0;
    double chaseOffsetMs = 0.0;
    int chaseType = 4;
    int64_t chaseTargetMs = 0;
    bool armed = false;
    int velocity = 0;
    int clockCount = 0;
    // Speed measurement.
    uint64_t clockRefMs = 0;
    int clockRefCount = 0;
    double timeCodeRef = -1.0;
    uint64_t timeCodeRefNow = 0;
    // Incoming time code per input slot.
    MtcAssembly mtc[3];
    bool timeCodeRunning[3] = {};
    uint64_t lastTimeCodeMs[3] = {};
    DriverWindow timeCodeWindow[3] = {};
    int rwpStatus = 0;
};

std::mutex g_SyncLock;
SyncState g_Sync;
std::thread g_Thread;
std::condition_variable g_ThreadWake;
bool g_ThreadStop = false;

// Time code that stops arriving for this long counts as stopped.
constexpr uint64_t DefaultTimeCodeTimeoutMs = 250;
std::atomic<uint64_t> TimeCodeTimeoutMs{DefaultTimeCodeTimeoutMs};

struct Outbox {
    std::vector<DriverMessage> posts;
    std::vector<std::pair<int, std::vector<uint8_t>>> sends;
    bool startDevices = false;

    void Post(DriverWindow window, uint32_t message, uintptr_t w, intptr_t l, double value = 0.0)
    {
        DriverMessage m;
        m.dm_Window = window;
        m.dm_Message = message;
        m.dm_WParam = w;
        m.dm_LParam = l;
        m.dm_Value = value;
        posts.push_back(m);
    }

    // Outside the lock. The messages go out before the armed devices start: the time code or
    // clock that starts them comes to the program before the first data of the devices it
    // started (a record dialog waiting for the start frame must see that frame first).
    void Deliver()
    {
        for (const DriverMessage& m : posts)
            PostDriverMessage(m);
        if (startDevices)
            StartArmedDevices();
        for (auto& [port, bytes] : sends)
            MidiSendBytes(port, bytes.data(), bytes.size());
    }
};

void ThreadMain();

void EnsureThreadLocked()
{
    if (!g_Thread.joinable()) {
        g_ThreadStop = false;
        g_Thread = std::thread(ThreadMain);
    }
}

int FramesPerSecond(int rateField) { return rateField == 0 ? 24 : rateField == 1 ? 25 : 30; }

// Frame-type codes of the engine: 2 30 non-drop, 3 30 drop, 4 25, 5 24.
int TypeCodeOfRateField(int rateField) { return 5 - rateField; }

// The time code in milliseconds, the way the engine computes it for the chase.
int64_t TimeCodeMs(int type, int hh, int mm, int ss, int ff)
{
    int frameMs = (type == 2 || type == 3) ? 33 : type == 4 ? 40 : 42;
    int64_t base = type == 3 ? 60000LL * (60 * hh + mm) - 6 * (mm % 10) + 1001LL * ss
                             : 1000LL * (3600 * hh + 60 * mm + ss);
    return base + static_cast<int64_t>(ff) * frameMs;
}

void TimeCodeReceived(int slot, DriverWindow window, int rateField, int hh, int mm, int ss, int ff,
                      uint64_t now, Outbox& box)
{
    SyncState& s = g_Sync;
    int type = TypeCodeOfRateField(rateField);
    intptr_t packed = (hh << 24) | (mm << 16) | (ss << 8) | ff;
    box.Post(window, MM_SMPTE_TIME, static_cast<uintptr_t>(type), packed);
    s.timeCodeRunning[slot] = true;
    s.lastTimeCodeMs[slot] = now;
    s.timeCodeWindow[slot] = window;
    EnsureThreadLocked();
    if (s.chaseMode != SyncModeTimeCodeChase || type != s.chaseType)
        return;
    int64_t ms = TimeCodeMs(type, hh, mm, ss, ff);
    if (s.armed && ms - s.chaseOffsetMs >= s.chaseTargetMs) {
        s.armed = false;
        box.startDevices = true;
    }
    if (s.velocity > 0) {
        double elapsed = static_cast<double>(now - s.timeCodeRefNow);
        double advanced = static_cast<double>(ms) - s.timeCodeRef;
        // A jump is no speed: measure afresh from here. Otherwise report once a second.
        bool jump = s.timeCodeRef < 0 || advanced < 0 || advanced > 2 * elapsed + 200;
        if (!jump && elapsed >= 1000.0 && advanced > 0)
            box.Post(window, MM_MIM_DATA, MidiTypeSpeedReport, 0, advanced / elapsed);
        if (jump || elapsed >= 1000.0) {
            s.timeCodeRef = static_cast<double>(ms);
            s.timeCodeRefNow = now;
        }
    }
}

void RemoteKeys(DriverWindow window, const uint8_t* b, size_t n, Outbox& box)
{
    uint8_t kind = b[0] & 0xF0;
    if ((kind == 0x90 || kind == 0x80) && n >= 3) {
        int base = -1;
        switch (b[1]) {
        case 91: base = 16; break; // rewind
        case 92: base = 18; break; // fast forward
        case 93: base = 20; break; // stop
        case 94: base = 22; break; // play
        case 95: base = 24; break; // record
        case 84: base = 28; break; // marker
        default: break;
        }
        if (base >= 0) {
            bool press = kind == 0x90 && b[2] > 0;
            box.Post(window, MM_MIM_DATA, static_cast<uintptr_t>(base + (press ? 0 : 1)), 0);
        }
    } else if (kind == 0xB0 && n >= 3 && b[1] == 60) {
        int v = b[2];
        if (v >= 1 && v <= 63)
            box.Post(window, MM_MIM_DATA, MidiTypeShuttleForward, 64 - v);
        else if (v >= 65)
            box.Post(window, MM_MIM_DATA, MidiTypeShuttleBackward, 64 - (v - 64));
    }
}

void Tick(uint64_t now, Outbox& box)
{
    SyncState& s = g_Sync;
    for (int slot = 1; slot <= 2; ++slot) {
        if (s.timeCodeRunning[slot] && now - s.lastTimeCodeMs[slot] > TimeCodeTimeoutMs.load()) {
            s.timeCodeRunning[slot] = false;
            s.mtc[slot] = MtcAssembly{};
            box.Post(s.timeCodeWindow[slot], MM_SMPTE_STOPPED, 0, 0);
        }
    }
    if (!s.timerOn || !s.outputRunning)
        return;
    double elapsed = static_cast<double>(now - s.outputStartMs);
    if (s.clockOut && s.clockOutBpm > 0) {
        // 24 clocks a beat; the first goes out with the start.
        auto due = static_cast<uint64_t>(elapsed * s.clockOutBpm * 24.0 / 60000.0) + 1;
        if (due > s.clocksSent + 16)
            s.clocksSent = due - 16; // after a stall send a few, not a burst
        for (; s.clocksSent < due; ++s.clocksSent)
            box.sends.push_back({MidiPortClock, {0xF8}});
    }
    if (s.timeCodeOut) {
        int fps = FramesPerSecond(s.timeCodeRateField);
        double quarterMs = 1000.0 / (fps * 4.0);
        auto due = static_cast<uint64_t>(elapsed / quarterMs) + 1;
        if (due > s.quarterFramesSent + 16)
            s.quarterFramesSent = (due - 16) / 8 * 8;
        for (; s.quarterFramesSent < due; ++s.quarterFramesSent) {
            uint64_t k = s.quarterFramesSent;
            // Each run of eight quarter frames carries the time of its first (two frames).
            int64_t frames = s.timeCodeStartMs * fps / 1000 + static_cast<int64_t>(k / 8) * 2;
            int ff = static_cast<int>(frames % fps);
            int64_t secs = frames / fps;
            int ss = static_cast<int>(secs % 60), mm = static_cast<int>(secs / 60 % 60),
                hh = static_cast<int>(secs / 3600 % 24);
            int piece = static_cast<int>(k % 8);
            int values[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4, mm & 0xF, mm >> 4, hh & 0xF,
                             (hh >> 4) | (s.timeCodeRateField << 1)};
            box.sends.push_back(
                {MidiPortTimeCode, {0xF1, static_cast<uint8_t>((piece << 4) | values[piece])}});
        }
    }
}

void ThreadMain()
{
    std::unique_lock<std::mutex> lock(g_SyncLock);
    while (!g_ThreadStop) {
        int period = g_Sync.timerOn ? g_Sync.periodMs : 10;
        g_ThreadWake.wait_for(lock, std::chrono::milliseconds(period));
        if (g_ThreadStop)
            break;
        Outbox box;
        Tick(DriverNowMs(), box);
        lock.unlock();
        box.Deliver();
        lock.lock();
    }
}

std::vector<uint8_t> FullFrame(int rateField, int64_t ms)
{
    int fps = FramesPerSecond(rateField);
    int64_t frames = std::max<int64_t>(0, ms) * fps / 1000;
    int ff = static_cast<int>(frames % fps);
    int64_t secs = frames / fps;
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01,
            static_cast<uint8_t>((rateField << 5) | (secs / 3600 % 24)),
            static_cast<uint8_t>(secs / 60 % 60), static_cast<uint8_t>(secs % 60),
            static_cast<uint8_t>(ff), 0xF7};
}

} // namespace

void SyncMidiInput(int slot, DriverWindow window, const uint8_t* b, size_t n)
{
    if (n == 0 || slot < 1 || slot > 2)
        return;
    Outbox box;
    {
        std::lock_guard<std::mutex> lock(g_SyncLock);
        SyncState& s = g_Sync;
        uint64_t now = DriverNowMs();
        uint8_t status = b[0];
        intptr_t packed = status | (n > 1 ? b[1] << 8 : 0) | (n > 2 ? b[2] << 16 : 0);
        if (status == 0xF0) {
            // Full-frame time code: F0 7F <device> 01 01 hh mm ss ff F7.
            if (n >= 10 && b[1] == 0x7F && b[3] == 0x01 && b[4] == 0x01) {
                s.mtc[slot] = MtcAssembly{};
                TimeCodeReceived(slot, window, (b[5] >> 5) & 3, b[5] & 0x1F, b[6], b[7], b[8], now, box);
            }
        } else if (status == 0xF1 && n >= 2) {
            MtcAssembly& a = s.mtc[slot];
            int piece = b[1] >> 4;
            if (piece == 0)
                a.mask = 0;
            a.pieces[piece & 7] = b[1] & 0xF;
            a.mask |= static_cast<uint8_t>(1 << (piece & 7));
            s.lastTimeCodeMs[slot] = now;
            if (piece == 7 && a.mask == 0xFF) {
                const uint8_t* p = a.pieces;
                TimeCodeReceived(slot, window, (p[7] >> 1) & 3, p[6] | ((p[7] & 1) << 4),
                                 p[4] | ((p[5] & 3) << 4), p[2] | ((p[3] & 3) << 4),
                                 p[0] | ((p[1] & 1) << 4), now, box);
                a.mask = 0;
            }
        } else if (status == 0xF2 || status == 0xF8 || status == 0xFA || status == 0xFB ||
                   status == 0xFC) {
            box.Post(window, MM_MIM_DATA, status, packed);
            if (status == 0xFA || status == 0xFB) {
                s.clockCount = 0;
                s.clockRefMs = now;
                s.clockRefCount = 0;
            } else if (status == 0xFC) {
                s.clockCount = 0;
                s.armed = false;
            } else if (status == 0xF8) {
                ++s.clockCount;
                // The first clock after a start is the song position itself: the chase's start
                // is the clock after the pre-roll clocks, where the program starts it too.
                if (s.chaseMode == SyncModeClockChase && s.armed && s.clockCount > s.prerollClocks) {
                    s.armed = false;
                    box.startDevices = true;
                }
                if (s.velocity > 0 && s.chaseBpm > 0 && ++s.clockRefCount == 24) {
                    double measured = static_cast<double>(now - s.clockRefMs);
                    if (measured > 0)
                        box.Post(window, MM_MIM_DATA, MidiTypeSpeedReport, 0,
                                 60000.0 / s.chaseBpm / measured);
                    s.clockRefMs = now;
                    s.clockRefCount = 0;
                }
            }
        } else if (status >= 0x80 && status < 0xF0) {
            box.Post(window, MM_MIM_DATA, status, packed);
            RemoteKeys(window, b, n, box);
        }
    }
    box.Deliver();
}

void SyncOutputRunning(bool running)
{
    std::lock_guard<std::mutex> lock(g_SyncLock);
    if (running && !g_Sync.outputRunning) {
        g_Sync.outputStartMs = DriverNowMs();
        g_Sync.clocksSent = 0;
        g_Sync.quarterFramesSent = 0;
        g_ThreadWake.notify_all();
    }
    g_Sync.outputRunning = running;
}

void SetTimeCodeTimeout(uint64_t ms)
{
    TimeCodeTimeoutMs = ms ? ms : DefaultTimeCodeTimeoutMs;
    std::lock_guard<std::mutex> lock(g_SyncLock);
    g_ThreadWake.notify_all();
}

void SyncShutdown()
{
    {
        std::lock_guard<std::mutex> lock(g_SyncLock);
        g_ThreadStop = true;
        g_ThreadWake.notify_all();
    }
    if (g_Thread.joinable())
        g_Thread.join();
    std::lock_guard<std::mutex> lock(g_SyncLock);
    g_Sync = SyncState{};
}

MMRESULT DLLTimerStart(int, int periodMs)
{
    std::lock_guard<std::mutex> lock(g_SyncLock);
    g_Sync.timerOn = true;
    g_Sync.periodMs = std::clamp(periodMs, 1, 50);
    EnsureThreadLocked();
    g_ThreadWake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT DLLTimerStop(int, int)
{
    std::lock_guard<std::mutex> lock(g_SyncLock);
    g_Sync.timerOn = false;
    return MMSYSERR_NOERROR;
}

MMRESULT DLLSetSyncParameters(int mode, int /*rate*/, double value, int param1, int param2,
                              int velocity)
{
    Outbox box;
    {
        std::lock_guard<std::mutex> lock(g_SyncLock);
        SyncState& s = g_Sync;
        bool arm = velocity == -1;
        if (!arm && (mode == SyncModeClockChase || mode == SyncModeTimeCodeChase))
            s.velocity = velocity;
        switch (mode) {
        case SyncModeClockOut:
            s.clockOut = true;
            s.clockOutBpm = value;
            break;
        case SyncModeTimeCodeOut:
            s.timeCodeOut = true;
            s.timeCodeRateField = std::clamp(param1 >> 1, 0, 3);
            s.timeCodeStartMs = param2;
            // Locate the receiver before the quarter frames begin.
            box.sends.push_back({MidiPortTimeCode, FullFrame(s.timeCodeRateField, param2)});
            break;
        case SyncModeClockChase:
            s.chaseMode = mode;
            s.chaseBpm = value;
            s.prerollClocks = param1;
            if (arm) {
                s.armed = true;
                // The pre-roll may already have passed while the engine was arming.
                if (s.clockCount > s.prerollClocks) {
                    s.armed = false;
                    box.startDevices = true;
                }
            }
            break;
        case SyncModeTimeCodeChase:
            s.chaseMode = mode;
            s.chaseOffsetMs = value;
            s.chaseType = param1;
            s.chaseTargetMs = param2;
            s.armed = arm;
            s.timeCodeRef = -1.0;
            break;
        default: return MMSYSERR_INVALPARAM;
        }
    }
    box.Deliver();
    return MMSYSERR_NOERROR;
}

MMRESULT DLLSendRWPStatus(int status)
{
    std::lock_guard<std::mutex> lock(g_SyncLock);
    g_Sync.rwpStatus = status;
    return MMSYSERR_NOERROR;
}
