// MIDI devices of the driver library: RtMidi ports (ALSA sequencer, else JACK) and the virtual
// loop-back port.
//
// RtMidi throws when the ALSA sequencer is missing (no /dev/snd/seq in containers and on
// machines without sound) and its JACK back end only complains when no server runs; either
// way the lists then hold just the loop-back port and nothing crashes.
#include "platform/DriverInternal.h"

#include <RtMidi.h>

#include <array>
#include <cstring>

namespace {

constexpr const char* LoopbackName = "Virtual MIDI Loop-back";

// Which RtMidi API answered the probe (UNSPECIFIED: none, no real ports).
RtMidi::Api g_Api = RtMidi::UNSPECIFIED;

struct OutPort {
    bool open = false;
    uint32_t device = 0;
    bool loopback = false;
    std::unique_ptr<RtMidiOut> port;
};

struct InSlot {
    bool open = false;
    uint32_t device = 0;
    bool loopback = false;
    DriverWindow window = nullptr;
    std::atomic<bool> started{false};
    std::unique_ptr<RtMidiIn> port;
    int slot = 0;
};

// Guards the port and slot tables. The timer thread sends clocks through it; RtMidi's reader
// threads never take it (they only read their own slot's atomics and window).
std::mutex g_MidiLock;
std::array<OutPort, 3> g_Outs;
std::array<InSlot, 3> g_Ins; // slots 1 and 2; 0 unused

void QuietErrors(RtMidi& midi)
{
    midi.setErrorCallback([](RtMidiError::Type, const std::string&, void*) {}, nullptr);
}

template <class Port>
std::unique_ptr<Port> MakePort()
{
    // The probe found the API; constructing again may still throw (the server went away).
    try {
        QuietStderr quiet;
        auto port = std::make_unique<Port>(g_Api, "Zubrano");
        QuietErrors(*port);
        return port;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

size_t ShortMessageLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF0:
    case 0xF7: return 0; // SysEx does not fit a short message
    default: return 1;
    }
}

void InputCallback(double, std::vector<unsigned char>* message, void* user)
{
    auto* slot = static_cast<InSlot*>(user);
    if (!message || message->empty() || !slot->started.load(std::memory_order_acquire))
        return;
    SyncMidiInput(slot->slot, slot->window, message->data(), message->size());
}

bool ValidSlot(int slot) { return slot == 1 || slot == 2; }
bool ValidPort(int port) { return port == MidiPortClock || port == MidiPortTimeCode || port == MidiPortMedia; }

} // namespace

void MidiEnumerate(std::vector<MidiDeviceInfo>& outs, std::vector<MidiDeviceInfo>& ins, bool withReal)
{
    outs.clear();
    ins.clear();
    g_Api = RtMidi::UNSPECIFIED;
    if (withReal) {
        QuietStderr quiet;
        for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
            try {
                RtMidiIn in(api, "Zubrano");
                RtMidiOut out(api, "Zubrano");
                QuietErrors(in);
                QuietErrors(out);
                unsigned inCount = in.getPortCount();
                unsigned outCount = out.getPortCount();
                if (inCount == 0 && outCount == 0 && api != RtMidi::LINUX_ALSA)
                    continue; // JACK without a server: nothing there
                for (unsigned i = 0; i < outCount; ++i)
                    outs.push_back({out.getPortName(i), DeviceKind::Real, static_cast<int>(i)});
                for (unsigned i = 0; i < inCount; ++i)
                    ins.push_back({in.getPortName(i), DeviceKind::Real, static_cast<int>(i)});
                g_Api = api;
                break;
            } catch (const RtMidiError&) {
                // This API is not available here; try the next.
            }
        }
    }
    outs.push_back({LoopbackName, DeviceKind::Virtual, 0});
    ins.push_back({LoopbackName, DeviceKind::Virtual, 0});
}

void MidiShutdown()
{
    std::lock_guard<std::mutex> lock(g_MidiLock);
    for (OutPort& out : g_Outs) {
        out.port.reset();
        out.open = false;
    }
    for (InSlot& in : g_Ins) {
        in.started = false;
        in.port.reset();
        in.open = false;
        in.window = nullptr;
    }
}

int MidiSendBytes(int port, const uint8_t* bytes, size_t count)
{
    if (!ValidPort(port) || count == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_MidiLock);
    OutPort& out = g_Outs[port];
    if (!out.open)
        return 0;
    if (out.loopback) {
        for (int s = 1; s <= 2; ++s) {
            InSlot& in = g_Ins[s];
            if (in.open && in.loopback && in.started.load())
                SyncMidiInput(s, in.window, bytes, count);
        }
        return 1;
    }
    if (!out.port)
        return 0;
    try {
        out.port->sendMessage(bytes, count);
    } catch (const RtMidiError&) {
        return 0;
    }
    return 1;
}

MMRESULT DLLMidiOutOpen(uint32_t device, int port, void*, void*)
{
    const auto& list = MidiOutDevices();
    if (device >= list.size())
        return MMSYSERR_BADDEVICEID;
    if (!ValidPort(port))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(g_MidiLock);
    OutPort& out = g_Outs[port];
    if (out.open)
        return MMSYSERR_ALLOCATED;
    out.device = device;
    out.loopback = list[device].kind == DeviceKind::Virtual;
    if (!out.loopback) {
        out.port = MakePort<RtMidiOut>();
        if (!out.port)
            return MMSYSERR_NODRIVER;
        try {
            out.port->openPort(static_cast<unsigned>(list[device].index), "Zubrano Sync");
        } catch (const RtMidiError&) {
            out.port.reset();
            return MMSYSERR_ALLOCATED;
        }
        if (!out.port->isPortOpen()) {
            out.port.reset();
            return MMSYSERR_ALLOCATED;
        }
    }
    out.open = true;
    return MMSYSERR_NOERROR;
}

MMRESULT DLLMidiOutClose(uint32_t, int port)
{
    if (!ValidPort(port))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(g_MidiLock);
    OutPort& out = g_Outs[port];
    if (!out.open)
        return MMSYSERR_INVALHANDLE;
    out.port.reset();
    out.open = false;
    return MMSYSERR_NOERROR;
}

MMRESULT DLLMidiOutSend(const void* message, int port)
{
    if (!message)
        return MMSYSERR_INVALPARAM;
    uint8_t bytes[4];
    std::memcpy(bytes, message, 4);
    size_t length = ShortMessageLength(bytes[0]);
    if (length == 0)
        return MMSYSERR_INVALPARAM;
    {
        std::lock_guard<std::mutex> lock(g_MidiLock);
        if (!ValidPort(port) || !g_Outs[port].open)
            return MMSYSERR_INVALHANDLE;
    }
    return MidiSendBytes(port, bytes, length) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT DLLMidiInOpen(uint32_t device, DriverWindow window, int slot, void*, void*)
{
    const auto& list = MidiInDevices();
    if (device >= list.size())
        return MMSYSERR_BADDEVICEID;
    if (!ValidSlot(slot))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(g_MidiLock);
    InSlot& in = g_Ins[slot];
    if (in.open)
        return MMSYSERR_ALLOCATED;
    in.slot = slot;
    in.device = device;
    in.window = window;
    in.started = false;
    in.loopback = list[device].kind == DeviceKind::Virtual;
    if (!in.loopback) {
        in.port = MakePort<RtMidiIn>();
        if (!in.port)
            return MMSYSERR_NODRIVER;
        try {
            // SysEx (full-frame time code), MTC quarter frames and clocks are all needed.
            in.port->ignoreTypes(false, false, true);
            in.port->setCallback(&InputCallback, &in);
            in.port->openPort(static_cast<unsigned>(list[device].index), "Zubrano Sync In");
        } catch (const RtMidiError&) {
            in.port.reset();
            return MMSYSERR_ALLOCATED;
        }
        if (!in.port->isPortOpen()) {
            in.port.reset();
            return MMSYSERR_ALLOCATED;
        }
    }
    in.open = true;
    return MMSYSERR_NOERROR;
}

MMRESULT DLLMidiInStart(uint32_t, int, int slot)
{
    if (!ValidSlot(slot))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(g_MidiLock);
    if (!g_Ins[slot].open)
        return MMSYSERR_INVALHANDLE;
    g_Ins[slot].started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT DLLMidiInStop(uint32_t, int slot)
{
    if (!ValidSlot(slot))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(g_MidiLock);
    if (!g_Ins[slot].open)
        return MMSYSERR_INVALHANDLE;
    g_Ins[slot].started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT DLLMidiInClose(uint32_t, int slot)
{
    if (!ValidSlot(slot))
        return MMSYSERR_INVALPARAM;
    std::unique_ptr<RtMidiIn> port;
    {
        std::lock_guard<std::mutex> lock(g_MidiLock);
        InSlot& in = g_Ins[slot];
        if (!in.open)
            return MMSYSERR_INVALHANDLE;
        in.started = false;
        in.open = false;
        port = std::move(in.port);
    }
    // Closing joins RtMidi's reader thread; done outside the lock so a reader that is just
    // delivering a message is not held up by it.
    port.reset();
    return MMSYSERR_NOERROR;
}
