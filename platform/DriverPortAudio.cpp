// Real sound cards through PortAudio.
//
// A stream runs from the open to the close; pausing is the device record's business (the
// callback then plays silence), so a restart needs no stream start and costs nothing. The
// callback only tries the device lock: when the GUI thread holds it (for the few instructions
// of a write or pause) this period is silence or lost input instead of a wait.
#include "platform/DriverInternal.h"

#include <portaudio.h>

#include <cstdlib>
#include <cstring>

namespace {

// True between a successful Pa_Initialize and PortAudioTerminate. Pa_Terminate may only follow a
// successful initialise, and format queries are refused while this is false.
bool g_PaReady = false;

// CheckFormat in DriverWave.cpp lets through only 8, 16, 24 and 32 bits, so the default case
// stands for 32. The 24-bit samples are packed, three bytes each, which agrees with nBlockAlign.
PaSampleFormat SampleFormat(int bits)
{
    switch (bits) {
    case 8: return paUInt8;
    case 16: return paInt16;
    case 24: return paInt24;
    default: return paInt32;
    }
}

PaStreamParameters Parameters(const WaveDeviceInfo& info, const WAVEFORMATEX& format, bool input)
{
    PaStreamParameters p{};
    p.device = info.index;
    p.channelCount = format.nChannels;
    p.sampleFormat = SampleFormat(format.wBitsPerSample);
    const PaDeviceInfo* device = Pa_GetDeviceInfo(info.index);
    // Latencies are in seconds; without device information 50 ms is suggested.
    p.suggestedLatency = device ? (input ? device->defaultLowInputLatency : device->defaultLowOutputLatency)
                                : 0.05;
    return p;
}

MMRESULT FromPaError(PaError error)
{
    switch (error) {
    case paNoError: return MMSYSERR_NOERROR;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paBadIODeviceCombination: return WAVERR_BADFORMAT;
    case paDeviceUnavailable: return MMSYSERR_ALLOCATED;
    case paInsufficientMemory: return MMSYSERR_NOMEM;
    case paInvalidDevice: return MMSYSERR_BADDEVICEID;
    default: return MMSYSERR_ERROR;
    }
}

// A PortAudio stream of one device in one direction. Opening and closing are the same for both;
// only the callback that moves the samples differs.
class PaBackend : public WaveBackend {
public:
    // Only references are kept, so the device record has to outlive the stream that works on it.
    PaBackend(WaveDeviceCore& device, bool input, PaStreamCallback* callback)
        : m_Core(device), m_Input(input), m_Callback(callback)
    {
    }
    // Stop does nothing without a stream, so an explicit Stop followed by destruction closes the
    // stream once.
    ~PaBackend() override { Stop(); }

    MMRESULT Start() override
    {
        PaStreamParameters p = Parameters(m_Core.info, m_Core.format, m_Input);
        // Passing null for one direction makes the stream one-way. The period length is left to
        // PortAudio and may vary, so the callbacks go by the frame count they are given.
        PaError e = Pa_OpenStream(&m_Stream, m_Input ? &p : nullptr, m_Input ? nullptr : &p,
                                  m_Core.format.nSamplesPerSec, paFramesPerBufferUnspecified,
                                  paNoFlag, m_Callback, this);
        if (e == paNoError)
            e = Pa_StartStream(m_Stream);
        // A stream that opened but did not start still has to be closed; clearing the pointer
        // keeps the destructor from closing it again.
        if (e != paNoError && m_Stream) {
            Pa_CloseStream(m_Stream);
            m_Stream = nullptr;
        }
        return FromPaError(e);
    }

    void Stop() override
    {
        if (!m_Stream)
            return;
        // After this returns the callback no longer runs, so CloseDevice can delete the record
        // afterwards.
        Pa_StopStream(m_Stream);
        Pa_CloseStream(m_Stream);
        m_Stream = nullptr;
    }

private:
    WaveDeviceCore& m_Core;
    bool m_Input;
    PaStreamCallback* m_Callback;
    PaStream* m_Stream = nullptr;
};

class PaOut : public PaBackend {
public:
    explicit PaOut(DriverWaveOut& device) : PaBackend(device, false, &PaOut::Callback), m_Device(device) {}

private:
    static int Callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self)
    {
        DriverWaveOut& d = static_cast<PaOut*>(self)->m_Device;
        auto* out = static_cast<uint8_t*>(output);
        std::unique_lock<std::mutex> lock(d.lock, std::try_to_lock);
        // PullLocked fills the whole period, with silence where data is short. Without the lock
        // nothing leaves the queue, so playback goes on later at the same frame. Unsigned 8-bit
        // silence is 0x80, not 0.
        if (lock.owns_lock())
            d.PullLocked(out, static_cast<uint32_t>(frames));
        else
            std::memset(out, d.format.wBitsPerSample == 8 ? 0x80 : 0, frames * d.format.nBlockAlign);
        // An empty queue or a pause does not end the stream; only Stop does.
        return paContinue;
    }

    DriverWaveOut& m_Device;
};

class PaIn : public PaBackend {
public:
    explicit PaIn(DriverWaveIn& device) : PaBackend(device, true, &PaIn::Callback), m_Device(device) {}

private:
    static int Callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self)
    {
        DriverWaveIn& d = static_cast<PaIn*>(self)->m_Device;
        std::unique_lock<std::mutex> lock(d.lock, std::try_to_lock);
        // PortAudio may pass no input data. Frames that PushLocked finds no queued room for are
        // dropped.
        if (lock.owns_lock() && input)
            d.PushLocked(static_cast<const uint8_t*>(input), static_cast<uint32_t>(frames));
        return paContinue;
    }

    DriverWaveIn& m_Device;
};

} // namespace

void PortAudioEnumerate(std::vector<WaveDeviceInfo>& outs, std::vector<WaveDeviceInfo>& ins)
{
    // Never let a probe start a JACK server of its own.
    setenv("JACK_NO_START_SERVER", "1", 0);
    {
        // The redirection lasts for this block only, so messages printed while PortAudio probes
        // the system stay off the terminal.
        QuietStderr quiet;
        g_PaReady = Pa_Initialize() == paNoError;
    }
    if (!g_PaReady)
        return;
    int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* device = Pa_GetDeviceInfo(i);
        if (!device || !device->name)
            continue;
        WaveDeviceInfo info;
        info.name = device->name;
        info.kind = DeviceKind::Real;
        // Skipped devices leave gaps, so the PortAudio number is stored with the entry.
        info.index = i;
        // A device with both directions goes into both lists; maxChannels is set anew before each
        // copy is stored.
        if (device->maxOutputChannels > 0) {
            info.maxChannels = device->maxOutputChannels;
            outs.push_back(info);
        }
        if (device->maxInputChannels > 0) {
            info.maxChannels = device->maxInputChannels;
            ins.push_back(info);
        }
    }
}

// Streams must be closed before this; DriverShutdown releases the open devices first.
void PortAudioTerminate()
{
    if (g_PaReady)
        Pa_Terminate();
    g_PaReady = false;
}

MMRESULT PortAudioQueryFormat(const WaveDeviceInfo& info, const WAVEFORMATEX& format, bool input)
{
    if (!g_PaReady)
        return MMSYSERR_NODRIVER;
    PaStreamParameters p = Parameters(info, format, input);
    // Every refusal becomes WAVERR_BADFORMAT here, whereas Start tells the reasons apart through
    // FromPaError.
    PaError e = Pa_IsFormatSupported(input ? &p : nullptr, input ? nullptr : &p,
                                     format.nSamplesPerSec);
    return e == paFormatIsSupported ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

std::unique_ptr<WaveBackend> PortAudioCreateOut(DriverWaveOut& device)
{
    // The stream is not open yet; OpenWaveDevice calls Start on the result.
    return std::make_unique<PaOut>(device);
}

std::unique_ptr<WaveBackend> PortAudioCreateIn(DriverWaveIn& device)
{
    return std::make_unique<PaIn>(device);
}
