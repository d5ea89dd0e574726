#pragma once
// Our layer over lilv: the installed LV2 audio plug-ins, their instances, ports and state.
//
// One lilv world lives from Lv2OpenWorld to Lv2CloseWorld; the scan lists every plug-in with
// audio inputs and outputs that we can run, and says why it leaves the others out (instruments,
// plug-ins that need a feature we do not provide or a port kind we cannot connect). Plug-ins are
// named by URI; a 16-byte id derived from the URI stands where the chain records keep a class
// identifier. An instance owns its control values (connected once, at instantiation) and takes
// the audio buffers at every run, which neither allocates nor locks. Plug-in code runs only from
// bundles installed in the LV2 search path. GUI thread only, except Lv2Run, which may run on the
// thread that owns the instance.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Lv2ControlPort {
    uint32_t Index;        // the port's index in the plug-in
    std::string Symbol;
    std::string Name;
    std::string Unit;      // the unit's symbol ("dB", "Hz", "ms"), empty when none is given
    float Min, Max, Default;
    bool Toggle;
    bool Integer;
    bool Logarithmic;
    // The bounds and the default are fractions of the sample rate. An instance's description
    // gives them in frames per second (Hz), as the plug-in takes its values.
    bool SampleRate;
    std::vector<std::pair<float, std::string>> Points;  // the enumeration's values and labels
};

struct Lv2PlugInDesc {
    std::string Uri;
    std::string Name;
    uint8_t Id[16];
    int32_t AudioIns;
    int32_t AudioOuts;
    std::vector<Lv2ControlPort> Controls;  // input control ports in port order
    bool HasState;                         // answers the LV2 state interface
    int32_t LatencyPort;                   // the output control port that reports the
                                           // plug-in's delay in frames; -1: none
};

// Creates the world and loads every installed bundle (LV2_PATH or the system's folders).
// false when lilv could not create a world.
bool Lv2OpenWorld();
void Lv2CloseWorld();
bool Lv2WorldOpen();

// Loads one more bundle folder into the world (a bundle the user added while the program runs).
bool Lv2LoadBundle(const std::string& folder);

// The usable audio plug-ins in lilv's order; `leftOut` hears the URI and the reason of every
// plug-in that is not listed.
std::vector<Lv2PlugInDesc> Lv2ScanPlugIns(const std::function<void(const std::string&, const std::string&)>& leftOut);

// 16 bytes derived from the URI: two 64-bit FNV-1a hashes with different offsets.
void Lv2DeriveId(const std::string& uri, uint8_t id[16]);

struct Lv2Instance;

// A new instance of the plug-in at the sample rate, its controls at their defaults, activated;
// null when the plug-in is not installed or does not instantiate.
Lv2Instance* Lv2Instantiate(const std::string& uri, double rate);
void Lv2FreeInstance(Lv2Instance* instance);
const Lv2PlugInDesc& Lv2InstanceDesc(const Lv2Instance* instance);
// One value per Lv2InstanceDesc().Controls; a write takes effect at the next run.
float* Lv2ControlValues(Lv2Instance* instance);
// The delay in frames by which the plug-in's output follows its input, as it reported it at its
// last run (0 for a plug-in that reports none).
uint32_t Lv2Latency(const Lv2Instance* instance);
// Restarts the plug-in's inner state (delay lines, envelopes), as a stop and a new start do.
void Lv2Reset(Lv2Instance* instance);
// in and out hold AudioIns and AudioOuts channel pointers; they must not overlap.
void Lv2Run(Lv2Instance* instance, const float* const* in, float* const* out, uint32_t frames);

// The instance's state as bytes: the control values, then the plug-in's own LV2 state (as text)
// where it has one. Lv2LoadState takes such bytes back; false when they are malformed (the
// controls keep their values then).
std::vector<uint8_t> Lv2SaveState(Lv2Instance* instance);
bool Lv2LoadState(Lv2Instance* instance, const uint8_t* bytes, size_t size);
// The length of the one state image that starts at `bytes` (what Lv2SaveState wrote for one
// instance), or 0 when the bytes do not start with a whole, well-formed image. Bytes after it
// (another image, or zeros) are not looked at.
size_t Lv2StateLength(const uint8_t* bytes, size_t size);

// The plug-in's presets (their labels) and choosing one.
std::vector<std::string> Lv2PresetNames(Lv2Instance* instance);
bool Lv2ApplyPreset(Lv2Instance* instance, int32_t index);
