// The program's main settings: one process-wide block, read once at start-up and written back
// once at exit, only where a value changed.
//
// `Settings` holds every main setting of the sections "Factors", "Special", "Paths", "Colors",
// "Sync" and "Record" of the settings file (AppProfile.h). The sample store's start-up gives a
// set of them their start values (SetSettingsStartValues); LoadSettings then reads the file over
// them, keeping the start value where a key is missing, and takes `SettingsSnapshot`, a copy of
// the whole block. Between start-up and exit every subsystem reads and changes the values in
// memory; nothing but SaveSettings touches the file, and it writes only the settings that
// differ from the snapshot, so a value changed and changed back during a run is not written.
// The program font (section "Font") is a LogFont beside the block with a copy of its own.
//
// Field names are the keys of the file. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/LogFont.h"

constexpr int SettingsPathMax = 260;

// The settings word `Flags` (section "Factors").
enum SettingsFlagBits : uint32_t {
    FLAG_PLAYPARAM_1 = 0x1,
    FLAG_PLAYPARAM_2 = 0x2,
    FLAG_PUNCH_IN = 0x4,           // exclusive with FLAG_LIVE_INPUT; cleared at every start
    FLAG_LIVE_INPUT = 0x8,
    FLAG_INTEGER_PRECISION = 0x40, // set: 16-bit internal precision, clear: 32-bit float
    FLAG_DISABLE_UNREACHABLE = 0x80, // enabling rules of project-window commands; forced on
    FLAG_FORCED_100 = 0x100,
    FLAG_FORCED_800 = 0x800,
    FLAG_VIP_AND_RECORD_AT_START = 0x2000,
    FLAG_TIME_DISPLAY_OPEN = 0x80000,
    FLAG_TRANSPORT_OPEN = 0x100000,
    FLAG_CLASSIC_MIXER_OPEN = 0x2000000,
    FLAG_PROFILING = 0x4000000,
    FLAG_UNBUFFERED_PLAYBACK = 0x10000000,
    FLAG_SPACE_ONLY_IN_FRONT = 0x20000000,
    FLAG_UNICODE_TOC = 0x40000000,
    FLAG_OBJECT_STEP_PLAY = 0x80000000u,
};

// The three bits of `Flags` that SaveSettings takes from which tool windows are open at exit.
constexpr uint32_t FLAGS_TOOL_WINDOW_BITS =
    FLAG_TIME_DISPLAY_OPEN | FLAG_TRANSPORT_OPEN | FLAG_CLASSIC_MIXER_OPEN;

struct SettingsBlock {
    // Factors: tool-window rectangles (the tool windows copy theirs in when the frame closes).
    int16_t TimeWindowLeft, TimeWindowTop, TimeWindowRight, TimeWindowBottom;
    int16_t TransportWindowLeft, TransportWindowTop, TransportWindowRight, TransportWindowBottom;
    int16_t MixerWindowLeft, MixerWindowTop, MixerWindowRight, MixerWindowBottom;
    int16_t SmallMixerWindowLeft, SmallMixerWindowTop, SmallMixerWindowRight,
        SmallMixerWindowBottom;

    // Factors
    int32_t ScrubbingMode;
    int32_t FadeStartFaktor, FadeEndFaktor;
    int32_t MixStartFaktor, MixEndFaktor;
    float NormFaktor;
    double ResaFaktor;
    int32_t ResaAlgorithmus;
    int32_t V8OnCardD;
    int32_t ResaDelta;
    int32_t HallAnteil, HallDecay, HallRaum;
    int32_t EchoDelay, EchoDecay;
    int32_t LowPassCenter, HighPassCenter, BandPassCenter, BandPassWidth;
    int32_t PassSelect;

    // Special, first part
    int32_t ObjectDef1, ObjectDef2;
    int32_t MouseModeOld, MouseMode;
    int32_t MaxBlockNumber; // read into the page cache's maximum; never written back

    // Factors, continued
    int32_t CrossFadeLength, CrossFadeTime;
    int16_t CrossFadeLinLogIn, CrossFadeLinLogOut;
    int32_t CrossFadeInFlags, CrossFadeOutFlags;
    int32_t PreViewTime;
    int32_t RamBuffer, TestBuffer, StudioBuffer, RecordBuffer, RealTimeBufferSize;
    int32_t BufferNumber;
    int32_t RecordWhilePlayOffset;
    int32_t UndoLevels, PhysicalUndoLevels, UndoFlags, UndoFunctionFlags;
    int32_t Flags2;
    uint32_t Flags;
    int32_t VisualizerFlags, VisualizerTimeOutMuteSendingMillis, VisualizerTimeForReturnMillis,
        VisualizerRefreshTimeMillis;
    int32_t ObjectReplaceFlags;
    int32_t NewVipFlags, NewVipSampleRateNumber;
    int32_t CDPauseInSamples;
    int32_t ssb_ObjectMoveTimeInSamples0, ssb_ObjectMoveTimeInSamples1;
    int32_t StartPauseSamples;
    int32_t PreRollSamples;
    int32_t VideoHeight;

    // Colors (0x00BBGGRR)
    int32_t ForeGround, RubberBands, PanoramaRubberBands, BackGround, Grid, Window;
    int32_t TimeWindowFont, TimeWindowBack, TimeDisplayRows;
    int32_t OsciGridColor, OsciWaveColor; // written when changed, never read

    // Factors, last keys
    int32_t Spurenzahl;
    int32_t NewGridType;

    // Paths (UTF-8, '/' separated; folders end in '/')
    char ImportDirectory[SettingsPathMax];
    char TimeWindowFontName[SettingsPathMax];
    char HDDirectory[SettingsPathMax];
    char AltHDDirectory[SettingsPathMax];
    char VipDirectory[SettingsPathMax];
    char RamDirectory[SettingsPathMax];
    char AltRamDirectory[SettingsPathMax];
    char SessionDirectory[SettingsPathMax];
    char MidiProjectName[SettingsPathMax];
    char MidiDirectoryName[SettingsPathMax];
    char OutputProjectName[SettingsPathMax];
    char OutputDirectoryName[SettingsPathMax];
    char ExternalProgramName1[SettingsPathMax];
    char ExternalProgramName2[SettingsPathMax];
    char CDAudioFileName[SettingsPathMax];

    // Special, second part: device numbers
    int32_t RecordDevice, PlayDevice, AuxDevice1, AuxDevice2, MidiInDevice, MidiOutDevice;
    int32_t MouseModeP; // written when changed, never read

    // Record
    int32_t RecordHD;           // key "HD"
    int32_t RecordSamplingrate; // key "Samplingrate"
    int32_t RecordMono;         // key "Mono"
    int32_t Record8Bit;         // key "8Bit"

    // Sync
    float DitherBits;
    int32_t DitherFlags;
    double SyncFX, SyncFX2;
    int32_t SyncSMPTEOffset;
    int32_t SyncOutBPM;
    int32_t SyncPreRollFrames;
    int32_t SyncBPM;
    int32_t SyncSMPTEType;
    int32_t SyncMidiIn, SyncMidiOut, SyncSMPTEIn, SyncSMPTEOut;
    int32_t SyncMediaIn;
    int32_t SyncFlags;
};

extern SettingsBlock Settings;
extern SettingsBlock SettingsSnapshot;

// The program font and its copy from start-up. Height 0: no program font.
extern LogFont ProgramFont;
extern LogFont ProgramFontSnapshot;

// Derived from bit 0x40 of Flags at load: 1 (16-bit integer) or 2 (32-bit float).
extern int32_t InternalPrecision;

// Default names of a new hard-disk wave project and a new VIP; set by every LoadSettings.
extern char NewHdpName[SettingsPathMax];
extern char NewVipName[SettingsPathMax];

// Clears the block and gives every setting the start value the program has before the file is
// read: the sample store's start values and the defaults of the keys that the reader fills
// itself. The folders (each ending in '/') are the start values of the path settings: the
// tutorial folder for ImportDirectory, the session folder for SessionDirectory, and the
// documents folder for the folders that are written (HDDirectory, AltHDDirectory, VipDirectory,
// RamDirectory, AltRamDirectory). Without a documents folder those take the tutorial and RAP
// folders. The program's folders are read-only once installed, so the sample store's start-up
// passes the user's documents folder. Tests call it for a clean slate.
void SetSettingsStartValues(const char* tutorialFolder, const char* rapFolder,
                            const char* sessionFolder, const char* documentsFolder = nullptr);

// Reads every main setting from the settings file over the start values, in the order of the
// file's tables, then sets the two default names and takes SettingsSnapshot. The transport
// window's default rectangle hugs the lower right corner of a screen of screenWidth x
// screenHeight pixels (the full-screen client area at start-up).
void LoadSettings(const char* fontSection, LogFont& font, int screenWidth, int screenHeight);

// Writes every setting that differs from SettingsSnapshot and the font keys that differ from
// fontCopy, then copies font into fontCopy. openToolWindows carries the FLAGS_TOOL_WINDOW_BITS
// of the tool windows that exist at exit; they replace those bits of Flags first.
void SaveSettings(const char* fontSection, LogFont& font, LogFont& fontCopy,
                  uint32_t openToolWindows);
