// Opening a file by its type tells the user about one failure once: the shell's look at the
// file and the store's open of it do not both report it.
#include "shell/OpenByType.h"

#include "platform/StringTable.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/ProjektFile.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string Le16(uint16_t v)
{
    return {char(v), char(v >> 8)};
}

// A RIFF WAVE of the given chunks (already with their headers).
std::string Wave(const std::string& chunks)
{
    return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string FmtChunk()
{
    return "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(44100) + Le32(88200) + Le16(2) + Le16(16);
}

class OpenByTypeMessagesTest : public StoreFixture {
protected:
    std::string Put(const char* name, const std::string& bytes)
    {
        const std::string path = folder + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(OpenByTypeMessagesTest, OneFailureOneBox)
{
    RegisterString(61270, "Falsches Datei-Format!");
    RegisterString(61316, "Die Datei enthält keine Sample Daten!");
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"an empty data chunk", Wave(FmtChunk() + "data" + Le32(0)), true},
        {"no format chunk", Wave("data" + Le32(4) + "abcd"), false},
        {"no data chunk", Wave(FmtChunk()), false},
        {"no RIFF file at all", "just some text, no audio", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        ui.ClearEvents();
        const std::string path = Put(("case" + std::to_string(n++) + ".wav").c_str(), c.bytes);
        ProjektInfo* p = OpenFileByType(path.c_str(), 0, 1);
        EXPECT_EQ(p != nullptr, c.opens) << c.what;
        EXPECT_EQ(ui.BoxTexts().size(), 1u) << c.what;
        if (p)
            CloseProjekt(p);
    }
}

// A project whose channel file lost its form (a foreign or damaged WAV in its place): the box of
// the missing chunk names the file, so the user knows which one to look at.
TEST_F(OpenByTypeMessagesTest, AMissingChunkNamesItsFile)
{
    NewProjektInfo r{};
    r.np_Kind = PK_WAVE;
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_WAVEHEADER;
    r.np_Count = 1;
    r.np_SampleRate = 44100;
    r.np_Name = "Song.HDP";
    r.np_Directory = folder.c_str();
    ProjektInfo* made = CreateProjekt(&r);
    ASSERT_NE(made, nullptr);
    const std::string project = folder + "Song.HDP";
    ASSERT_EQ(SaveProjektFile(made, project.c_str(), 0, 1), 1) << ui.LastText();
    DeleteProjekt(made);
    const std::string channel = folder + "Song.WAV";
    ASSERT_TRUE(std::filesystem::exists(channel));
    // The RIFF form becomes a big-endian one this program does not read: no form of its chunks.
    {
        std::fstream f(channel, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(0);
        f.write("RIFX", 4);
    }
    ui.ClearEvents();
    ProjektInfo* p = OpenFileByType(project.c_str(), 0, 1);
    EXPECT_EQ(p, nullptr);
    const std::vector<std::string> boxes = ui.BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("MIOERROR:\tCHUNKNOTFOUND"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(channel), std::string::npos) << boxes[0];
    if (p)
        CloseProjekt(p);
}

} // namespace
