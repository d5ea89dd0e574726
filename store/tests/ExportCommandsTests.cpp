// The export commands: WAV files in the project's format, headerless dumps in the chosen byte
// layout, and the integer export of float projects with its "Afra" chunk. Where sox is
// installed it reads the written files as an independent reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/KillPoints.h"
#include "store/Conv.h"
#include "store/FileErrors.h"
#include "store/Internal.h"
#include "store/ProjektFile.h"
#include "store/ExportCommands.h"
#include "store/testing/ProjektFileSet.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

namespace fs = std::filesystem;

namespace {

// The answers of the raw export's layout question, in order; -1 once they run out.
std::vector<int32_t> g_layouts;
int32_t QueuedLayout(int32_t)
{
    if (g_layouts.empty())
        return -1;
    const int32_t choice = g_layouts.front();
    g_layouts.erase(g_layouts.begin());
    return choice;
}

class ExportTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        RegisterString(IdsExportOnly8or16, "Export nur mit 8- oder 16-Bit-Projekten");
        RegisterString(IdsExportOnlyMonoStereo, "Export nur mit Mono- oder Stereo-Projekten");
        RegisterString(IdsExportOwnWav,
                       "WAV-Dateien können nicht unter dem gleichen Namen als HD-Wave-Projekt importiert werden!");
        RegisterString(IdsExportExists, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
        RegisterString(IdsExportOverwrite, "Überschreiben");
        RegisterString(IdsExportFilter, "WAV-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*||");
        RegisterString(IdsExportTitle, "Projekt exportieren...");
        g_layouts.clear();
        AskRawExportLayout = &QueuedLayout;
    }
    void TearDown() override
    {
        AskRawExportLayout = nullptr;
        StoreFixture::TearDown();
    }

    ProjektInfo* Make(const char* name, uint32_t flags, int32_t length, int32_t channels, int32_t bits)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = channels;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_Tempo = 120.0;
        r.np_PPQ = 384;
        return bits == 32 ? CreateProjektForFile(&r) : CreateProjekt(&r);
    }
    static void Put(SampleInfo* s, const std::vector<float>& values)
    {
        VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (float v : values)
            PutNextSample(vp, v);
        FreeVPointer(vp, VP_HERE);
    }
    static bool HaveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }
    static std::string Run(const std::string& command)
    {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p))
                out += buffer;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }
    std::vector<std::string> PartFiles() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (IsReplacementTempName(e.path().filename().string()))
                found.push_back(e.path().filename().string());
        return found;
    }
};

TEST_F(ExportTest, RawModesFollowTheBitsTheChoiceAndTheChannelRecords)
{
    struct Case {
        int32_t bits, records;
        uint32_t flags;
        int32_t choice, mode;
    };
    const Case cases[] = {
        {16, 2, MEM_RAM, 0, SLM_STEREO16},   {16, 1, MEM_RAM, 0, SLM_MONO16},
        {16, 2, MEM_RAM, 1, SLM_STEREO16BE}, {16, 1, MEM_RAM, 1, SLM_MONO16BE},
        {8, 1, MEM_RAM, 0, SLM_MONO8U},      {8, 2, MEM_RAM, 0, SLM_STEREO8U},
        {8, 1, MEM_RAM, 1, SLM_MONO8},       {8, 2, MEM_RAM, 1, SLM_STEREO8},
        // An interleaved stereo record is written with the one-record mode.
        {16, 1, MEM_RAM | MEM_STEREO, 0, SLM_MONO16},
        {16, 1, MEM_RAM, -1, -1},
        {24, 1, MEM_RAM, 0, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Mode" + std::to_string(n++) + ".rap";
        ProjektInfo* p = Make(name.c_str(), c.flags, 10, c.records, c.bits);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(RawExportMode(p, c.choice), c.mode) << name;
        DeleteProjekt(p);
    }
}

TEST_F(ExportTest, RawDumpsWriteInterleavedPairsInTheChosenOrderAndSign)
{
    ProjektInfo* two = Make("Two.rap", MEM_RAM, 3, 2, 16);
    ASSERT_NE(two, nullptr);
    Put(GetProjektSample(two, 0), {1, 0x1234, -2});
    Put(GetProjektSample(two, 1), {-1, 0x0102, 3});
    g_layouts.push_back(0);
    ASSERT_EQ(ExportRawCommand(two, (folder + "le.dmp").c_str()), 1) << ui.LastText();
    EXPECT_EQ(wavtest::ReadFile(dir / "le.dmp"),
              (std::vector<uint8_t>{1, 0, 0xFF, 0xFF, 0x34, 0x12, 0x02, 0x01, 0xFE, 0xFF, 3, 0}));
    g_layouts.push_back(1);
    ASSERT_EQ(ExportRawCommand(two, (folder + "be.dmp").c_str()), 1);
    EXPECT_EQ(wavtest::ReadFile(dir / "be.dmp"),
              (std::vector<uint8_t>{0, 1, 0xFF, 0xFF, 0x12, 0x34, 0x01, 0x02, 0xFF, 0xFE, 0, 3}));

    // "0...255" writes unsigned bytes, "-128...127" signed ones, whatever the storage.
    ProjektInfo* bytes = Make("Bytes.rap", MEM_RAM, 3, 1, 8);
    ASSERT_NE(bytes, nullptr);
    Put(GetProjektSample(bytes, 0), {-128, 0, 127});
    g_layouts.push_back(0);
    ASSERT_EQ(ExportRawCommand(bytes, (folder + "u8.dmp").c_str()), 1);
    EXPECT_EQ(wavtest::ReadFile(dir / "u8.dmp"), (std::vector<uint8_t>{0, 128, 255}));
    g_layouts.push_back(1);
    ASSERT_EQ(ExportRawCommand(bytes, (folder + "s8.dmp").c_str()), 1);
    EXPECT_EQ(wavtest::ReadFile(dir / "s8.dmp"), (std::vector<uint8_t>{0x80, 0, 0x7F}));

    // Cancelling the layout question writes nothing; a 24-bit project is refused.
    g_layouts.push_back(-1);
    EXPECT_EQ(ExportRawCommand(two, (folder + "none.dmp").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "none.dmp"));
    ProjektInfo* wide = Make("Wide.rap", MEM_RAM, 3, 1, 24);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(ExportRawCommand(wide, (folder + "wide.dmp").c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("nur mit 8- oder 16-Bit"));
    EXPECT_TRUE(PartFiles().empty());
}

TEST_F(ExportTest, SixteenBitExportOfFloatsTruncatesAndLimits)
{
    struct Case {
        float x;
        int16_t v;
    };
    const Case cases[] = {{1.0f, 32767},   {1.5f, 32767},  {-1.0f, -32767}, {-1.5f, -32768},
                          {0.5f, 16383},   {-0.5f, -16383}, {0.0f, 0},      {1e-6f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToExport16(c.x), c.v) << c.x;
}

TEST_F(ExportTest, TheFloatExportWritesTheAfraChunkAndIntegerSamplesSoxReads)
{
    // One minute of mono float data at 44100 Hz.
    const int32_t frames = 60 * 44100;
    ProjektInfo* p = Make("take.rap", MEM_RAM, frames, 1, 32);
    ASSERT_NE(p, nullptr) << ui.LastText();
    std::vector<float> values(size_t(frames), 0.25f);
    values[0] = 1.5f;
    values[1] = -0.5f;
    Put(GetProjektSample(p, 0), values);

    ASSERT_EQ(ExportFloatWavCommand(p, 24, (folder + "take24.WAV").c_str()), 1) << ui.LastText();
    const std::vector<uint8_t> file = wavtest::ReadFile(dir / "take24.WAV");
    ASSERT_GE(file.size(), 12u + 24 + 20 + 8 + size_t(frames) * 3);
    // RIFF, "fmt " (16 bytes), then "Afra" with 5, 6, 0 and the data size.
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "Afra");
    AfraChunk afra{};
    std::memcpy(&afra, file.data() + 44, sizeof afra);
    EXPECT_EQ(afra.af_Version, 5);
    EXPECT_EQ(afra.af_Kind, 6);
    EXPECT_EQ(afra.af_DataBytes, 7938000u);
    EXPECT_EQ(std::string(file.begin() + 56, file.begin() + 60), "data");
    // The first sample is limited to full scale.
    EXPECT_EQ(file[64] | file[65] << 8 | file[66] << 16, 0x7FFFFF);

    ASSERT_EQ(ExportFloatWavCommand(p, 16, (folder + "take16.WAV").c_str()), 1);
    const std::vector<uint8_t> sixteen = wavtest::ReadFile(dir / "take16.WAV");
    ASSERT_GE(sixteen.size(), 70u);
    EXPECT_EQ(int16_t(sixteen[64] | sixteen[65] << 8), 32767);
    EXPECT_EQ(int16_t(sixteen[66] | sixteen[67] << 8), -16383);

    // A 16-bit project is no float project; two channel records are refused.
    ProjektInfo* plain = Make("plain.rap", MEM_RAM, 100, 1, 16);
    EXPECT_EQ(ExportFloatWavCommand(plain, 16, (folder + "plain.WAV").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "plain.WAV"));
    ProjektInfo* twoRecords = Make("two.rap", MEM_RAM, 100, 2, 32);
    ASSERT_NE(twoRecords, nullptr);
    EXPECT_EQ(ExportFloatWavCommand(twoRecords, 24, (folder + "two.WAV").c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("nur mit Mono- oder Stereo"));

    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    const std::string wav24 = (dir / "take24.WAV").string();
    EXPECT_EQ(Run("soxi -c '" + wav24 + "'"), "1");
    EXPECT_EQ(Run("soxi -r '" + wav24 + "'"), "44100");
    EXPECT_EQ(Run("soxi -b '" + wav24 + "'"), "24");
    EXPECT_EQ(Run("soxi -s '" + wav24 + "'"), std::to_string(frames));
    // Sample 2 onwards is a quarter of full scale.
    EXPECT_EQ(Run("sox '" + wav24 + "' -t raw -e signed -b 24 - trim 2s 1s | od -An -tu1 | tr -s ' '"),
              " 0 0 32");
}

TEST_F(ExportTest, TheWavCommandRefusesTheOwnNameAsksBeforeReplacingAndSoxReadsTheFile)
{
    wavtest::WriteFile(dir / "Take.wav", wavtest::TestWav(2, 44100, 5000).b);
    ProjektInfo* p = OpenWaveProjekt((dir / "Take.wav").c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    const std::vector<uint8_t> source = wavtest::ReadFile(dir / "Take.wav");

    // The project's own WAV name is refused and the dialog comes again; then a new name.
    ui.QueueFileAnswer(folder + "take.WAV");
    ui.QueueFileAnswer(folder + "Export");
    ASSERT_EQ(ExportWavCommand(p, nullptr), 1) << ui.LastText();
    EXPECT_TRUE(ui.ShownContaining("unter dem gleichen Namen"));
    EXPECT_EQ(wavtest::ReadFile(dir / "Take.wav"), source);
    ASSERT_TRUE(fs::exists(dir / "Export.WAV"));
    const std::vector<uint8_t> exported = wavtest::ReadFile(dir / "Export.WAV");

    // An existing file stays when the user says "Abbruch", and is replaced on "Überschreiben".
    wavtest::WriteFile(dir / "Old.WAV", {'o', 'l', 'd'});
    ui.QueueFileAnswer(folder + "Old.WAV");
    ui.QueueAnswer(0);
    EXPECT_EQ(ExportWavCommand(p, nullptr), 0);
    EXPECT_EQ(wavtest::ReadFile(dir / "Old.WAV"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    ui.QueueFileAnswer(folder + "Old.WAV");
    ui.QueueAnswer(1);
    EXPECT_EQ(ExportWavCommand(p, nullptr), 1);
    EXPECT_EQ(wavtest::ReadFile(dir / "Old.WAV"), exported);
    EXPECT_TRUE(ui.ShownContaining("existiert bereits"));
    EXPECT_TRUE(PartFiles().empty());

    // A raw dump of the same project holds exactly the WAV file's sample bytes.
    g_layouts.push_back(0);
    ASSERT_EQ(ExportRawCommand(p, (folder + "Take.dmp").c_str()), 1);
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    const std::string wav = (dir / "Export.WAV").string();
    EXPECT_EQ(Run("soxi -c '" + wav + "'"), "2");
    EXPECT_EQ(Run("soxi -b '" + wav + "'"), "16");
    EXPECT_EQ(Run("soxi -s '" + wav + "'"), "5000");
    EXPECT_EQ(Run("sox '" + (dir / "Take.wav").string() + "' -t raw - | cmp - '" + (dir / "Take.dmp").string() +
                  "' && echo same"),
              "same");
    EXPECT_EQ(Run("sox '" + wav + "' -t raw - | cmp - '" + (dir / "Take.dmp").string() + "' && echo same"), "same");
}

// A WAV exported over the channel file of a hard-disk project takes that project's file away in
// the same step: killed before any change of a file and started again, the folder holds the old
// project (its WAV and its project file, which opens) or the new WAV alone (which opens in place);
// with any write failing (a full disk) the old project stays, nothing is left beside it, and one
// box says that the WAV could not be written, not the file layer's count of bytes.
TEST_F(ExportTest, AWavExportOverAProjectsChannelFileTakesItsProjectFileInTheSameStep)
{
    RegisterString(IdsFileNotWritten, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?).");
    ProjektInfo* older = Make("song.HDP", MEM_HD | MEM_WAVEHEADER, 30000, 1, 16);
    ASSERT_NE(older, nullptr) << ui.LastText();
    Put(GetProjektSample(older, 0), std::vector<float>(30000, 0.25f));
    ASSERT_EQ(SaveProjektFile(older, (folder + "song.HDP").c_str(), 1, 1), 1) << ui.LastText();
    DeleteProjekt(older);
    ProjektInfo* source = Make("src", MEM_RAM, 20000, 1, 16);
    ASSERT_NE(source, nullptr);
    std::vector<float> ramp(20000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(int(i % 200) - 100) / 128.0f;
    Put(GetProjektSample(source, 0), ramp);

    const std::vector<std::string> names = {"song.WAV", "song.HDP"};
    projektset::Replacement r;
    r.dir = dir;
    r.names = names;
    r.keep = {"song.WAV", "song.HDP", "song.H0"};
    r.old = projektset::Read(dir, names);
    ASSERT_FALSE(r.old[0].empty());
    ASSERT_FALSE(r.old[1].empty());
    const std::vector<uint8_t> overview = wavtest::ReadFile(dir / "song.H0");
    r.prepare = [&] {
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        for (size_t i = 0; i < names.size(); ++i)
            wavtest::WriteFile(dir / names[i], r.old[i]);
        wavtest::WriteFile(dir / "song.H0", overview);
    };
    r.step = [&](int64_t failAt) {
        GetInternalProjektFolder(); // the step runs as a program of its own: its folder named as at start
        ui.QueueFileAnswer(folder + "song.WAV");
        ui.QueueAnswer(1); // "Überschreiben"
        FileFailNthWrite(failAt);
        const int done = ExportWavCommand(source, nullptr);
        FileFailNthWrite(0);
        return done == 1;
    };
    r.restart = [] { CleanUpAfterCrash(nullptr); };
    r.close = [] {};
    r.opens = [&](int which) {
        ui.ClearEvents();
        ProjektInfo* q = which == 1 ? OpenWaveProjekt((dir / "song.WAV").c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr)
                                    : OpenWaveProjekt((dir / "song.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_EQ(q->pi_Length, which == 1 ? 20000 : 30000);
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        DeleteProjekt(q);
    };
    const projektset::Files fresh = projektset::NewSet(r);
    ASSERT_TRUE(fresh[1].empty());
    ASSERT_FALSE(HasFailure());
    RecordProperty("kill_points", projektset::KillAtEveryChange(r, fresh));

    r.prepare();
    FileFailNthWrite(0);
    ui.QueueFileAnswer(folder + "song.WAV");
    ui.QueueAnswer(1);
    ASSERT_EQ(ExportWavCommand(source, nullptr), 1) << ui.LastText();
    const int64_t writes = FileWriteCallCount();
    RecordProperty("failed_writes", int(writes));
    EXPECT_GT(projektset::FailEveryWrite(r, fresh, writes, ui, "song.WAV"), 0);
    EXPECT_FALSE(ui.ShownContaining("Soll:"));
    DeleteProjekt(source);
}

} // namespace
