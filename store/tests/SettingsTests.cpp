// The main settings: defaults, the start-up fix-ups of Flags, and the write-back that touches
// only what changed.
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/VirtualDevices.h"
#include "store/AppProfile.h"
#include "store/Settings.h"
#include "store/FolderSettings.h"
#include "store/VirtualInputFiles.h"

#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string tmplFolder = MakeTestFolder("zub_settings_");
        ASSERT_FALSE(tmplFolder.empty());
        const char* tmpl = tmplFolder.c_str();
        m_dir = tmpl;
        m_ini = m_dir + "/zubrano.ini";
        SetSettingsPath(m_ini.c_str());
        SetSettingsStartValues("/opt/zub/Tutorial/", "/opt/zub/RAP/", "/home/u/.config/zubrano/");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    void WriteFile(const std::string& text)
    {
        std::ofstream(m_ini, std::ios::binary) << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(m_ini, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool HasKey(const char* section, const char* key) const
    {
        char out[300];
        return ProfileGetString(section, key, "\x01missing", out, sizeof out, m_ini.c_str()) > 0
               && std::strcmp(out, "\x01missing") != 0;
    }
    std::string Key(const char* section, const char* key) const
    {
        return ProfileGetString(section, key, "", m_ini.c_str());
    }

    void Load() { LoadSettings("Font", m_font, 1280, 1024); m_fontCopy = m_font; }
    void Save(uint32_t tools = 0) { SaveSettings("Font", m_font, m_fontCopy, tools); }

    std::string m_dir;
    std::string m_ini;
    LogFont m_font;
    LogFont m_fontCopy;
};

TEST_F(SettingsTest, MissingFileGivesProgramDefaults)
{
    Load();
    EXPECT_EQ(m_font.lfHeight, 14);
    EXPECT_EQ(m_font.lfWeight, 400);
    EXPECT_STREQ(m_font.lfFaceName, "Arial");
    EXPECT_EQ(Settings.HallAnteil, 80);
    EXPECT_EQ(Settings.EchoDelay, 300);
    EXPECT_EQ(Settings.RecordSamplingrate, 44100);
    EXPECT_EQ(Settings.MaxBlockNumber, 15);
    EXPECT_FLOAT_EQ(Settings.NormFaktor, 100.0f);
    EXPECT_DOUBLE_EQ(Settings.ResaFaktor, 1.0);
    EXPECT_FLOAT_EQ(Settings.DitherBits, 0.5f);
    EXPECT_EQ(Settings.Flags, 0x2400AD80u);
    EXPECT_EQ(InternalPrecision, 2);
    EXPECT_EQ(Settings.UndoFunctionFlags, 0);
    EXPECT_EQ(Settings.PreRollSamples, 88200);
    EXPECT_EQ(Settings.BackGround, 11834227);
    EXPECT_STREQ(Settings.HDDirectory, "/opt/zub/Tutorial/");
    EXPECT_STREQ(Settings.RamDirectory, "/opt/zub/RAP/");
    EXPECT_STREQ(Settings.SessionDirectory, "/home/u/.config/zubrano/");
    EXPECT_STREQ(Settings.MidiProjectName, "*.mid;*.avi;*.wav");
    // The transport hugs the lower right corner of the screen.
    EXPECT_EQ(Settings.TransportWindowLeft, 1280 - 250);
    EXPECT_EQ(Settings.TransportWindowTop, 1024 - 60);
    EXPECT_EQ(Settings.TransportWindowRight, 1280);
    EXPECT_EQ(Settings.TransportWindowBottom, 1024);
    EXPECT_STREQ(NewHdpName, "NEW1.HDP");
    EXPECT_STREQ(NewVipName, "NEW.VIP");
}

// The program's folders are read-only once installed: given the user's documents folder, every
// folder the program writes to starts there, while imports still start in the tutorial folder.
TEST_F(SettingsTest, WrittenFoldersStartInTheDocumentsFolder)
{
    SetSettingsStartValues("/usr/share/zub/Tutorial/", "/usr/share/zub/RAP/", "/home/u/.config/zubrano/",
                           "/home/u/");
    Load();
    for (const char* folder : {Settings.HDDirectory, Settings.AltHDDirectory, Settings.VipDirectory,
                               Settings.RamDirectory, Settings.AltRamDirectory})
        EXPECT_STREQ(folder, "/home/u/");
    EXPECT_STREQ(Settings.ImportDirectory, "/usr/share/zub/Tutorial/");
    EXPECT_STREQ(Settings.SessionDirectory, "/home/u/.config/zubrano/");
    // The program's own start-up gives the home folder, which the tests keep in their test home.
    EXPECT_EQ(GetDocumentsFolder(), std::string(std::getenv("HOME")) + "/");
}

TEST_F(SettingsTest, FileValuesOfEveryFormAreRead)
{
    WriteFile("[Font]\nHeight=-12\nWeight=700\nItalic=1\nFontName=A very long face name that "
              "does not fit in thirty-one bytes\n"
              "[Factors]\nHallAnteil=33\nNormFaktor=55.5\nResaFaktor=0.25\nCrossFadeLinLogIn=-3\n"
              "RamBuffer=1234\nFlags2=5\nMixerWindowRight=-700\n"
              "[Paths]\nHDDirectory=/data/hd/\nTimeWindowFontName=Courier New Bold\n"
              "[Record]\n8Bit=1\nSamplingrate=48000\n"
              "[Sync]\nDitherBits=1.5\nSyncFX=2.75\nSyncSMPTEType=2\n"
              "[Special]\nMaxBlockNumber=40\nPlayDevice=3\n");
    Load();
    EXPECT_EQ(m_font.lfHeight, -12);
    EXPECT_EQ(m_font.lfWeight, 700);
    EXPECT_EQ(m_font.lfItalic, 1);
    EXPECT_EQ(std::strlen(m_font.lfFaceName), 31u);
    EXPECT_EQ(Settings.HallAnteil, 33);
    EXPECT_FLOAT_EQ(Settings.NormFaktor, 55.5f);
    EXPECT_DOUBLE_EQ(Settings.ResaFaktor, 0.25);
    EXPECT_EQ(Settings.CrossFadeLinLogIn, -3);
    EXPECT_EQ(Settings.RamBuffer, 1234);
    EXPECT_EQ(Settings.Flags2, 5);
    EXPECT_EQ(Settings.MixerWindowRight, -700);
    EXPECT_STREQ(Settings.HDDirectory, "/data/hd/");
    EXPECT_STREQ(Settings.TimeWindowFontName, "Courier");
    EXPECT_EQ(Settings.Record8Bit, 1);
    EXPECT_EQ(Settings.RecordSamplingrate, 48000);
    EXPECT_FLOAT_EQ(Settings.DitherBits, 1.5f);
    EXPECT_DOUBLE_EQ(Settings.SyncFX, 2.75);
    EXPECT_EQ(Settings.SyncSMPTEType, 2);
    EXPECT_EQ(Settings.MaxBlockNumber, 40);
    EXPECT_EQ(Settings.PlayDevice, 3);
    // Keys the file lacks keep their start values.
    EXPECT_EQ(Settings.EchoDelay, 300);
    EXPECT_STREQ(Settings.VipDirectory, "/opt/zub/Tutorial/");
}

// A folder setting that can name no folder (a number, a stray word, a file) keeps its start
// value, the file keeps its key, and the user is told once which keys were replaced. A full
// path that does not exist (a drive not mounted) and a real folder are kept as they are.
TEST_F(SettingsTest, FolderSettingsThatNameNoFolderFallBackToTheirStartValues)
{
    const std::string file = m_dir + "/plain.txt";
    std::ofstream(file) << "x";
    struct Case {
        const char* value;
        bool kept;
    };
    const Case cases[] = {{"0", false},      {"-1", false},        {"garbage", false},
                          {"", false},       {"music/", false},    {nullptr, false},
                          {"/not/mounted/", true}, {nullptr, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The two null rows: the plain file (refused) and the test's own folder (kept).
        std::string value = cases[i].value ? cases[i].value : i == 5 ? file : m_dir + "/";
        SCOPED_TRACE("SessionDirectory=" + value);
        WriteFile("[Paths]\nSessionDirectory=" + value + "\nVipDirectory=" + value + "\n");
        SetSettingsStartValues("/opt/zub/Tutorial/", "/opt/zub/RAP/", "/home/u/.config/zubrano/");
        Load();
        const std::string notice = TakePathSettingsNotice();
        if (cases[i].kept) {
            EXPECT_EQ(Settings.SessionDirectory, value);
            EXPECT_EQ(Settings.VipDirectory, value);
            EXPECT_EQ(notice, "");
            continue;
        }
        EXPECT_STREQ(Settings.SessionDirectory, "/home/u/.config/zubrano/");
        EXPECT_STREQ(Settings.VipDirectory, "/opt/zub/Tutorial/");
        EXPECT_NE(notice.find("SessionDirectory=" + value), std::string::npos) << notice;
        EXPECT_NE(notice.find("VipDirectory=" + value), std::string::npos) << notice;
        EXPECT_EQ(TakePathSettingsNotice(), "") << "said once";
        // Nothing changed during the run: the user's key stays in the file as it was.
        Save();
        EXPECT_EQ(Key("Paths", "SessionDirectory"), value);
    }
}

TEST_F(SettingsTest, RunThatChangesNothingWritesOnlySyncMediaIn)
{
    WriteFile("[Factors]\nHallAnteil=33\nFlags=604023808\n");
    Load();
    const std::string before = ReadFile();
    Save();
    // Only the media input, which the engine may have moved unseen, reaches the file.
    EXPECT_EQ(Key("Sync", "SyncMediaIn"), "0");
    EXPECT_FALSE(HasKey("Font", "Height"));
    EXPECT_FALSE(HasKey("Factors", "EchoDelay"));
    EXPECT_FALSE(HasKey("Paths", "HDDirectory"));
    EXPECT_FALSE(HasKey("Colors", "Grid"));
    EXPECT_FALSE(HasKey("Record", "HD"));
    EXPECT_FALSE(HasKey("Special", "MouseMode"));
    // Flags was read as 0x2400AC00 and is 0x2400AD80 in memory, but it did not change during
    // the run, so the file keeps what it had.
    EXPECT_EQ(Key("Factors", "Flags"), "604023808");
    std::string after = ReadFile();
    EXPECT_NE(after.find("SyncMediaIn"), std::string::npos);
    EXPECT_EQ(after.find("HallAnteil=33"), before.find("HallAnteil=33"));
}

TEST_F(SettingsTest, ChangedSettingsAreWrittenInTheirForms)
{
    Load();
    Settings.HallAnteil = 81;                // int
    Settings.TimeWindowLeft = -5;            // 16-bit
    Settings.NormFaktor = 97.25f;            // text float
    Settings.ResaFaktor = 1.5;               // text double
    Settings.SyncFX2 = 3.125;                // double
    Settings.DitherBits = 2.0f;              // double held as float
    Settings.RecordBuffer = 16000;           // text long
    Settings.Grid = 255;                     // colour text
    std::strcpy(Settings.VipDirectory, "/music/vips/");
    Settings.MouseModeP = 9;                 // write-only key
    Save();
    EXPECT_EQ(Key("Factors", "HallAnteil"), "81");
    EXPECT_EQ(Key("Factors", "TimeWindowLeft"), "-5");
    EXPECT_EQ(Key("Factors", "NormFaktor"), "97.250000");
    EXPECT_EQ(Key("Factors", "ResaFaktor"), "1.500000");
    EXPECT_EQ(Key("Sync", "SyncFX2"), "3.125000");
    EXPECT_EQ(Key("Sync", "DitherBits"), "2.000000");
    EXPECT_EQ(Key("Factors", "RecordBuffer"), "16000");
    EXPECT_EQ(Key("Colors", "Grid"), "255");
    EXPECT_EQ(Key("Paths", "VipDirectory"), "/music/vips/");
    EXPECT_EQ(Key("Special", "MouseModeP"), "9");
    EXPECT_FALSE(HasKey("Factors", "HallDecay"));

    // The next run reads back exactly what was written.
    SetSettingsStartValues("/opt/zub/Tutorial/", "/opt/zub/RAP/", "/x/");
    Load();
    EXPECT_EQ(Settings.HallAnteil, 81);
    EXPECT_EQ(Settings.TimeWindowLeft, -5);
    EXPECT_FLOAT_EQ(Settings.NormFaktor, 97.25f);
    EXPECT_DOUBLE_EQ(Settings.ResaFaktor, 1.5);
    EXPECT_DOUBLE_EQ(Settings.SyncFX2, 3.125);
    EXPECT_STREQ(Settings.VipDirectory, "/music/vips/");
}

// At exit the changed keys reach the file in one replace: until the batch ends the file is
// the old one, afterwards it holds every changed key.
TEST_F(SettingsTest, ChangedSettingsGoToTheFileInOneReplace)
{
    WriteFile("[Factors]\nHallAnteil=3\n");
    Load();
    const std::string old = ReadFile();
    Settings.HallAnteil = 81;
    Settings.TimeWindowLeft = -5;
    Settings.NormFaktor = 97.25f;
    Settings.RecordBuffer = 16000;
    Settings.Grid = 255;
    std::strcpy(Settings.VipDirectory, "/music/vips/");
    const long before = ProfileFilesWritten();
    BeginSettingsBatch();
    Save();
    EXPECT_EQ(ReadFile(), old);
    EXPECT_EQ(EndSettingsBatch(), 1);
    EXPECT_EQ(ProfileFilesWritten() - before, 1);
    EXPECT_EQ(Key("Factors", "HallAnteil"), "81");
    EXPECT_EQ(Key("Factors", "TimeWindowLeft"), "-5");
    EXPECT_EQ(Key("Colors", "Grid"), "255");
    EXPECT_EQ(Key("Paths", "VipDirectory"), "/music/vips/");
}

// The virtual inputs' WAV files: read from [Paths] with the settings, given to the inputs (an
// empty key: the tone), and written at exit only when changed.
TEST_F(SettingsTest, VirtualInputFilesAreReadGivenToTheInputsAndWrittenWhenChanged)
{
    ResetVirtualDevices();
    WriteFile("[Paths]\nVirtualInputFile2=/music/take.wav\n");
    Load();
    LoadVirtualInputFiles();
    EXPECT_EQ(VirtualWaveInConfig(0).source, VirtualSource::Tone);
    EXPECT_EQ(VirtualWaveInConfig(1).source, VirtualSource::WavFile);
    EXPECT_EQ(VirtualWaveInConfig(1).wavPath, "/music/take.wav");
    Save();
    EXPECT_FALSE(HasKey("Paths", "VirtualInputFile1")) << "unchanged: not written";

    SetVirtualInputFile(0, "/music/voice.wav");
    SetVirtualInputFile(1, "");
    EXPECT_EQ(VirtualWaveInConfig(0).wavPath, "/music/voice.wav");
    EXPECT_EQ(VirtualWaveInConfig(1).source, VirtualSource::Tone);
    Save();
    EXPECT_EQ(Key("Paths", "VirtualInputFile1"), "/music/voice.wav");
    EXPECT_EQ(Key("Paths", "VirtualInputFile2"), "");

    // What the next start reads.
    WriteFile("");
    LoadVirtualInputFiles();
    ResetVirtualDevices();
}

TEST_F(SettingsTest, SettingsFileThatCannotBeWrittenSaysSo)
{
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    const std::string nowhere = m_dir + "/gone/zubrano.ini";
    SetSettingsPath(nowhere.c_str());
    Load();
    Settings.HallAnteil = 82;
    BeginSettingsBatch();
    Save();
    EXPECT_EQ(EndSettingsBatch(), 0);
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts()[0].find(nowhere), std::string::npos) << ui.BoxTexts()[0];
    SetSettingsPath(m_ini.c_str());
}

TEST_F(SettingsTest, ChangedAndChangedBackIsNotWritten)
{
    Load();
    Settings.EchoDecay = 1;
    Settings.EchoDecay = 80;
    std::strcpy(Settings.HDDirectory, "/tmp/");
    std::strcpy(Settings.HDDirectory, "/opt/zub/Tutorial/");
    Settings.ResaFaktor = 2.0;
    Settings.ResaFaktor = 1.0;
    Save();
    EXPECT_FALSE(HasKey("Factors", "EchoDecay"));
    EXPECT_FALSE(HasKey("Paths", "HDDirectory"));
    EXPECT_FALSE(HasKey("Factors", "ResaFaktor"));
}

TEST_F(SettingsTest, FontHeightZeroNeitherReadsNorWritesOtherFontKeys)
{
    WriteFile("[Font]\nHeight=0\nWeight=700\nFontName=Courier\n");
    Load();
    EXPECT_EQ(m_font.lfHeight, 0);
    EXPECT_EQ(m_font.lfWeight, 0);
    EXPECT_STREQ(m_font.lfFaceName, "");
    m_font.lfWeight = 300;
    Settings.HallRaum = 7;
    Save();
    EXPECT_EQ(Key("Font", "Weight"), "700");
    EXPECT_EQ(Key("Factors", "HallRaum"), "7");
}

TEST_F(SettingsTest, FontKeysAreWrittenWhenChanged)
{
    Load();
    m_font.lfWeight = 700;
    std::strcpy(m_font.lfFaceName, "DejaVu Sans");
    Save();
    EXPECT_EQ(Key("Font", "Weight"), "700");
    EXPECT_EQ(Key("Font", "FontName"), "DejaVu Sans");
    EXPECT_FALSE(HasKey("Font", "Height"));
    EXPECT_FALSE(HasKey("Font", "Italic"));
    EXPECT_STREQ(m_fontCopy.lfFaceName, "DejaVu Sans");
    m_font.lfHeight = 20;
    Save();
    EXPECT_EQ(Key("Font", "Height"), "20");
}

TEST_F(SettingsTest, FlagsStartUpBitsAndWriteBack)
{
    // 0x2400AC00 | 0x4 | 0x8 | 0x40
    WriteFile("[Factors]\nFlags=604023884\nUndoFunctionFlags=7\n");
    Load();
    EXPECT_EQ(Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT), 0u);
    EXPECT_EQ(Settings.Flags & 0x980u, 0x980u);
    EXPECT_EQ(InternalPrecision, 1);
    EXPECT_EQ(Settings.UndoFunctionFlags, 0);
    Settings.Flags |= FLAG_PROFILING; // already set in the default: no change
    Save();
    EXPECT_EQ(Key("Factors", "Flags"), "604023884");
    Settings.Flags |= 0x10;
    Save();
    EXPECT_EQ(std::strtoul(Key("Factors", "Flags").c_str(), nullptr, 10),
              0x2400AC00u | 0x40u | 0x10u | 0x980u);
    EXPECT_EQ(Key("Factors", "UndoFunctionFlags"), "7"); // 0 in memory since start-up: unchanged
}

TEST_F(SettingsTest, ToolWindowBitsFollowTheOpenWindows)
{
    Load();
    Save(FLAG_TRANSPORT_OPEN | FLAG_UNICODE_TOC /* not a tool-window bit: ignored */);
    uint32_t flags = std::strtoul(Key("Factors", "Flags").c_str(), nullptr, 10);
    EXPECT_EQ(flags & FLAGS_TOOL_WINDOW_BITS, uint32_t(FLAG_TRANSPORT_OPEN));
    EXPECT_EQ(flags & ~FLAGS_TOOL_WINDOW_BITS, 0x2400AD80u);

    // Next run: the transport is still open at exit, so nothing about Flags changes.
    SetSettingsStartValues("/a/", "/b/", "/c/");
    Load();
    WriteIniString("Factors", "Flags", nullptr);
    Save(FLAG_TRANSPORT_OPEN);
    EXPECT_FALSE(HasKey("Factors", "Flags"));
}

TEST_F(SettingsTest, MaxBlockNumberAndReadOnlyKeysStay)
{
    WriteFile("[Special]\nMaxBlockNumber=22\n[Colors]\nOsciGridColor=5\n");
    Load();
    EXPECT_EQ(Settings.MaxBlockNumber, 22);
    // Write-only keys are not read: the start value stays.
    EXPECT_EQ(Settings.OsciGridColor, 12632256);
    Settings.MaxBlockNumber = 99;
    Settings.OsciWaveColor = 255;
    Save();
    EXPECT_EQ(Key("Special", "MaxBlockNumber"), "22");
    EXPECT_EQ(Key("Colors", "OsciWaveColor"), "255");
    EXPECT_EQ(Key("Colors", "OsciGridColor"), "5");
}

TEST_F(SettingsTest, MalformedNumbersKeepTheirDefaults)
{
    WriteFile("[Factors]\nNormFaktor=abc\nResaFaktor=\nRamBuffer=x1\nFlags2=junk\n"
              "[Sync]\nSyncFX=?\n");
    Load();
    EXPECT_FLOAT_EQ(Settings.NormFaktor, 100.0f);
    EXPECT_DOUBLE_EQ(Settings.ResaFaktor, 1.0);
    EXPECT_EQ(Settings.RamBuffer, 4000);
    EXPECT_EQ(Settings.Flags2, 0);
    EXPECT_DOUBLE_EQ(Settings.SyncFX, 0.0);
}

// The settings file is outside input: values no dialog allows (a hand edit, a damaged file)
// give the defaults instead of buffers or windows of gigabytes.
TEST_F(SettingsTest, ValuesOutOfTheirRangeGiveTheDefaults)
{
    WriteFile("[Factors]\nRamBuffer=2147483647\nStudioBuffer=-5\nBufferNumber=1000\nPreViewTime=0\n"
              "UndoLevels=99999999\nRealTimeBufferSize=2147483647\nNormFaktor=1e300\nResaFaktor=nan\n"
              "MixerWindowBottom=2147483647\nTimeWindowLeft=-40000\nCrossFadeTime=-1\n"
              "[Sync]\nDitherBits=inf\n"
              "[Font]\nHeight=2147483647\nWeight=-3\n");
    Load();
    EXPECT_EQ(Settings.RamBuffer, 4000);
    EXPECT_EQ(Settings.StudioBuffer, 8000);
    EXPECT_EQ(Settings.BufferNumber, 4);
    EXPECT_EQ(Settings.PreViewTime, 4);
    EXPECT_EQ(Settings.UndoLevels, 10);
    EXPECT_EQ(Settings.RealTimeBufferSize, 8000);
    EXPECT_FLOAT_EQ(Settings.NormFaktor, 100.0f);
    EXPECT_DOUBLE_EQ(Settings.ResaFaktor, 1.0);
    EXPECT_NE(Settings.MixerWindowBottom, -1); // not the low half of the number
    EXPECT_NE(Settings.TimeWindowLeft, 25536); // nor -40000 cut to 16 bits
    EXPECT_EQ(Settings.CrossFadeTime, 35);
    EXPECT_TRUE(std::isfinite(Settings.DitherBits));
    EXPECT_EQ(m_font.lfHeight, 14);
    EXPECT_EQ(m_font.lfWeight, 400);

    // The edges of a range are taken.
    WriteFile("[Factors]\nRamBuffer=65536\nBufferNumber=9\nPreViewTime=1\n");
    Load();
    EXPECT_EQ(Settings.RamBuffer, 65536);
    EXPECT_EQ(Settings.BufferNumber, 9);
    EXPECT_EQ(Settings.PreViewTime, 1);
}

TEST_F(SettingsTest, TimeDisplayRowsItCannotShowAreReplaced)
{
    for (const char* rows : {"0", "6", "-2"}) {
        SCOPED_TRACE(rows);
        WriteFile(std::string("[Colors]\nTimeDisplayRows=") + rows + "\n");
        Load();
        EXPECT_EQ(Settings.TimeDisplayRows, 1);
    }
    WriteFile("[Colors]\nTimeDisplayRows=5\n");
    Load();
    EXPECT_EQ(Settings.TimeDisplayRows, 5);
}

TEST(AppProfile, DoublesUseADecimalPointInAnyLocale)
{
    char text[64];
    FormatIniDouble(1.5, text, sizeof text);
    EXPECT_STREQ(text, "1.500000");
    FormatIniDouble(-0.0000004, text, sizeof text);
    EXPECT_STREQ(text, "-0.000000");
    double v = 0;
    EXPECT_EQ(ScanIniDouble("  +2.25xyz", &v), 1);
    EXPECT_DOUBLE_EQ(v, 2.25);
    EXPECT_EQ(ScanIniDouble("1e3", &v), 1);
    EXPECT_DOUBLE_EQ(v, 1000.0);
    EXPECT_EQ(ScanIniDouble("", &v), 0);
    EXPECT_EQ(ScanIniDouble("abc", &v), 0);
}

TEST(AppProfile, SettingsPathFollowsXdgConfigHome)
{
    const std::string tmplFolder = MakeTestFolder("zub_xdg_");
    ASSERT_FALSE(tmplFolder.empty());
    const char* tmpl = tmplFolder.c_str();
    std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    bool had = std::getenv("XDG_CONFIG_HOME") != nullptr;
    setenv("XDG_CONFIG_HOME", tmpl, 1);
    EXPECT_EQ(InitSettingsPath("zubrano"), 1);
    EXPECT_EQ(std::string(GetSettingsPath()), std::string(tmpl) + "/zubrano/zubrano.ini");
    EXPECT_EQ(GetSettingsFolder(), std::string(tmpl) + "/zubrano/");
    EXPECT_TRUE(fs::is_directory(std::string(tmpl) + "/zubrano"));
    EXPECT_EQ(WriteIniInt("S", "K", -7), 1);
    EXPECT_EQ(GetIniInt("S", "K", 0), -7);
    EXPECT_EQ(GetIniLong("S", "K", 0), -7);
    EXPECT_EQ(GetIniLong("S", "Missing", 12), 12);
    EXPECT_EQ(WriteIniString("S", nullptr, nullptr), 1);
    EXPECT_EQ(GetIniInt("S", "K", 3), 3);
    if (had)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

} // namespace
