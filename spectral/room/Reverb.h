#pragma once
// The reverb ("Hall", effect type 30): a range convolved with a room impulse response that is
// first shaped: cut to a share of its length, given an early rise and a late decay envelope,
// optionally damped at low and high frequencies, and convolved by overlap-add like the
// convolution (spectral/room/Convolution.h), at half the sample rate with a linear interpolation
// back to full rate (quality 1) or at full rate (quality 2).
//
// Room types are "*.rms" files in the program folder (section "Reverb"), each naming its
// impulse-response file ("ImpulseResponseFile"), which lies beside it; the program's own are
// made by scripts/make-rooms.py. The impulse project is remembered by name and looked up when
// the engine runs, so a project closed meanwhile is never read. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "spectral/room/Convolution.h"

struct EffectRun;
struct ProjektInfo;

// The shaping and mixing values of a run.
struct ReverbParams {
    int16_t rv_Volume = 0;          // "db", -40..20 dB: the factor on the impulse response
    int32_t rv_Dry = 50;            // "orig", 0..100 %: the dry share
    int32_t rv_LateDecay = 100;     // "diffusdamp", 0..100
    int32_t rv_HighDamping = 100;   // "highfreqdamp", 0..100 (100: none)
    int32_t rv_LowDamping = 100;    // "lowfreqdamp", 0..100 (100: none)
    int32_t rv_Length = 100;        // "lenght", 5..100 % of the impulse response
    int32_t rv_EarlyLevel = 100;    // "frefl", 0..100
    int32_t rv_Quality = 1;         // "Quality": 1 half rate, 2 full rate
    int32_t rv_ScaleMode = 1;       // "dBlinvslog": kept, no effect on the sound
    bool operator==(const ReverbParams&) const = default;
};

struct ReverbSettings {
    ReverbParams rs_Params;
    std::string rs_ImpulseName = "rev_1.wav";  // the impulse project last chosen
    int32_t rs_RoomIndex = 0;                  // the room type last chosen
    int16_t rs_FirstOpen = 1;
    int32_t rs_YMin = 0, rs_YMax = 0;          // the dialog's "YMIN" and "ymax" boxes

};
extern ReverbSettings Reverb;

// Message ids.
inline constexpr int IdsNoImpulseSelected = 208;   // "Es ist keine Impulsantwort selektiert!"
inline constexpr int IdsImpulseFileMissing = 304;
inline constexpr int IdsReverbImpulseTooLong = 314;
inline constexpr int IdsReverbProgress = 61312;     // "Beim Bilden des Halls"
inline constexpr int IdsUseOtherFile = 61362;       // "Verwenden"
inline constexpr int IdsLoadWaveTitle = 61273;      // "RAM-Wave-Projekt laden..."
inline constexpr int IdsImpulseFileFilter = 61439;

// The envelope gain of processing sample k of an impulse response whose full length is c
// samples, of which n are used (np of them at the processing rate): a rise over the first
// tenth of c from (early / 100)^6 to 1, then a decay to ((0.85 late + 15) / 100)^6 at np.
float ReverbEnvelope(int32_t c, int32_t n, int32_t np, int32_t k, int32_t earlyLevel, int32_t lateDecay);

// The damping weights of bins 0..size/2 of a transform of size points (empty when both
// dampings are 100).
std::vector<float> ReverbDampingWeights(int32_t size, int32_t lowDamping, int32_t highDamping);

// One pass over one channel: count frames from start shaped and convolved with the first
// impulseLength frames of the impulse. 1 on success or when memory is short, 0 when a sample
// pointer could not be made.
int ReverbRange(const ChannelWalk& target, const ChannelWalk& impulse, int32_t start, int32_t count,
                int32_t impulseLength, const ReverbParams& params);

// Shapes and convolves [start, end) of the target's channels; nothing without an impulse
// project. Then rebuilds the overview and tells the windows.
int ApplyReverb(ProjektInfo* target, ProjektInfo* impulse, int32_t start, int32_t end);

// The launcher's engine of type 30.
int ReverbEngine(const EffectRun& run);

// Room types: the names (without ".rms") of at most three "*.rms" files of the folder, in
// name order.
std::vector<std::string> ListRoomTypes(const std::string& folder);

// Parameter sets: the names (without ".rsp") of the "*.rsp" files of the folder, in name order.
std::vector<std::string> ListParameterSets(const std::string& folder);

// A room type's file: the five shaping values ("diffusdamp", "highfreqdamp", "lowfreqdamp",
// "lenght", "frefl", each 100 when missing) into *params (the others untouched) and the file
// name of "ImpulseResponseFile" (its folder dropped; "0" when missing). False, with nothing
// changed, for a file without any of the keys or with a value that is not a whole number or
// outside its range (length 5..100, the others 0..100). "*.rsp" files are read the same way.
bool ReadReverbPreset(const char* path, ReverbParams* params, std::string* impulseFile);
// Writes every value of the table ("%ld"); a room type adds "ImpulseResponseFile" when the
// name is not empty.
int WriteReverbPreset(const char* path, const ReverbParams& params, const std::string& impulseFile);

// Opens an impulse-response file: the open wave project of that name, or the file opened by
// its type (project files as projects, audio files imported); another type shows message
// 61270 and gives null. *opened is set when the file was opened here.
ProjektInfo* LoadImpulseFile(const std::string& path, bool* opened = nullptr);
// The impulse project of a room type's file name: open already, or the file of that name in
// the program folder, or in its "fx-preset" folder; null when none exists.
ProjektInfo* FindRoomImpulse(const std::string& programFolder, const std::string& fileName, bool* opened);
