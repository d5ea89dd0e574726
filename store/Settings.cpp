// Reading and writing the main settings. One table lists every key in the file's order with
// its section, storage form and the field it fills; LoadSettings and SaveSettings walk it, so
// the order in which keys are read and written, and the compare-with-snapshot rule, live in
// one place.
#include "store/Settings.h"
#include "store/FolderSettings.h"

#include "platform/Text.h"

#include "store/AppProfile.h"
#include "store/Dither.h"
#include "store/SystemBase.h"
#include "store/VirtualInputFiles.h"

#include <sys/stat.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

SettingsBlock Settings;
SettingsBlock SettingsSnapshot;
LogFont ProgramFont;
LogFont ProgramFontSnapshot;
int32_t InternalPrecision = 2;
char NewHdpName[SettingsPathMax];
char NewVipName[SettingsPathMax];

namespace {

// How a key is kept in the file and in the block.
enum class Form {
    Int16,      // GetIniInt / WriteIniInt, 16-bit field
    Int,        // GetIniInt / WriteIniInt
    Long,       // GetIniLong / WriteIniInt
    TextLong,   // GetIniString scanned with "%ld" / formatted "%ld"
    TextFloat,  // GetIniString scanned with "%lf" into a 32-bit float / formatted "%lf"
    TextDouble, // GetIniString scanned with "%lf" / formatted "%lf"
    Double,     // GetIniDouble / WriteIniDouble, 64-bit field
    DoubleFloat,// GetIniDouble / WriteIniDouble, held as a 32-bit float
    Text,       // GetIniString / WriteIniString, 260-character buffer
};

// Where the default of a missing key comes from.
enum class Def {
    Current, // the value already in the field (the store's start value)
    Fixed,   // the reader's own default below
};

enum KeyFlags : unsigned {
    KEY_READ_ONLY = 0x1,  // read, never written back
    KEY_WRITE_ONLY = 0x2, // written when changed, never read
    KEY_FIRST_WORD = 0x4, // only the first blank-separated word of the text is kept
};

struct SettingKey {
    const char* section;
    const char* key;
    Form form;
    size_t offset;
    Def def;
    double fixedNumber; // Def::Fixed numbers
    const char* fixedText; // Def::Fixed texts
    unsigned flags;
};

#define F(field) offsetof(SettingsBlock, field)
#define CUR(sec, key, form, field) {sec, key, Form::form, F(field), Def::Current, 0, nullptr, 0}
#define FIX(sec, key, form, field, n) {sec, key, Form::form, F(field), Def::Fixed, n, nullptr, 0}

// The window rectangles, then every other key, in the order the file's tables give.
// Rectangles take their defaults from the start values (the transport's depends on the screen).
const SettingKey kKeys[] = {
    CUR("Factors", "TimeWindowLeft", Int16, TimeWindowLeft),
    CUR("Factors", "TimeWindowTop", Int16, TimeWindowTop),
    CUR("Factors", "TimeWindowRight", Int16, TimeWindowRight),
    CUR("Factors", "TimeWindowBottom", Int16, TimeWindowBottom),
    CUR("Factors", "TransportWindowLeft", Int16, TransportWindowLeft),
    CUR("Factors", "TransportWindowTop", Int16, TransportWindowTop),
    CUR("Factors", "TransportWindowRight", Int16, TransportWindowRight),
    CUR("Factors", "TransportWindowBottom", Int16, TransportWindowBottom),
    CUR("Factors", "MixerWindowLeft", Int16, MixerWindowLeft),
    CUR("Factors", "MixerWindowTop", Int16, MixerWindowTop),
    CUR("Factors", "MixerWindowRight", Int16, MixerWindowRight),
    CUR("Factors", "MixerWindowBottom", Int16, MixerWindowBottom),
    CUR("Factors", "SmallMixerWindowLeft", Int16, SmallMixerWindowLeft),
    CUR("Factors", "SmallMixerWindowTop", Int16, SmallMixerWindowTop),
    CUR("Factors", "SmallMixerWindowRight", Int16, SmallMixerWindowRight),
    CUR("Factors", "SmallMixerWindowBottom", Int16, SmallMixerWindowBottom),

    FIX("Factors", "ScrubbingMode", Int, ScrubbingMode, 1),
    CUR("Factors", "FadeStartFaktor", Int, FadeStartFaktor),
    CUR("Factors", "FadeEndFaktor", Int, FadeEndFaktor),
    FIX("Factors", "MixStartFaktor", Int, MixStartFaktor, 0),
    FIX("Factors", "MixEndFaktor", Int, MixEndFaktor, 0),
    FIX("Factors", "NormFaktor", TextFloat, NormFaktor, 100.0),
    FIX("Factors", "ResaFaktor", TextDouble, ResaFaktor, 1.0),
    CUR("Factors", "ResaAlgorithmus", Int, ResaAlgorithmus),
    FIX("Factors", "V8OnCardD", Int, V8OnCardD, 0),
    FIX("Factors", "ResaDelta", Int, ResaDelta, 0),
    CUR("Factors", "HallAnteil", Int, HallAnteil),
    CUR("Factors", "HallDecay", Int, HallDecay),
    CUR("Factors", "HallRaum", Int, HallRaum),
    CUR("Factors", "EchoDelay", Int, EchoDelay),
    CUR("Factors", "EchoDecay", Int, EchoDecay),
    CUR("Factors", "LowPassCenter", Int, LowPassCenter),
    CUR("Factors", "HighPassCenter", Int, HighPassCenter),
    CUR("Factors", "BandPassCenter", Int, BandPassCenter),
    CUR("Factors", "BandPassWidth", Int, BandPassWidth),
    FIX("Factors", "PassSelect", Int, PassSelect, 0),

    CUR("Special", "ObjectDef1", Int, ObjectDef1),
    CUR("Special", "ObjectDef2", Int, ObjectDef2),
    CUR("Special", "MouseModeOld", Int, MouseModeOld),
    CUR("Special", "MouseMode", Int, MouseMode),
    {"Special", "MaxBlockNumber", Form::Int, F(MaxBlockNumber), Def::Fixed, 15, nullptr,
     KEY_READ_ONLY},

    FIX("Factors", "CrossFadeLength", TextLong, CrossFadeLength, 1000),
    FIX("Factors", "CrossFadeTime", TextLong, CrossFadeTime, 35),
    FIX("Factors", "CrossFadeLinLogIn", Int16, CrossFadeLinLogIn, 0),
    FIX("Factors", "CrossFadeLinLogOut", Int16, CrossFadeLinLogOut, 0),
    FIX("Factors", "CrossFadeInFlags", Int, CrossFadeInFlags, 0),
    FIX("Factors", "CrossFadeOutFlags", Int, CrossFadeOutFlags, 0),
    FIX("Factors", "PreViewTime", TextLong, PreViewTime, 4),
    FIX("Factors", "RamBuffer", TextLong, RamBuffer, 4000),
    FIX("Factors", "TestBuffer", TextLong, TestBuffer, 4000),
    FIX("Factors", "StudioBuffer", TextLong, StudioBuffer, 8000),
    FIX("Factors", "RecordBuffer", TextLong, RecordBuffer, 8000),
    FIX("Factors", "RealTimeBufferSize", TextLong, RealTimeBufferSize, 8000),
    FIX("Factors", "BufferNumber", TextLong, BufferNumber, 4),
    FIX("Factors", "RecordWhilePlayOffset", TextLong, RecordWhilePlayOffset, 0),
    FIX("Factors", "UndoLevels", TextLong, UndoLevels, 10),
    FIX("Factors", "PhysicalUndoLevels", TextLong, PhysicalUndoLevels, 10),
    FIX("Factors", "UndoFlags", TextLong, UndoFlags, 3),
    FIX("Factors", "UndoFunctionFlags", TextLong, UndoFunctionFlags, -1),
    FIX("Factors", "Flags2", Long, Flags2, 0),
    FIX("Factors", "Flags", Long, Flags, static_cast<int32_t>(0x2400AC00)),
    FIX("Factors", "VisualizerFlags", Long, VisualizerFlags, 0),
    FIX("Factors", "VisualizerTimeOutMuteSendingMillis", Long, VisualizerTimeOutMuteSendingMillis,
        0),
    FIX("Factors", "VisualizerTimeForReturnMillis", Long, VisualizerTimeForReturnMillis, 0),
    FIX("Factors", "VisualizerRefreshTimeMillis", Long, VisualizerRefreshTimeMillis, 0),
    CUR("Factors", "ObjectReplaceFlags", Long, ObjectReplaceFlags),
    CUR("Factors", "NewVipFlags", Long, NewVipFlags),
    FIX("Factors", "NewVipSampleRateNumber", Long, NewVipSampleRateNumber, 2),
    FIX("Factors", "CDPauseInSamples", Long, CDPauseInSamples, 0),
    CUR("Factors", "ssb_ObjectMoveTimeInSamples0", Long, ssb_ObjectMoveTimeInSamples0),
    CUR("Factors", "ssb_ObjectMoveTimeInSamples1", Long, ssb_ObjectMoveTimeInSamples1),
    FIX("Factors", "StartPauseSamples", Long, StartPauseSamples, 88200),
    FIX("Factors", "PreRollSamples", Long, PreRollSamples, 88200),
    FIX("Factors", "VideoHeight", Long, VideoHeight, 50),

    FIX("Colors", "ForeGround", TextLong, ForeGround, 0),
    FIX("Colors", "RubberBands", TextLong, RubberBands, 65535),
    FIX("Colors", "PanoramaRubberBands", TextLong, PanoramaRubberBands, 16776960),
    CUR("Colors", "BackGround", TextLong, BackGround),
    FIX("Colors", "Grid", TextLong, Grid, 8421504),
    FIX("Colors", "Window", TextLong, Window, 12632256),
    FIX("Colors", "TimeWindowFont", TextLong, TimeWindowFont, 0),
    FIX("Colors", "TimeWindowBack", TextLong, TimeWindowBack, 12632256),
    FIX("Colors", "TimeDisplayRows", TextLong, TimeDisplayRows, 1),
    CUR("Factors", "Spurenzahl", Int, Spurenzahl),
    FIX("Factors", "NewGridType", TextLong, NewGridType, 5),

    CUR("Paths", "ImportDirectory", Text, ImportDirectory),
    {"Paths", "TimeWindowFontName", Form::Text, F(TimeWindowFontName), Def::Current, 0, nullptr,
     KEY_FIRST_WORD},
    CUR("Paths", "HDDirectory", Text, HDDirectory),
    CUR("Paths", "AltHDDirectory", Text, AltHDDirectory),
    CUR("Paths", "VipDirectory", Text, VipDirectory),
    CUR("Paths", "RamDirectory", Text, RamDirectory),
    CUR("Paths", "AltRamDirectory", Text, AltRamDirectory),
    CUR("Paths", "SessionDirectory", Text, SessionDirectory),
    CUR("Paths", "MidiProjectName", Text, MidiProjectName),
    CUR("Paths", "MidiDirectoryName", Text, MidiDirectoryName),
    CUR("Paths", "OutputProjectName", Text, OutputProjectName),
    CUR("Paths", "OutputDirectoryName", Text, OutputDirectoryName),
    CUR("Paths", "ExternalProgramName1", Text, ExternalProgramName1),
    CUR("Paths", "ExternalProgramName2", Text, ExternalProgramName2),
    CUR("Paths", "CDAudioFileName", Text, CDAudioFileName),

    FIX("Special", "RecordDevice", Int, RecordDevice, 0),
    FIX("Special", "PlayDevice", Int, PlayDevice, 0),
    FIX("Special", "AuxDevice1", Int, AuxDevice1, 0),
    FIX("Special", "AuxDevice2", Int, AuxDevice2, 0),
    FIX("Special", "MidiInDevice", Int, MidiInDevice, 0),
    FIX("Special", "MidiOutDevice", Int, MidiOutDevice, 0),

    FIX("Record", "HD", Int, RecordHD, 0),
    CUR("Record", "Samplingrate", Int, RecordSamplingrate),
    FIX("Record", "Mono", Int, RecordMono, 0),
    CUR("Record", "8Bit", Int, Record8Bit),

    CUR("Sync", "DitherBits", DoubleFloat, DitherBits),
    CUR("Sync", "DitherFlags", Long, DitherFlags),
    FIX("Sync", "SyncFX", Double, SyncFX, 0),
    FIX("Sync", "SyncFX2", Double, SyncFX2, 0),
    FIX("Sync", "SyncSMPTEOffset", Long, SyncSMPTEOffset, 0),
    FIX("Sync", "SyncOutBPM", Long, SyncOutBPM, 0),
    FIX("Sync", "SyncPreRollFrames", Long, SyncPreRollFrames, 0),
    FIX("Sync", "SyncBPM", Int, SyncBPM, 0),
    CUR("Sync", "SyncSMPTEType", Int, SyncSMPTEType),
    FIX("Sync", "SyncMidiIn", Int, SyncMidiIn, 0),
    FIX("Sync", "SyncMidiOut", Int, SyncMidiOut, 0),
    FIX("Sync", "SyncSMPTEIn", Int, SyncSMPTEIn, 0),
    FIX("Sync", "SyncSMPTEOut", Int, SyncSMPTEOut, 0),
    FIX("Sync", "SyncMediaIn", Int, SyncMediaIn, 0),
    FIX("Sync", "SyncFlags", Int, SyncFlags, 0),

    // Keys that only the writer knows: their values change at run time (the second mouse-mode
    // switch, the oscilloscope's colours) and are kept when they changed.
    {"Special", "MouseModeP", Form::Int, F(MouseModeP), Def::Current, 0, nullptr, KEY_WRITE_ONLY},
    {"Colors", "OsciGridColor", Form::TextLong, F(OsciGridColor), Def::Current, 0, nullptr,
     KEY_WRITE_ONLY},
    {"Colors", "OsciWaveColor", Form::TextLong, F(OsciWaveColor), Def::Current, 0, nullptr,
     KEY_WRITE_ONLY},
};

#undef F
#undef CUR
#undef FIX

// What a value read from the file may be; outside it the key's default holds. The file is
// outside input: a hand edit or a damaged file must not size a buffer or a window absurdly.
// The limits are those the settings dialogs allow; keys not listed take any value their
// field holds (numbers must be finite).
struct KeyRange {
    const char* key;
    double lo, hi;
};
const KeyRange kRanges[] = {
    {"RamBuffer", 20, 65536},
    {"TestBuffer", 20, 262144},
    {"StudioBuffer", 20, 26214400},
    {"RecordBuffer", 20, 262144},
    {"RealTimeBufferSize", 20, 262144},
    {"BufferNumber", 2, 9},
    {"PreViewTime", 1, 60},
    {"UndoLevels", 1, 100},
    {"PhysicalUndoLevels", 1, 100},
    {"MaxBlockNumber", 1, 1 << 20},
    {"TimeDisplayRows", 1, 5},
    {"Spurenzahl", 0, 256},
    {"NewVipSampleRateNumber", 0, 16},
    {"CrossFadeLength", 0, 1 << 24},
    {"CrossFadeTime", 0, 600000},
    {"StartPauseSamples", 0, 1 << 27},
    {"PreRollSamples", 0, 1 << 27},
    {"VideoHeight", 0, 4096},
    {"DitherBits", 0, 24},
    {"NormFaktor", 0, 400},
    {"ResaFaktor", 1.0 / 64, 64},
};

// Whether v may be taken for the key; a 16-bit field takes only what it can hold.
bool InRange(const SettingKey& k, double v)
{
    if (!std::isfinite(v))
        return false;
    if (k.form == Form::Int16 && (v < -32768 || v > 32767))
        return false;
    for (const KeyRange& r : kRanges)
        if (std::strcmp(r.key, k.key) == 0)
            return v >= r.lo && v <= r.hi;
    return true;
}

template <typename T> T& FieldOf(SettingsBlock& block, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&block) + offset);
}

// Scans "%ld" the way the C library does; text that does not start with a number keeps the
// value it had (the reader passed it formatted as the default, so only a malformed key lands
// here).
int32_t ScanLong(const char* text, int32_t keep)
{
    long v = 0;
    return std::sscanf(text, "%ld", &v) == 1 ? static_cast<int32_t>(v) : keep;
}

double ScanDouble(const char* text, double keep)
{
    double v = 0;
    return ScanIniDouble(text, &v) ? v : keep;
}

void ReadKey(const SettingKey& k)
{
    SettingsBlock& b = Settings;
    char text[SettingsPathMax];
    char def[400];
    switch (k.form) {
    case Form::Int16: {
        auto& v = FieldOf<int16_t>(b, k.offset);
        int32_t d = k.def == Def::Current ? v : static_cast<int32_t>(k.fixedNumber);
        const int32_t read = GetIniInt(k.section, k.key, d);
        v = static_cast<int16_t>(InRange(k, read) ? read : d);
        break;
    }
    case Form::Int: {
        auto& v = FieldOf<int32_t>(b, k.offset);
        int32_t d = k.def == Def::Current ? v : static_cast<int32_t>(k.fixedNumber);
        v = GetIniInt(k.section, k.key, d);
        if (!InRange(k, v))
            v = d;
        break;
    }
    case Form::Long: {
        auto& v = FieldOf<int32_t>(b, k.offset);
        int32_t d = k.def == Def::Current ? v : static_cast<int32_t>(k.fixedNumber);
        v = GetIniLong(k.section, k.key, d);
        if (!InRange(k, v))
            v = d;
        break;
    }
    case Form::TextLong: {
        auto& v = FieldOf<int32_t>(b, k.offset);
        int32_t d = k.def == Def::Current ? v : static_cast<int32_t>(k.fixedNumber);
        std::snprintf(def, sizeof def, "%ld", static_cast<long>(d));
        GetIniString(k.section, k.key, def, text, sizeof text);
        v = ScanLong(text, d);
        if (!InRange(k, v))
            v = d;
        break;
    }
    case Form::TextFloat: {
        auto& v = FieldOf<float>(b, k.offset);
        double d = k.def == Def::Current ? v : k.fixedNumber;
        FormatIniDouble(d, def, sizeof def);
        GetIniString(k.section, k.key, def, text, sizeof text);
        const double read = ScanDouble(text, d);
        v = static_cast<float>(InRange(k, read) ? read : d);
        break;
    }
    case Form::TextDouble: {
        auto& v = FieldOf<double>(b, k.offset);
        double d = k.def == Def::Current ? v : k.fixedNumber;
        FormatIniDouble(d, def, sizeof def);
        GetIniString(k.section, k.key, def, text, sizeof text);
        v = ScanDouble(text, d);
        if (!InRange(k, v))
            v = d;
        break;
    }
    case Form::Double: {
        auto& v = FieldOf<double>(b, k.offset);
        const double d = k.def == Def::Current ? v : k.fixedNumber;
        v = GetIniDouble(k.section, k.key, d);
        if (!InRange(k, v))
            v = d;
        break;
    }
    case Form::DoubleFloat: {
        auto& v = FieldOf<float>(b, k.offset);
        const double d = k.def == Def::Current ? v : k.fixedNumber;
        const double read = GetIniDouble(k.section, k.key, d);
        v = static_cast<float>(InRange(k, read) ? read : d);
        break;
    }
    case Form::Text: {
        char* v = &FieldOf<char>(b, k.offset);
        CopyText(def, sizeof def, "");
        std::string d = k.def == Def::Current ? std::string(v) : std::string(k.fixedText);
        GetIniString(k.section, k.key, d.c_str(), text, sizeof text);
        if (k.flags & KEY_FIRST_WORD) {
            // Only the face name, the first word: the rest was never part of the name.
            char* p = text;
            while (*p == ' ')
                ++p;
            size_t n = std::strcspn(p, " ");
            p[n] = 0;
            CopyText(v, SettingsPathMax, p);
        } else {
            CopyText(v, SettingsPathMax, text);
        }
        break;
    }
    }
}

// The folder settings: a value that names no folder ("0", "-1", a stray word, a file) would make
// every later save and load under it fail, the exit's session among them.
bool IsFolderKey(const SettingKey& k)
{
    static const char* const kFolderKeys[] = {"ImportDirectory", "HDDirectory", "AltHDDirectory",
                                              "VipDirectory",    "RamDirectory", "AltRamDirectory",
                                              "SessionDirectory"};
    if (std::strcmp(k.section, "Paths") != 0)
        return false;
    for (const char* key : kFolderKeys)
        if (std::strcmp(k.key, key) == 0)
            return true;
    return false;
}

// Only a full path can be a folder setting (the program's working folder means nothing). One
// that does not exist stays: it may be a drive that is not mounted this time; the saves under
// it say so when they fail.
bool CanBeFolder(const char* path)
{
    if (path[0] != '/')
        return false;
    struct stat st = {};
    return ::stat(path, &st) != 0 || S_ISDIR(st.st_mode);
}

std::string g_pathNotice;

bool KeyChanged(const SettingKey& k)
{
    SettingsBlock& cur = Settings;
    SettingsBlock& old = SettingsSnapshot;
    switch (k.form) {
    case Form::Int16:
        return FieldOf<int16_t>(cur, k.offset) != FieldOf<int16_t>(old, k.offset);
    case Form::Int:
    case Form::Long:
    case Form::TextLong:
        return FieldOf<int32_t>(cur, k.offset) != FieldOf<int32_t>(old, k.offset);
    case Form::TextFloat:
    case Form::DoubleFloat:
        return FieldOf<float>(cur, k.offset) != FieldOf<float>(old, k.offset);
    case Form::TextDouble:
    case Form::Double:
        return FieldOf<double>(cur, k.offset) != FieldOf<double>(old, k.offset);
    case Form::Text:
        return std::strncmp(&FieldOf<char>(cur, k.offset), &FieldOf<char>(old, k.offset),
                            SettingsPathMax) != 0;
    }
    return false;
}

void WriteKey(const SettingKey& k)
{
    SettingsBlock& b = Settings;
    char text[400];
    switch (k.form) {
    case Form::Int16:
        WriteIniInt(k.section, k.key, FieldOf<int16_t>(b, k.offset));
        break;
    case Form::Int:
    case Form::Long:
        WriteIniInt(k.section, k.key, FieldOf<int32_t>(b, k.offset));
        break;
    case Form::TextLong:
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(FieldOf<int32_t>(b, k.offset)));
        WriteIniString(k.section, k.key, text);
        break;
    case Form::TextFloat:
        FormatIniDouble(FieldOf<float>(b, k.offset), text, sizeof text);
        WriteIniString(k.section, k.key, text);
        break;
    case Form::TextDouble:
        FormatIniDouble(FieldOf<double>(b, k.offset), text, sizeof text);
        WriteIniString(k.section, k.key, text);
        break;
    case Form::Double:
        WriteIniDouble(k.section, k.key, FieldOf<double>(b, k.offset));
        break;
    case Form::DoubleFloat:
        WriteIniDouble(k.section, k.key, FieldOf<float>(b, k.offset));
        break;
    case Form::Text:
        WriteIniString(k.section, k.key, &FieldOf<char>(b, k.offset));
        break;
    }
}

void ReadFont(const char* section, LogFont& font)
{
    char text[SettingsPathMax];
    font = LogFont{};
    font.lfHeight = GetIniIntInRange(section, "Height", 14, -400, 400);
    if (font.lfHeight == 0)
        return; // no program font: its other keys are not even read
    font.lfWeight = GetIniIntInRange(section, "Weight", 400, 0, 1000);
    font.lfItalic = static_cast<uint8_t>(GetIniInt(section, "Italic", 0));
    font.lfUnderline = static_cast<uint8_t>(GetIniInt(section, "Underline", 0));
    font.lfPitchAndFamily = static_cast<uint8_t>(GetIniInt(section, "PitchAndFamily", 0));
    GetIniString(section, "FontName", "Arial", text, sizeof text);
    CopyText(font.lfFaceName, sizeof font.lfFaceName, text);
}

void WriteFontKeys(const char* section, const LogFont& font, const LogFont& copy)
{
    if (font.lfWeight != copy.lfWeight)
        WriteIniInt(section, "Weight", font.lfWeight);
    if (font.lfItalic != copy.lfItalic)
        WriteIniInt(section, "Italic", font.lfItalic);
    if (font.lfUnderline != copy.lfUnderline)
        WriteIniInt(section, "Underline", font.lfUnderline);
    if (font.lfPitchAndFamily != copy.lfPitchAndFamily)
        WriteIniInt(section, "PitchAndFamily", font.lfPitchAndFamily);
    if (std::strncmp(font.lfFaceName, copy.lfFaceName, sizeof font.lfFaceName) != 0)
        WriteIniString(section, "FontName", font.lfFaceName);
}

int16_t Clamp16(int v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace

void SetSettingsStartValues(const char* tutorialFolder, const char* rapFolder,
                            const char* sessionFolder, const char* documentsFolder)
{
    const char* hdFolder = documentsFolder ? documentsFolder : tutorialFolder;
    const char* ramFolder = documentsFolder ? documentsFolder : rapFolder;
    SettingsBlock& s = Settings;
    std::memset(&s, 0, sizeof s);

    s.TimeWindowLeft = 10;
    s.TimeWindowTop = 10;
    s.TimeWindowRight = 220;
    s.TimeWindowBottom = 74;
    s.MixerWindowLeft = s.SmallMixerWindowLeft = 10;
    s.MixerWindowTop = s.SmallMixerWindowTop = 10;
    s.MixerWindowRight = s.SmallMixerWindowRight = 650;
    s.MixerWindowBottom = s.SmallMixerWindowBottom = 490;

    s.ScrubbingMode = 1;
    s.FadeStartFaktor = 100;
    s.FadeEndFaktor = 100;
    s.NormFaktor = 100.0f;
    s.ResaFaktor = 1.0;
    s.ResaAlgorithmus = 1;
    s.HallAnteil = 80;
    s.HallDecay = 100;
    s.HallRaum = 100;
    s.EchoDelay = 300;
    s.EchoDecay = 80;
    s.LowPassCenter = 4000;
    s.HighPassCenter = 1000;
    s.BandPassCenter = 2000;
    s.BandPassWidth = 1000;

    s.ObjectDef1 = 5715;
    s.ObjectDef2 = 4098;
    s.MouseModeOld = 0;
    s.MouseMode = 2054;
    s.MaxBlockNumber = 15;

    s.CrossFadeLength = 1000;
    s.CrossFadeTime = 35;
    s.PreViewTime = 4;
    s.RamBuffer = 4000;
    s.TestBuffer = 4000;
    s.StudioBuffer = 8000;
    s.RecordBuffer = 8000;
    s.RealTimeBufferSize = 8000;
    s.BufferNumber = 4;
    s.UndoLevels = 10;
    s.PhysicalUndoLevels = 10;
    s.UndoFlags = 3;
    s.UndoFunctionFlags = -1;
    s.Flags = 0x2400AC00u;
    s.ObjectReplaceFlags = 64;
    s.NewVipFlags = 136;
    s.NewVipSampleRateNumber = 2;
    s.ssb_ObjectMoveTimeInSamples0 = 4410;
    s.ssb_ObjectMoveTimeInSamples1 = 8820;
    s.StartPauseSamples = 88200;
    s.PreRollSamples = 88200;
    s.VideoHeight = 50;

    s.ForeGround = 0;
    s.RubberBands = 65535;
    s.PanoramaRubberBands = 16776960;
    s.BackGround = 11834227;
    s.Grid = 8421504;
    s.Window = 12632256;
    s.TimeWindowBack = 12632256;
    s.TimeDisplayRows = 1;
    s.OsciGridColor = 12632256;
    s.OsciWaveColor = 65280;
    s.Spurenzahl = 2;
    s.NewGridType = 5;

    CopyText(s.ImportDirectory, SettingsPathMax, tutorialFolder);
    CopyText(s.TimeWindowFontName, SettingsPathMax, "Arial");
    CopyText(s.HDDirectory, SettingsPathMax, hdFolder);
    CopyText(s.AltHDDirectory, SettingsPathMax, hdFolder);
    CopyText(s.VipDirectory, SettingsPathMax, hdFolder);
    CopyText(s.RamDirectory, SettingsPathMax, ramFolder);
    CopyText(s.AltRamDirectory, SettingsPathMax, ramFolder);
    CopyText(s.SessionDirectory, SettingsPathMax, sessionFolder);
    CopyText(s.MidiProjectName, SettingsPathMax, "*.mid;*.avi;*.wav");
    CopyText(s.OutputProjectName, SettingsPathMax, "*.hdp");
    // The external programs have no sensible place to point at before the user chooses one:
    // the file system's root for the two free ones, nothing for the CD audio program.
    CopyText(s.ExternalProgramName1, SettingsPathMax, "/");
    CopyText(s.ExternalProgramName2, SettingsPathMax, "/");
    CopyText(s.CDAudioFileName, SettingsPathMax, "");

    s.RecordSamplingrate = 44100;
    s.Record8Bit = 0;

    s.DitherBits = 0.5f;
    s.DitherFlags = DITHER_TRIANGULAR;
    s.SyncSMPTEType = 4;

    SettingsSnapshot = s;
}

void LoadSettings(const char* fontSection, LogFont& font, int screenWidth, int screenHeight)
{
    ReadFont(fontSection, font);

    // The transport window sits in the lower right corner of the screen until it was moved.
    Settings.TransportWindowLeft = Clamp16(screenWidth - 250);
    Settings.TransportWindowTop = Clamp16(screenHeight - 60);
    Settings.TransportWindowRight = Clamp16(screenWidth);
    Settings.TransportWindowBottom = Clamp16(screenHeight);

    g_pathNotice.clear();
    for (const SettingKey& k : kKeys) {
        if (k.flags & KEY_WRITE_ONLY)
            continue;
        if (!IsFolderKey(k)) {
            ReadKey(k);
            continue;
        }
        char* field = &FieldOf<char>(Settings, k.offset);
        char start[SettingsPathMax];
        CopyText(start, sizeof start, field);
        ReadKey(k);
        if (std::strcmp(field, start) == 0 || CanBeFolder(field))
            continue;
        char line[3 * SettingsPathMax];
        std::snprintf(line, sizeof line, "%s=%s ist kein Ordner, benutzt wird %s\n", k.key, field,
                      start);
        g_pathNotice += line;
        CopyText(field, SettingsPathMax, start);
    }

    if (SystemBase* sb = SysBase)
        sb->sb_MaxPages = Settings.MaxBlockNumber;

    // The time display divides its height by its row count: a count it cannot show is
    // replaced by the default.
    if (Settings.TimeDisplayRows < 1 || Settings.TimeDisplayRows > 5)
        Settings.TimeDisplayRows = 1;

    // The undo functions are switched off at every start, whatever the last run left.
    Settings.UndoFunctionFlags = 0;

    // Punch-in and live input never survive a restart; the enabling rules of project-window
    // commands and the two other forced bits are on in every run.
    Settings.Flags |= FLAG_DISABLE_UNREACHABLE | FLAG_FORCED_100 | FLAG_FORCED_800;
    Settings.Flags &= ~static_cast<uint32_t>(FLAG_PUNCH_IN | FLAG_LIVE_INPUT);
    InternalPrecision = (Settings.Flags & FLAG_INTEGER_PRECISION) ? 1 : 2;

    CopyText(NewHdpName, SettingsPathMax, "NEW1.HDP");
    CopyText(NewVipName, SettingsPathMax, "NEW.VIP");

    SettingsSnapshot = Settings;
}

std::string TakePathSettingsNotice()
{
    if (g_pathNotice.empty())
        return {};
    std::string text = "Ungültige Ordner in den Einstellungen:\n" + g_pathNotice;
    g_pathNotice.clear();
    return text;
}

void SaveSettings(const char* fontSection, LogFont& font, LogFont& fontCopy,
                  uint32_t openToolWindows)
{
    if (font.lfHeight != fontCopy.lfHeight)
        WriteIniInt(fontSection, "Height", font.lfHeight);

    Settings.Flags = (Settings.Flags & ~FLAGS_TOOL_WINDOW_BITS)
                     | (openToolWindows & FLAGS_TOOL_WINDOW_BITS);

    bool fontKeysWritten = false;
    for (const SettingKey& k : kKeys) {
        if (k.flags & KEY_READ_ONLY)
            continue;
        if (!fontKeysWritten && std::strcmp(k.section, "Factors") == 0
            && std::strcmp(k.key, "ScrubbingMode") == 0) {
            // The other font keys are written right after the window rectangles.
            if (font.lfHeight != 0)
                WriteFontKeys(fontSection, font, fontCopy);
            fontKeysWritten = true;
        }
        // The engine may have moved the media input without the settings knowing; the last
        // value it used always reaches the file.
        if (std::strcmp(k.key, "SyncMediaIn") == 0) {
            WriteIniInt(k.section, k.key, static_cast<uint16_t>(Settings.SyncMediaIn));
            continue;
        }
        if (KeyChanged(k))
            WriteKey(k);
    }
    SaveVirtualInputFiles();
    fontCopy = font;
}
