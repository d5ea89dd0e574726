#pragma once
// The mix settings of a VIP track and of a VIP's master section as project files carry
// them: byte images in the layout and size of the engine's records.
//
// A VIP's tracks and master carry the engine's mix records (si_MixTrack, pi_MixMaster,
// store/MixTypes.h), which the project-file code writes and reads part by part. A VIP made
// without the engine (tools, tests) has no such records; the store then keeps the parts read
// from a file here and writes them back unchanged, so no setting of a file is lost. A file
// read with the engine updates both.
//
// Plain bytes as the file holds them.

#include <cstdint>

inline constexpr int32_t kMixWordsBytes = 36;      // the first nine words of a mix record
inline constexpr int32_t kEqBandBytes = 12;        // "teq1".."teq3"
inline constexpr int32_t kParamBandBytes = 60;     // "tpq1".."tpq6"
inline constexpr int32_t kDynamicsBytes = 116;     // "tcmp", "comp", "limi", "com1".."com4"
inline constexpr int32_t kEchoBytes = 28;          // "teco"
inline constexpr int32_t kCrossoverBytes = 60;     // "mufi"
inline constexpr int32_t kDehisserBytes = 32;      // "dhss"
inline constexpr int32_t kEnhancerBytes = 72;      // "ster"

struct TrackMixImage {
    uint8_t tm_Words[kMixWordsBytes];          // switches, fader, pan and send levels
    uint8_t tm_Eq[3][kEqBandBytes];
    uint8_t tm_Param[6][kParamBandBytes];
    uint8_t tm_Dynamics[kDynamicsBytes];
    uint8_t tm_Echo[kEchoBytes];
};
static_assert(sizeof(TrackMixImage) == 36 + 36 + 360 + 116 + 28, "track mix image is packed bytes");

struct MasterMixImage {
    uint8_t mi_Words[kMixWordsBytes];          // the first nine master words (in "PROI")
    uint8_t mi_Eq[3][kEqBandBytes];
    uint8_t mi_Param[3][kParamBandBytes];
    uint8_t mi_Compressor[kDynamicsBytes];
    uint8_t mi_Limiter[kDynamicsBytes];
    uint8_t mi_Bands[4][kDynamicsBytes];
    uint8_t mi_Crossover[kCrossoverBytes];
    uint8_t mi_Dehisser[kDehisserBytes];
    uint8_t mi_Enhancer[kEnhancerBytes];
};
static_assert(sizeof(MasterMixImage) == 36 + 36 + 180 + 116 * 6 + 60 + 32 + 72,
              "master mix image is packed bytes");
