// Virtual wave and MIDI devices of the driver library, listed after the real ones.
//
// - Two outputs ("Virtual Output 1", "Virtual Output 2") consume written buffers at the
//   real-time pace of their format, or as fast as possible; each can keep a copy of what it
//   consumed.
// - Two inputs ("Virtual Input 1", "Virtual Input 2") record a sine tone or the samples of a
//   WAV file (played in a loop), paced like a real card or as fast as buffers are queued.
// - "Virtual MIDI Loop-back", an output and an input: what is sent to the output arrives at the
//   input.
// - Fault injection: a device can refuse formats, fail its open, prepare, write (add buffer for
//   inputs) and close calls with a chosen result, or swallow buffers so they never come back.
//
// Configuration is read when a device opens (pace, source, capture) or at each call (faults).
// GUI thread (or test thread) only, like the driver calls.
#pragma once

#include "platform/Driver.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int VirtualWaveOutCount = 2;
constexpr int VirtualWaveInCount = 2;

enum class VirtualPace {
    RealTime, // a buffer comes back when its last frame would have been heard
    Fast,     // as fast as possible (tests)
};

enum class VirtualSource { Tone, WavFile };

// One kind of call failing: after `after` successful calls, the next `times` calls (-1: all)
// return `result`.
struct VirtualFaultSpec {
    MMRESULT result = MMSYSERR_NOERROR;
    int after = 0;
    int times = -1;
};

struct VirtualWaveConfig {
    VirtualPace pace = VirtualPace::RealTime;
    bool capture = false;             // outputs: keep a copy of every consumed byte
    VirtualSource source = VirtualSource::Tone; // inputs
    double toneHz = 1000.0;
    double toneLevel = 0.5;           // of full scale
    std::string wavPath;              // PCM WAV, 8/16/24/32 bits, any channel count
    // Formats: a refused one gives WAVERR_BADFORMAT from the query and the open.
    bool refuseAllFormats = false;
    std::vector<int> refusedBits;     // e.g. {32, 24}: only 16 and 8 bits are taken
    VirtualFaultSpec open, prepare, write, close;
    bool neverReturn = false;         // buffers are consumed but never come back
};

// The configuration of virtual output / input i (0-based); changes apply from the next open
// (faults: from the next call).
VirtualWaveConfig& VirtualWaveOutConfig(int index);
VirtualWaveConfig& VirtualWaveInConfig(int index);
// Back to defaults; clears captures and fault counters.
void ResetVirtualDevices();

// Device numbers of the virtual devices in the driver's lists (-1 when out of range).
int VirtualWaveOutDevice(int index);
int VirtualWaveInDevice(int index);
int VirtualMidiOutDevice();
int VirtualMidiInDevice();

// How often virtual output i ran dry while it played since ResetVirtualDevices: its queue
// emptied while it ran, and a buffer came after the gap (a drop-out a listener hears). The end
// of playback (the queue empties and the output is reset or paused) is none.
int VirtualWaveOutUnderruns(int index);

// What virtual output i consumed (only buffer data, no silence) since its capture was cleared.
std::vector<uint8_t> VirtualWaveOutCapture(int index);
void ClearVirtualWaveOutCapture(int index);
