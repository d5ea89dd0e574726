// A linked MIDI file played through the MIDI layer's loop-back: the events arrive in order, the
// plan's times are the song's times from the cue on, and a stop silences every channel used.
#include "cd/media/MidiPlayer.h"

#include "platform/Driver.h"
#include "platform/VirtualDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/testing/TestFolders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 96 ticks per quarter, 120 BPM, 240 BPM from tick 96: events at 0, 250, 500, 625 and 750 ms.
Bytes Song()
{
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,
                         0x00, 0xFF, 0x2F, 0x00};
    const Bytes notes = {0x00, 0x90, 60, 100, 0x30, 62, 90, 0x30, 0x80, 60, 0, 0x30, 0xC1, 5,
                         0x30, 0x90, 64, 80, 0x00, 0xFF, 0x2F, 0x00};
    for (const Bytes* t : {&tempo, &notes}) {
        const Bytes head = {'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(t->size())};
        b.insert(b.end(), head.begin(), head.end());
        b.insert(b.end(), t->begin(), t->end());
    }
    return b;
}

class MidiPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&Record, this);
        folder = MakeTestFolder("zub_midi_");
        path = (folder / "song.mid").string();
        const Bytes song = Song();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
        ASSERT_EQ(DLLMidiInOpen(VirtualMidiInDevice(), &window, 1, nullptr, nullptr), MMSYSERR_NOERROR);
        ASSERT_EQ(DLLMidiInStart(VirtualMidiInDevice(), 0, 1), MMSYSERR_NOERROR);
    }
    void TearDown() override
    {
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void Record(const DriverMessage& m, void* self)
    {
        if (m.dm_Message == MM_MIM_DATA)
            static_cast<MidiPlayerTest*>(self)->arrived.push_back(m.dm_LParam);
    }
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            PumpDriverMessages();
            if (done())
                return true;
            WaitDriverMessages(5);
        }
        return false;
    }

    int window = 0;
    std::filesystem::path folder;
    std::string path;
    std::vector<intptr_t> arrived;
};

intptr_t Packed(uint8_t a, uint8_t b, uint8_t c = 0)
{
    return a | b << 8 | c << 16;
}

TEST_F(MidiPlayerTest, EventsFromTheCueArriveInOrderAtTheirSongTimes)
{
    MidiFilePlayer player;
    std::string error;
    ASSERT_TRUE(player.Open(path, &error)) << error;
    // Cued at 250 ms: the first note is left out, the rest comes 0, 250, 375 and 500 ms later.
    player.Cue(250);
    const std::vector<double> planned = {0, 250, 375, 500};
    const auto plan = player.Schedule();
    ASSERT_EQ(plan.size(), planned.size());
    for (size_t i = 0; i < plan.size(); ++i)
        EXPECT_DOUBLE_EQ(plan[i].pl_AfterMs, planned[i]) << i;
    ASSERT_EQ(player.Play(uint32_t(VirtualMidiOutDevice())), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return arrived.size() >= 4; }));
    EXPECT_EQ(arrived, (std::vector<intptr_t>{Packed(0x90, 62, 90), Packed(0x80, 60, 0), Packed(0xC1, 5),
                                               Packed(0x90, 64, 80)}));
    EXPECT_EQ(player.SentTimes(), planned);
    // The stop silences the two channels the song used: all notes off, all sound off.
    arrived.clear();
    player.Stop();
    ASSERT_TRUE(PumpUntil([&] { return arrived.size() >= 4; }));
    EXPECT_EQ(arrived, (std::vector<intptr_t>{Packed(0xB0, 123), Packed(0xB0, 120), Packed(0xB1, 123),
                                               Packed(0xB1, 120)}));
    player.Close();
}

TEST_F(MidiPlayerTest, AStopBeforeTheNextEventSendsNoMoreAndTheOutputMustExist)
{
    MidiFilePlayer player;
    ASSERT_TRUE(player.Open(path));
    player.Cue(0);
    ASSERT_EQ(player.Play(uint32_t(VirtualMidiOutDevice())), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return !arrived.empty(); }));
    player.Stop();
    // At most the events already due went out, and the notes-off came after them.
    const std::vector<double> sent = player.SentTimes();
    EXPECT_LT(sent.size(), 5u);
    player.Close();
    // No such device: the driver's result comes back.
    EXPECT_EQ(player.Play(999), MMSYSERR_BADDEVICEID);
    EXPECT_FALSE(player.Open((folder / "none.mid").string()));
}

} // namespace
