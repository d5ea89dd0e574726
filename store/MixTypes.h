#pragma once
// The mix records of a VIP: the parameters of each track's strip and of the master section,
// with the running state the real-time mixer keeps beside them.
//
// They are plain records of 32-bit fields (floats are IEEE single precision), copied whole.
// The engine owns their behaviour (engine/mix/MixRecords.h: defaults, creation, switching and
// freeing); they are declared here, below the engine, because the store keeps them in its
// track and project records and its project files carry them. Objects use the EQ and
// dynamics sub-records too.
//
// The in-memory records hold pointers (delay lines, distortion curves, plug-in chains), so
// they never reach a file as they are: the *Image records below are their byte images, with
// every field 32 bits wide and each pointer slot a 32-bit word that is written as zero.
// PackMixTrack / UnpackMixTrack and friends convert; unpacking leaves every pointer null, and
// the engine rebuilds delay lines and curves afterwards (ResetProjectMixerState).
//
// GUI thread only; the real-time mixer reads them on the same thread.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "mix images are stored in the host's byte order, which must be little-endian");

struct DxChain;

// One band of a three-band EQ: gain in dB (0.0: band off), frequency in Hz, Q.
struct MixEqBand {
    float eb_Level;
    float eb_Freq;
    float eb_Q;
};
// Keys Level_1, Freq_1, Q_1 .. Level_3, Freq_3, Q_3 of the mixer set-up files.
struct MixEqBands {
    MixEqBand eq_Band[3];
};
static_assert(sizeof(MixEqBand) == 12 && sizeof(MixEqBands) == 36);

// The coefficients and history of one EQ band for a stereo pair.
struct EqBandFilter {
    float ef_Gain, ef_Cos, ef_K2, ef_K1, ef_Sum, ef_Diff;
    float ef_LeftX1, ef_LeftX2, ef_RightX1, ef_RightX2;
    float ef_LeftY1, ef_LeftY2, ef_RightY1, ef_RightY2;
    int32_t ef_MeterFlag;  // 1: this band feeds the EQ level display
};
static_assert(sizeof(EqBandFilter) == 60);

// Dynamics modes (ds_Typ).
enum : int32_t {
    DYN_COMP_MAX = 1,
    DYN_EXPANDER = 2,
    DYN_LIMITER = 3,
    DYN_GATE = 4,
    DYN_LIMITER100 = 5,
    DYN_DISTORTION = 6,
    DYN_COMPRESSOR = 7,
};

// Compressor, gate and distortion settings with their derived and running state. Fields 9 to
// 17, ds_MakeUp and ds_BlockLength are derived from the settings; ds_Peak .. ds_Level,
// ds_Gain, ds_GainStep and ds_BlockCountdown are running state.
struct DynamicsSection {
    float ds_Attack;        // ms
    float ds_Release;       // ms
    float ds_Thres;         // dB below full scale
    float ds_Ratio;
    float ds_Gate;          // dB; -100 means no gate
    int32_t ds_Distortion;  // 0: no distortion curve
    int32_t ds_DistDB;
    int32_t ds_Typ;         // 1..7
    float ds_AttackLength;  // interleaved samples
    float ds_ReleaseLength;
    float ds_ThresLevel;    // sample units
    float ds_GateLevel;
    float ds_LowGain;
    float ds_KneeOut;
    float ds_KneeIn;
    float ds_Slope;
    float ds_Intercept;
    float ds_Peak;
    float ds_LastPeak;
    float ds_FirstBlock;    // -1.0 after a reset: look-ahead kernels prime their detector first
    float ds_Level;
    float ds_MakeUp;
    float ds_Gain;
    float ds_GainStep;
    int32_t ds_BlockLength;
    int32_t ds_BlockCountdown;
    int16_t* ds_DistCurve;  // kDistCurveValues values, owned by the section (memory type 12)
    float ds_Volband;       // dB; the multiband bands only
    int32_t ds_MeterFlag;   // 1: feeds the dynamics level display
};
inline constexpr int32_t kDistCurveValues = 32768;
inline constexpr int32_t kDistCurveBytes = kDistCurveValues * 2;

// Echo modes (es_Feedback).
enum : int32_t {
    ECHO_SINGLE = 0,
    ECHO_FEEDBACK = 1,
    ECHO_MULTITAP = 2,
    ECHO_TRACKDELAY = 3,
};

// The longest echo delay any editor of it offers, in ms: a file's larger value is bounded to it,
// since the delay line grows with it.
inline constexpr int32_t kMaxEchoDelayMs = 10000;

// Keys Delay, Decay, Feedback of the ECHO_TRACK sections.
struct EchoSection {
    int32_t es_Delay;        // ms
    int32_t es_DelayLength;  // interleaved samples: es_Delay * rate * 2 / 1000
    int32_t es_Decay;        // echo level 0..32767 (32767 about 1.0); 0 = echo off
    int32_t es_Feedback;     // echo mode 0..3
    int32_t es_LineBytes;    // size of the delay line
    int32_t es_Position;     // samples into the line
    void* es_Line;           // 16-bit values or floats by the mix format; owned (memory type 12)
};

// MixTrack flags (mt_Flags).
enum : uint32_t {
    MT_LINKED = 0x1,       // stereo pair of mono tracks: mute and solo go to both
    MT_MUTE = 0x2,
    MT_SOLO = 0x4,
    MT_AUDIBLE = 0x40,     // derived from mute and solo by the mixer
    MT_HOLD = 0x100,       // while playing, the mixer's volume, pan and EQ changes are ignored
    MT_CHAIN_ON = 0x800,   // the track's plug-in chain is switched on
};

// The mix parameters of one VIP track, or of one of the eight classic strips.
struct MixTrack {
    uint32_t mt_Flags;
    float mt_Gain;          // linear, 1.0 = 0 dB
    float mt_FaderPos;      // 0..110, 90 = 0 dB
    float mt_PanFactor;     // stored with the track; no kernel reads it
    int32_t mt_Reserved;
    float mt_Aux1Send;      // linear 0..2
    float mt_Aux2Send;
    float mt_Aux1SendDb;    // -96 = off
    float mt_Aux2SendDb;
    MixEqBands mt_Eq;
    DynamicsSection mt_Dynamics;
    EchoSection mt_Echo;
    // [band][0] the band's filter, [band][1] the copy the coefficient set-up writes first and
    // then copies over [band][0].
    EqBandFilter mt_EqFilters[3][2];
    DxChain* mt_Chain;      // owned by the plug-in host; null when the track has none
};

// MixMaster flags (mm_Flags).
enum : uint32_t {
    MM_LINKED = 0x1,           // master faders linked
    MM_MUTE_AUX = 0x10,        // "Mute AUX": no AUX sends, AUX output units silenced
    MM_MUTE_FX = 0x20,         // "Mute FX": master effects, EQ and dynamics skipped
    MM_STEREO_START = 0x80,    // set with MM_LINKED when a new VIP's first track is stereo
    MM_AUX1_ON = 0x200,
    MM_AUX2_ON = 0x400,        // AUX 2 sends of stereo tracks
    MM_CHAIN_ON = 0x800,       // master plug-in chain on
    MM_AUX1_RETURN = 0x1000,   // AUX 1 bus returned into the master (through effect bus 1)
    MM_AUX2_RETURN = 0x2000,
    MM_AUX1_OWNDEVICE = 0x4000,  // AUX 1 output unit switched on
    MM_AUX2_OWNDEVICE = 0x8000,
    MM_BYPASS_MASTER = 0x10000,  // the VIP mix does not run the master section
    MM_NO_MIXFILE = MM_BYPASS_MASTER,  // ... so the master mix is never written to a file
    MM_DEHISSER = 0x40000,
    MM_ENHANCER = 0x80000,
    MM_MULTIBAND = 0x100000,
    MM_LIMITER = 0x200000,
};

// Keys of MASTER_MULTICOMP.
struct MultibandSettings {
    int32_t mb_Quality;
    int32_t mb_Freq1, mb_Freq2, mb_Freq3;  // Hz
    float mb_Unnamed;        // 15.0; no key, nothing reads it
    int32_t mb_Unnamed2;     // 2; no key, nothing reads it
    int32_t mb_Filtertype;
    int32_t mb_MuteFlag;
    int32_t mb_MuteChannel;
    int32_t mb_ScaleX, mb_ScaleY;
    float mb_Vol;
    int32_t mb_Band;         // the band shown, 1..4
    int32_t mb_LinkFlag;
    int32_t mb_DisPrev;
};
static_assert(sizeof(MultibandSettings) == 60);

// Keys of MASTER_DEHISSER.
struct DehisserSettings {
    int32_t dh_Absorption;
    int32_t dh_BlockSize;    // no key
    int32_t dh_Mix;
    int32_t dh_BypDehiss;
    int32_t dh_BypFilter;
    int32_t dh_LevelFigure;
    int32_t dh_Range;
    float dh_Vol2old;
};
static_assert(sizeof(DehisserSettings) == 32);

// Keys of MASTER_STENH.
struct EnhancerSettings {
    int32_t en_Quality;
    int32_t en_Freq1, en_Freq2;  // Hz
    float en_FilterFlatness;
    int32_t en_TwoChannelFlag;   // the enhancer runs only when it is 1
    int32_t en_MuteFlag;
    int32_t en_MuteChannel;
    int32_t en_EnhancerFlag;
    int32_t en_ScaleX, en_ScaleY;
    float en_Stereo1, en_Stereo2, en_Stereo3;
    float en_Enhance;
    int32_t en_Width;            // percent, no key: with TwoChannelFlag 0 only blends the channels
    float en_Pan1, en_Pan2, en_Pan3;
};
static_assert(sizeof(EnhancerSettings) == 72);

inline constexpr int kMaxPeakUnits = 10;
// A unit peak that marks a buffer in which samples were clipped.
inline constexpr int32_t kClippedPeak = 33000;

// The master mix record of a VIP.
struct MixMaster {
    uint32_t mm_Flags;
    float mm_VolumeL;        // linear
    float mm_VolumeR;
    float mm_FaderPosL;      // 0..110
    float mm_FaderPosR;
    float mm_Aux1Return;     // linear 0..2; also the AUX 1 output unit's level
    float mm_Aux2Return;
    float mm_Aux1ReturnDb;   // -100 when the return is 0
    float mm_Aux2ReturnDb;
    MixEqBands mm_Eq;
    DynamicsSection mm_Dynamics;   // its Ratio goes to the linked multiband bands
    DynamicsSection mm_Limiter;    // the look-ahead master limiter
    DynamicsSection mm_Bands[4];   // multiband bands 1..4
    MultibandSettings mm_Multiband;
    DehisserSettings mm_Dehisser;
    EnhancerSettings mm_Enhancer;
    EqBandFilter mm_EqFilters[3];  // master EQ state (no copies)
    int32_t mm_PeaksL[kMaxPeakUnits];  // per output unit, written by the VIP mix
    int32_t mm_PeaksR[kMaxPeakUnits];
    DxChain* mm_MasterChain;
    DxChain* mm_BusChain1;   // AUX 1 return
    DxChain* mm_BusChain2;   // AUX 2 return
};

// Byte images ---------------------------------------------------------------------------

struct DynamicsSectionImage {
    float Attack, Release, Thres, Ratio, Gate;
    int32_t Distortion, DistDB, Typ;
    float AttackLength, ReleaseLength, ThresLevel, GateLevel, LowGain, KneeOut, KneeIn, Slope,
        Intercept, Peak, LastPeak, FirstBlock, Level, MakeUp, Gain, GainStep;
    int32_t BlockLength, BlockCountdown;
    uint32_t DistCurveSlot;  // written as 0
    float Volband;
    int32_t MeterFlag;
};
static_assert(sizeof(DynamicsSectionImage) == 116);
static_assert(offsetof(DynamicsSectionImage, DistCurveSlot) == 104);

struct EchoSectionImage {
    int32_t Delay, DelayLength, Decay, Feedback, LineBytes, Position;
    uint32_t LineSlot;  // written as 0
};
static_assert(sizeof(EchoSectionImage) == 28);

// The first nine words of a MixTrack (its mixer words).
struct MixTrackWords {
    uint32_t Flags;
    float Gain, FaderPos, PanFactor;
    int32_t Reserved;
    float Aux1Send, Aux2Send, Aux1SendDb, Aux2SendDb;
};
static_assert(sizeof(MixTrackWords) == 36);

struct MixTrackImage {
    MixTrackWords Words;
    MixEqBands Eq;
    DynamicsSectionImage Dynamics;
    EchoSectionImage Echo;
    EqBandFilter EqFilters[6];  // band 1, its copy, band 2, its copy, band 3, its copy
    uint32_t ChainSlot;         // written as 0
};
static_assert(offsetof(MixTrackImage, Eq) == 36);
static_assert(offsetof(MixTrackImage, Dynamics) == 72);
static_assert(offsetof(MixTrackImage, Echo) == 188);
static_assert(offsetof(MixTrackImage, EqFilters) == 216);
static_assert(offsetof(MixTrackImage, ChainSlot) == 576);
static_assert(sizeof(MixTrackImage) == 580);

// The first nine words of a MixMaster.
struct MixMasterWords {
    uint32_t Flags;
    float VolumeL, VolumeR, FaderPosL, FaderPosR;
    float Aux1Return, Aux2Return, Aux1ReturnDb, Aux2ReturnDb;
};
static_assert(sizeof(MixMasterWords) == 36);

struct MixMasterImage {
    MixMasterWords Words;
    MixEqBands Eq;
    DynamicsSectionImage Dynamics;
    DynamicsSectionImage Limiter;
    DynamicsSectionImage Bands[4];
    MultibandSettings Multiband;
    DehisserSettings Dehisser;
    EnhancerSettings Enhancer;
    EqBandFilter EqFilters[3];
    int32_t PeaksL[kMaxPeakUnits];
    int32_t PeaksR[kMaxPeakUnits];
    uint32_t ChainSlots[3];  // master, bus 1, bus 2; written as 0
};
static_assert(offsetof(MixMasterImage, Eq) == 36);
static_assert(offsetof(MixMasterImage, Dynamics) == 72);
static_assert(offsetof(MixMasterImage, Limiter) == 188);
static_assert(offsetof(MixMasterImage, Bands) == 304);
static_assert(offsetof(MixMasterImage, Multiband) == 768);
static_assert(offsetof(MixMasterImage, Dehisser) == 828);
static_assert(offsetof(MixMasterImage, Enhancer) == 860);
static_assert(offsetof(MixMasterImage, EqFilters) == 932);
static_assert(offsetof(MixMasterImage, PeaksL) == 1112);
static_assert(offsetof(MixMasterImage, ChainSlots) == 1192);
static_assert(sizeof(MixMasterImage) == 1204);

// Images without pointers; unpacking leaves every pointer of the record null (the caller
// must have freed what the record owned).
DynamicsSectionImage PackDynamicsSection(const DynamicsSection& section);
void UnpackDynamicsSection(const DynamicsSectionImage& image, DynamicsSection* section);
EchoSectionImage PackEchoSection(const EchoSection& echo);
void UnpackEchoSection(const EchoSectionImage& image, EchoSection* echo);
MixTrackWords PackMixTrackWords(const MixTrack& track);
void UnpackMixTrackWords(const MixTrackWords& words, MixTrack* track);
MixTrackImage PackMixTrack(const MixTrack& track);
void UnpackMixTrack(const MixTrackImage& image, MixTrack* track);
MixMasterWords PackMixMasterWords(const MixMaster& master);
void UnpackMixMasterWords(const MixMasterWords& words, MixMaster* master);
MixMasterImage PackMixMaster(const MixMaster& master);
void UnpackMixMaster(const MixMasterImage& image, MixMaster* master);
