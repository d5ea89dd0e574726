// The virtual devices: each open virtual wave device runs one thread that moves data between
// the queued buffers and a clock of its own. In real-time pace the thread moves one
// millisecond of frames at a time and sleeps until the moment those frames would have been
// heard (or recorded), measured from an absolute start so rounding never accumulates; any pause,
// restart or reset re-bases that clock. In fast pace it moves whole buffers as soon as they are
// queued.
#include "platform/VirtualDevices.h"
#include "platform/VirtualInputWav.h"
#include "platform/DriverInternal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <bit>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One counter for each VirtualOp, indexed by the enum's numeric value. VirtualFault counts a call
// here whether or not a fault is configured.
struct FaultCounters {
    std::array<int, 4> calls{};
};

// Configuration and fault counters share one struct so that ResetVirtualDevices can restore both
// by assigning a fresh value. Underrun counts and captures stay outside it because device threads
// touch them: the counts are atomics, which cannot be assigned as a whole, and the captures have a
// lock of their own.
struct VirtualState {
    std::array<VirtualWaveConfig, VirtualWaveOutCount> outs;
    std::array<VirtualWaveConfig, VirtualWaveInCount> ins;
    std::array<FaultCounters, VirtualWaveOutCount> outFaults;
    std::array<FaultCounters, VirtualWaveInCount> inFaults;
};
VirtualState g_Virtual;

// Raised by the device thread and read without the device lock. Relaxed order is enough, since the
// number stands alone and no other data is published through it.
std::array<std::atomic<int>, VirtualWaveOutCount> g_Underruns{};

// Guards g_Captures, which a device thread extends while another thread may be copying or clearing
// it.
std::mutex g_CaptureLock;
std::array<std::vector<uint8_t>, VirtualWaveOutCount> g_Captures;

// The index counts virtual devices of one direction, not places in the driver's full list. It is
// not range-checked here, so `info` must come from VirtualEnumerate.
const VirtualWaveConfig& ConfigOf(const WaveDeviceInfo& info, bool input)
{
    return input ? g_Virtual.ins[info.index] : g_Virtual.outs[info.index];
}

// Counts from when the device's clock started; a thread that woke very late catches up
// at most a few buffers' worth instead of rushing through everything it missed.
Clock::time_point ClockBase(Clock::time_point started)
{
    // A clock started 20 ms ago is kept as it is. One started 350 ms ago is moved to 100 ms ago,
    // so at most 100 ms of frames are already due when the loop begins.
    return std::max(started, Clock::now() - std::chrono::milliseconds(100));
}

Clock::time_point FrameTime(Clock::time_point base, uint64_t frames, uint32_t rate)
{
    // The time is derived from the total frame count, so the fraction of a nanosecond is cut once
    // and not once per step. At 44100 Hz, 44 frames give 997732 ns.
    return base + std::chrono::nanoseconds(static_cast<int64_t>(frames * 1000000000ull / rate));
}

// ---- Both directions ---------------------------------------------------------------------------

// A virtual device runs on a thread of its own that waits on the device's lock and condition;
// starting and stopping that thread is the same in both directions. A derived class stops the
// thread in its own destructor, while the members its Run uses still exist.
class VirtualThread : public WaveBackend {
public:
    explicit VirtualThread(WaveDeviceCore& device) : m_Core(device) {}

    // Works once per object: m_Stop is never set back to false, and assigning over a thread that
    // is still joinable would terminate the process. Run takes the device lock itself, so the new
    // thread waits if the caller still holds it.
    MMRESULT Start() override
    {
        m_Thread = std::thread([this] { Run(); });
        return MMSYSERR_NOERROR;
    }

    // Does nothing if the thread was never started or has already been joined, so a destructor may
    // call it after an explicit Stop. The caller must not hold the device lock, because the thread
    // needs it to wake up and leave Run.
    void Stop() override
    {
        if (!m_Thread.joinable())
            return;
        {
            // The flag is set under the lock so that the thread cannot test it, miss the
            // notification and then sleep. The block ends before the join, which would otherwise
            // wait for a thread that waits for this lock.
            std::lock_guard<std::mutex> lock(m_Core.lock);
            m_Stop = true;
            m_Core.changed.notify_all();
        }
        m_Thread.join();
    }

protected:
    virtual void Run() = 0;

    bool m_Stop = false; // under the device lock

private:
    WaveDeviceCore& m_Core;
    std::thread m_Thread;
};

// ---- Output ------------------------------------------------------------------------------------

class VirtualOut : public VirtualThread {
public:
    // The configuration is read once, here. Later edits of it reach neither the pace nor the
    // capture setting of a device that is already open.
    VirtualOut(DriverWaveOut& device, const VirtualWaveConfig& config, int index)
        : VirtualThread(device), m_Device(device), m_Fast(config.pace == VirtualPace::Fast),
          m_Capture(config.capture), m_Index(index)
    {
        m_Device.neverReturn = config.neverReturn;
        if (m_Capture) {
            // The device takes a plain function and a context pointer, so Capture is static and
            // gets this object back through the context.
            m_Device.consumed = &VirtualOut::Capture;
            m_Device.consumedContext = this;
        }
    }
    ~VirtualOut() override { Stop(); }

private:
    static void Capture(void* self, const uint8_t* bytes, size_t count)
    {
        auto* me = static_cast<VirtualOut*>(self);
        std::lock_guard<std::mutex> capture(g_CaptureLock);
        auto& target = g_Captures[me->m_Index];
        target.insert(target.end(), bytes, bytes + count);
    }

    // The device lock is held throughout, except inside the waits and at the yield in fast pace. A
    // changed d.generation is the sign that the time base and the playing history no longer hold.
    void Run() override
    {
        DriverWaveOut& d = m_Device;
        const uint32_t block = d.format.nBlockAlign;
        const uint32_t rate = d.format.nSamplesPerSec;
        // Rounded down: 44100 Hz gives steps of 44 frames, a little under a millisecond. That does
        // not shift the clock, since due times come from the frames counted. The minimum of 1
        // keeps rates below 1000 Hz moving.
        const uint32_t framesPerMs = std::max<uint32_t>(1, rate / 1000);
        std::vector<uint8_t> buffer;
        std::unique_lock<std::mutex> lock(d.lock);
        uint64_t seen = d.generation;
        bool rebase = true;
        Clock::time_point base;
        uint64_t baseFrames = 0;
        // Whether a buffer was played since the last pause, restart or reset, and whether the
        // queue ran empty after it while the output ran.
        bool played = false, dry = false;
        while (!m_Stop) {
            if (d.paused || d.queue.empty()) {
                // The change is noted during the gap too. A reset after the last buffer thus
                // clears `played`, and the first buffer of the next playback is not counted as a
                // drop-out.
                if (d.generation != seen) {
                    seen = d.generation;
                    played = dry = false;
                }
                // The gap is only remembered here and counted when another buffer arrives, so a
                // queue that empties for good adds nothing. Once set, the flag survives further
                // wake-ups and a later pause until a new generation clears it.
                dry = dry || (played && !d.paused && d.running);
                // Time spent waiting is not part of baseFrames, so the old base cannot be used
                // after it. The wait has no condition of its own: any wake-up, even a spurious
                // one, goes back to the tests at the top.
                rebase = true;
                d.changed.wait(lock);
                continue;
            }
            if (d.generation != seen) {
                seen = d.generation;
                rebase = true;
                played = dry = false;
            }
            // Reached with a buffer in the queue and the generation unchanged since the gap, so
            // this is a real drop-out. Clearing the flag counts it once, however long it lasted.
            if (dry) {
                g_Underruns[size_t(m_Index)].fetch_add(1, std::memory_order_relaxed);
                dry = false;
            }
            if (rebase) {
                base = ClockBase(d.clockStart);
                baseFrames = 0;
                rebase = false;
            }
            WAVEHDR* front = d.queue.front();
            // Whole frames left in the front buffer, with d.offset in bytes. With 1764 bytes, an
            // offset of 1720 and 4-byte frames, 11 are left, so the last step is 11 frames instead
            // of 44.
            uint32_t left = front->dwBufferLength > d.offset ? (front->dwBufferLength - d.offset) / block : 0;
            // At least one frame, so that a buffer with less than a whole frame left still leads
            // to a PullLocked call and not to a step of length zero.
            uint32_t chunk = std::max<uint32_t>(1, m_Fast ? left : std::min(left, framesPerMs));
            if (!m_Fast) {
                // The moment the last frame of the chunk ends, not the one its first frame begins.
                // A buffer is therefore used up when it would have been heard to its end.
                auto due = FrameTime(base, baseFrames + chunk, rate);
                // True means stop or a new generation: nothing is pulled, and the loop starts over
                // with fresh values. The lock is free during the wait, so `front` must not be used
                // after it. A due time in the past ends the wait at once, which is how a late
                // thread catches up.
                if (d.changed.wait_until(lock, due, [&] { return m_Stop || d.generation != seen; }))
                    continue;
            }
            // Grows to the largest chunk so far and is then reused, so steady playback allocates
            // nothing here.
            if (buffer.size() < static_cast<size_t>(chunk) * block)
                buffer.resize(static_cast<size_t>(chunk) * block);
            d.PullLocked(buffer.data(), chunk);
            played = true;
            baseFrames += chunk;
            if (m_Fast) {
                // Let the GUI thread in between buffers.
                lock.unlock();
                std::this_thread::yield();
                lock.lock();
            }
        }
    }

    DriverWaveOut& m_Device;
    bool m_Fast;
    bool m_Capture;
    int m_Index;
};

// ---- Input -------------------------------------------------------------------------------------

// A virtual input's file as the device records from it: the file's bytes, read in one piece into
// memory that is not cleared first, with the samples decoded where they lie, so opening the
// device converts nothing. A file that shrinks while it is read gives what was there.
class LoadedWav {
public:
    bool Load(const std::string& path)
    {
        // Both members are reset together, because m_Data points into the bytes that m_Bytes
        // frees.
        m_Bytes.reset();
        m_Data = {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info {};
        size_t got = 0;
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            const auto size = static_cast<size_t>(info.st_size);
            // Plain new[] leaves the bytes uninitialised, and a failed allocation gives null
            // instead of an exception. With null the read loop is skipped and Load returns false.
            m_Bytes.reset(new (std::nothrow) uint8_t[size]);
            while (m_Bytes && got < size) {
                const ssize_t n = ::read(fd, m_Bytes.get() + got, size - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
        }
        ::close(fd);
        // Only `got` bytes are passed on, since the memory behind them was never written if the
        // file turned out shorter than its reported size.
        if (m_Bytes && FindVirtualInputWavData(m_Bytes.get(), got, m_Data))
            return true;
        m_Bytes.reset();
        m_Data = {};
        return false;
    }

    // Empty (no frames) until a file is loaded.
    const VirtualInputWavData& Data() const { return m_Data; }

private:
    // Owns the memory m_Data.data points into, so one must never be replaced without the other.
    std::unique_ptr<uint8_t[]> m_Bytes;
    VirtualInputWavData m_Data;
};

// A 32-bit value (the file's bits at the top) in the device's width, cut to its top bits.
void StoreWide(uint8_t* p, int bits, int32_t v)
{
    // Bits are cut without rounding, so a device of the file's width gets its exact values. The
    // 24-bit sample 0x123456 arrives as 0x12345600 and leaves a 16-bit device as 0x1234.
    switch (bits) {
    // 8-bit PCM is unsigned with silence at 128: the top byte of -128 to 127 becomes 0 to 255.
    case 8: p[0] = static_cast<uint8_t>((v >> 24) + 128); break;
    case 16: {
        auto s = static_cast<int16_t>(v >> 16);
        std::memcpy(p, &s, 2);
        break;
    }
    case 24: {
        const int32_t s = v >> 8;
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        p[2] = static_cast<uint8_t>(s >> 16);
        break;
    }
    default: std::memcpy(p, &v, 4); break;
    }
}

// Writes `v`, a fraction of full scale, in the device's width. Clamping comes first so that the
// rounded value fits its type. The scale is the largest positive value, which keeps both ends
// symmetric: at 16 bits 1.0 gives 32767, -1.0 gives -32767 and 0.5 gives 16384.
void StoreSample(uint8_t* p, int bits, double v)
{
    v = std::clamp(v, -1.0, 1.0);
    switch (bits) {
    case 8: p[0] = static_cast<uint8_t>(std::lround(v * 127.0) + 128); break;
    case 16: {
        auto s = static_cast<int16_t>(std::lround(v * 32767.0));
        std::memcpy(p, &s, 2);
        break;
    }
    case 24: {
        auto s = static_cast<int32_t>(std::lround(v * 8388607.0));
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        p[2] = static_cast<uint8_t>(s >> 16);
        break;
    }
    default: {
        auto s = static_cast<int32_t>(std::llround(v * 2147483647.0));
        std::memcpy(p, &s, 4);
        break;
    }
    }
}

class VirtualIn : public VirtualThread {
public:
    VirtualIn(DriverWaveIn& device, const VirtualWaveConfig& config)
        : VirtualThread(device), m_Device(device), m_Config(config),
          m_Fast(config.pace == VirtualPace::Fast)
    {
        m_Device.neverReturn = config.neverReturn;
    }
    ~VirtualIn() override { Stop(); }

    // The file is loaded before the thread exists, so Run can use m_Wav without guarding it. If
    // loading fails no thread is started, and the Stop in the destructor then has nothing to join.
    MMRESULT Start() override
    {
        if (m_Config.source == VirtualSource::WavFile && !m_Wav.Load(m_Config.wavPath))
            return MMSYSERR_ERROR;
        return VirtualThread::Start();
    }

private:
    // Writes `frames` interleaved frames and moves the position in the tone or the file on by as
    // many, so successive calls join without a break.
    void Generate(uint8_t* out, uint32_t frames)
    {
        const int channels = m_Device.format.nChannels;
        const int bits = m_Device.format.wBitsPerSample;
        const int width = bits / 8;
        const VirtualInputWavData& wav = m_Wav.Data();
        // The bytes can be copied unchanged only if width, channel count and byte order agree;
        // everything else goes sample by sample below.
        if (std::endian::native == std::endian::little && m_Config.source != VirtualSource::Tone && bits == 16 &&
            wav.bits == 16 && channels == wav.channels) {
            CopyWav16(out, frames);
            return;
        }
        // The phase advance per frame in radians. 1000 Hz at 48000 Hz gives about 0.131, or 48
        // frames per period.
        const double step = 2.0 * M_PI * m_Config.toneHz / m_Device.format.nSamplesPerSec;
        for (uint32_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                uint8_t* p = out + (static_cast<size_t>(f) * channels + c) * width;
                if (m_Config.source == VirtualSource::Tone) {
                    StoreSample(p, bits, m_Config.toneLevel * std::sin(m_Phase));
                } else {
                    // One file frame is used per device frame with no rate conversion, so a file
                    // made for another rate plays faster or slower.
                    const size_t frame = m_WavFrame * static_cast<size_t>(wav.channels);
                    // Device channels beyond the file's repeat its last channel, so a mono file
                    // fills both sides of a stereo device. File channels beyond the device's are
                    // left out.
                    StoreWide(p, bits, wav.Value(frame + static_cast<size_t>(std::min(c, wav.channels - 1))));
                }
            }
            // Wrapping keeps the phase small, so the sine does not lose precision in a long
            // recording.
            m_Phase = std::fmod(m_Phase + step, 2.0 * M_PI);
            if (wav.frames > 0 && ++m_WavFrame >= wav.frames)
                m_WavFrame = 0;
        }
    }

    // A 16-bit file's frames as a 16-bit device with the file's channels records them: the
    // file's bytes as they are, each run up to the file's end in one copy, then on from its start.
    void CopyWav16(uint8_t* out, uint32_t frames)
    {
        const VirtualInputWavData& wav = m_Wav.Data();
        const size_t frameBytes = 2 * static_cast<size_t>(wav.channels);
        while (frames > 0) {
            // With 100 frames in the file, the position at 90 and 44 wanted, the first run copies
            // 10 and the second 34 from the start. The position stays below wav.frames, so a run
            // is never empty and the loop ends.
            const size_t run = std::min<size_t>(frames, wav.frames - m_WavFrame);
            std::memcpy(out, wav.data + m_WavFrame * frameBytes, run * frameBytes);
            out += run * frameBytes;
            frames -= static_cast<uint32_t>(run);
            m_WavFrame = m_WavFrame + run == wav.frames ? 0 : m_WavFrame + run;
        }
    }

    // Works like the output's loop, with the same lock and generation rules, but keeps no account
    // of drop-outs.
    void Run() override
    {
        DriverWaveIn& d = m_Device;
        const uint32_t block = d.format.nBlockAlign;
        const uint32_t rate = d.format.nSamplesPerSec;
        const uint32_t framesPerMs = std::max<uint32_t>(1, rate / 1000);
        std::vector<uint8_t> buffer;
        std::unique_lock<std::mutex> lock(d.lock);
        uint64_t seen = d.generation;
        bool rebase = true;
        Clock::time_point base;
        uint64_t baseFrames = 0;
        while (!m_Stop) {
            // A real card records whether or not buffers wait (and loses what finds none); in
            // fast pace there is no time to keep, so wait for a buffer instead.
            if (!d.started || (m_Fast && d.queue.empty())) {
                rebase = true;
                d.changed.wait(lock);
                continue;
            }
            if (d.generation != seen) {
                seen = d.generation;
                rebase = true;
            }
            if (rebase) {
                base = ClockBase(d.clockStart);
                baseFrames = 0;
                rebase = false;
            }
            uint32_t chunk = framesPerMs;
            if (m_Fast) {
                // The wait above has made sure that the queue is not empty in fast pace. The chunk
                // then fills what is left of the front buffer in one step.
                WAVEHDR* front = d.queue.front();
                uint32_t room = front->dwBufferLength > d.offset ? (front->dwBufferLength - d.offset) / block : 0;
                chunk = std::max<uint32_t>(1, room);
            } else {
                // A chunk is handed over when its last frame would have been recorded, so data
                // never arrives ahead of the clock.
                auto due = FrameTime(base, baseFrames + chunk, rate);
                if (d.changed.wait_until(lock, due, [&] { return m_Stop || d.generation != seen; }))
                    continue;
            }
            if (buffer.size() < static_cast<size_t>(chunk) * block)
                buffer.resize(static_cast<size_t>(chunk) * block);
            // In real-time pace this runs even with no buffer queued, so the signal moves on as it
            // would at a real input.
            Generate(buffer.data(), chunk);
            d.PushLocked(buffer.data(), chunk);
            baseFrames += chunk;
            // In real-time pace the timed wait releases the lock. Fast pace has no such wait while
            // buffers are queued, so without this other threads could hardly get at the device.
            if (m_Fast) {
                lock.unlock();
                std::this_thread::yield();
                lock.lock();
            }
        }
    }

    DriverWaveIn& m_Device;
    // A copy, so that edits to the public configuration do not reach the running thread.
    VirtualWaveConfig m_Config;
    bool m_Fast;
    LoadedWav m_Wav;
    size_t m_WavFrame = 0;
    double m_Phase = 0.0;
};

} // namespace

// ---- Driver side -------------------------------------------------------------------------------

void VirtualEnumerate(std::vector<WaveDeviceInfo>& outs, std::vector<WaveDeviceInfo>& ins)
{
    // Entries are appended behind what the lists already hold. The names count from 1, while
    // info.index counts from 0 and is what picks the configuration.
    for (int i = 0; i < VirtualWaveOutCount; ++i) {
        WaveDeviceInfo info;
        info.name = "Virtual Output " + std::to_string(i + 1);
        info.kind = DeviceKind::Virtual;
        info.index = i;
        info.maxChannels = 8;
        outs.push_back(info);
    }
    for (int i = 0; i < VirtualWaveInCount; ++i) {
        WaveDeviceInfo info;
        info.name = "Virtual Input " + std::to_string(i + 1);
        info.kind = DeviceKind::Virtual;
        info.index = i;
        info.maxChannels = 8;
        ins.push_back(info);
    }
}

MMRESULT VirtualQueryFormat(const WaveDeviceInfo& info, const WAVEFORMATEX& format, bool input)
{
    const VirtualWaveConfig& config = ConfigOf(info, input);
    if (config.refuseAllFormats)
        return WAVERR_BADFORMAT;
    for (int bits : config.refusedBits)
        if (bits == format.wBitsPerSample)
            return WAVERR_BADFORMAT;
    // Both limits are themselves accepted. The channel count is not tested here.
    if (format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 384000)
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

// Counts the call and tells whether it is to fail. With after = 2 and times = 1, calls 1 and 2
// pass, call 3 returns the chosen result and call 4 passes again; with times = -1, call 3 and
// those after it fail.
MMRESULT VirtualFault(const WaveDeviceInfo& info, bool input, VirtualOp op)
{
    const VirtualWaveConfig& config = ConfigOf(info, input);
    FaultCounters& counters = input ? g_Virtual.inFaults[info.index] : g_Virtual.outFaults[info.index];
    const VirtualFaultSpec* spec = nullptr;
    switch (op) {
    case VirtualOp::Open: spec = &config.open; break;
    case VirtualOp::Prepare: spec = &config.prepare; break;
    case VirtualOp::Write: spec = &config.write; break;
    case VirtualOp::Close: spec = &config.close; break;
    }
    // Counted before the specification is looked at. A fault set up later therefore measures
    // `after` from the last ResetVirtualDevices, not from the moment it was set.
    int call = ++counters.calls[static_cast<int>(op)];
    if (spec->result == MMSYSERR_NOERROR || call <= spec->after)
        return MMSYSERR_NOERROR;
    if (spec->times >= 0 && call - spec->after > spec->times)
        return MMSYSERR_NOERROR;
    return spec->result;
}

std::unique_ptr<WaveBackend> VirtualCreateOut(DriverWaveOut& device)
{
    return std::make_unique<VirtualOut>(device, g_Virtual.outs[device.info.index], device.info.index);
}

std::unique_ptr<WaveBackend> VirtualCreateIn(DriverWaveIn& device)
{
    return std::make_unique<VirtualIn>(device, g_Virtual.ins[device.info.index]);
}

// ---- Public configuration ------------------------------------------------------------------------

VirtualWaveConfig& VirtualWaveOutConfig(int index)
{
    // An index out of range throws std::out_of_range; a negative one turns into a huge size_t and
    // is caught the same way.
    return g_Virtual.outs.at(static_cast<size_t>(index));
}

VirtualWaveConfig& VirtualWaveInConfig(int index)
{
    return g_Virtual.ins.at(static_cast<size_t>(index));
}

// The state is assigned in place, so references from the two configuration functions stay valid
// and show the defaults afterwards. Open devices keep the settings they took when they were
// created.
void ResetVirtualDevices()
{
    g_Virtual = VirtualState{};
    for (auto& count : g_Underruns)
        count.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> capture(g_CaptureLock);
    for (auto& c : g_Captures)
        c.clear();
}

int VirtualWaveOutUnderruns(int index)
{
    if (index < 0 || index >= VirtualWaveOutCount)
        return 0;
    return g_Underruns[size_t(index)].load(std::memory_order_relaxed);
}

// Turns the index among virtual devices into the device number, which is the position in the whole
// list and shifts with the number of entries before it.
static int FindVirtual(const std::vector<WaveDeviceInfo>& list, int index)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].kind == DeviceKind::Virtual && list[i].index == index)
            return static_cast<int>(i);
    return -1;
}

int VirtualWaveOutDevice(int index) { return FindVirtual(WaveOutDevices(), index); }
int VirtualWaveInDevice(int index) { return FindVirtual(WaveInDevices(), index); }

int VirtualMidiOutDevice()
{
    const auto& list = MidiOutDevices();
    // The first virtual entry is taken, without looking at its index.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].kind == DeviceKind::Virtual)
            return static_cast<int>(i);
    return -1;
}

int VirtualMidiInDevice()
{
    const auto& list = MidiInDevices();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].kind == DeviceKind::Virtual)
            return static_cast<int>(i);
    return -1;
}

// The copy is made while the lock is held, so a device that is still playing cannot change it
// halfway. An index out of range throws.
std::vector<uint8_t> VirtualWaveOutCapture(int index)
{
    std::lock_guard<std::mutex> capture(g_CaptureLock);
    return g_Captures.at(static_cast<size_t>(index));
}

void ClearVirtualWaveOutCapture(int index)
{
    std::lock_guard<std::mutex> capture(g_CaptureLock);
    g_Captures.at(static_cast<size_t>(index)).clear();
}

bool FindVirtualInputWavData(const uint8_t* bytes, size_t size, VirtualInputWavData& found)
{
    auto readLE = [](const uint8_t* p, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(p[i]) << (8 * i);
        return v;
    };
    // The smallest header is 12 bytes: "RIFF", a length that is not used here, and "WAVE".
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    int channels = 0, bits = 0, tag = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    size_t pos = 12;
    // Walks the chunks as long as a whole 8-byte chunk header fits. Chunks of other kinds are
    // stepped over, and if a kind occurs twice the later one counts.
    while (pos + 8 <= size) {
        const uint32_t chunk = readLE(&bytes[pos + 4], 4);
        const size_t body = pos + 8;
        // A chunk that claims more than the buffer holds is cut to what is there, so a truncated
        // recording still plays.
        const size_t avail = std::min<size_t>(chunk, size - body);
        // The 16 bytes asked for cover the last field read, the two bytes at offset 14.
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && avail >= 16) {
            tag = static_cast<int>(readLE(&bytes[body], 2));
            channels = static_cast<int>(readLE(&bytes[body + 2], 2));
            bits = static_cast<int>(readLE(&bytes[body + 14], 2));
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            data = &bytes[body];
            dataBytes = avail;
        }
        // Chunks are padded to even lengths: one of 5 bytes at position 12 puts the next header at
        // 12 + 8 + 5 + 1 = 26.
        pos = body + chunk + (chunk & 1);
    }
    // Judged after the walk, so the order of the format and data chunks does not matter. Tag 1 is
    // PCM, and 0xFFFE is the extensible form of the header.
    if ((tag != 1 && tag != 0xFFFE) || channels <= 0 || !data ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    // Both divisions round down, which drops an incomplete last frame: 1001 bytes of 16-bit stereo
    // give 250 frames.
    const size_t frames = dataBytes / static_cast<size_t>(bits / 8) / static_cast<size_t>(channels);
    if (frames == 0)
        return false;
    // Set only on success. It points into `bytes`, which the caller must keep as long as the
    // result is used.
    found = {data, frames, channels, bits};
    return true;
}

// Unlike FindVirtualInputWavData, this leaves a decoded copy that does not depend on `bytes`. On
// failure `wav` is not touched.
bool ReadVirtualInputWav(const uint8_t* bytes, size_t size, VirtualInputWav& wav)
{
    VirtualInputWavData found;
    if (!FindVirtualInputWavData(bytes, size, found))
        return false;
    const size_t count = found.frames * static_cast<size_t>(found.channels);
    wav.channels = found.channels;
    wav.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
        wav.samples[i] = found.Value(i);
    return true;
}
