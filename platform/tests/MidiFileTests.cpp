// The standard MIDI file reader: formats 0 and 1, running status, the tempo map over tracks,
// SMPTE division, and bad input read as far as it holds. The files are built here byte by byte.
#include "platform/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

Bytes Be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes Header(int format, int tracks, int division)
{
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks), uint8_t(division >> 8),
               uint8_t(division)};
    return b;
}

Bytes Track(const Bytes& events)
{
    Bytes b = {'M', 'T', 'r', 'k'};
    Append(b, Be32(uint32_t(events.size())));
    Append(b, events);
    return b;
}

// The song of the reader and player tests: 96 ticks per quarter; tempo 120 BPM, from tick 96
// on 240 BPM (set in the first track, ruling the second).
//   tick   0: note on 60        0 ms
//   tick  48: note on 62          250 ms (running status)
//   tick  96: note off 60         500 ms
//   tick 144: program change      625 ms (on channel 2)
//   tick 192: note on 64 ch 1     750 ms (running status after a meta event is gone: full)
Bytes TwoTrackSong()
{
    Bytes song = Header(1, 2, 96);
    Append(song, Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,         // 500000 us
                        0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,         // tick 96: 250000 us
                        0x00, 0xFF, 0x2F, 0x00}));
    Append(song, Track({0x00, 0x90, 60, 100,
                        0x30, 62, 90,                                     // running status
                        0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,               // sysex: skipped
                        0x30, 0x80, 60, 0,
                        0x30, 0xC1, 5,
                        0x00, 0xFF, 0x01, 0x02, 'h', 'i',                 // text: skipped
                        0x30, 0x90, 64, 80,
                        0x00, 0xFF, 0x2F, 0x00}));
    return song;
}

TEST(MidiFile, TwoTracksFollowTheFirstTracksTempoMap)
{
    const Bytes song = TwoTrackSong();
    MidiFileSong s;
    std::string error;
    ASSERT_TRUE(ReadMidiFile(song.data(), song.size(), s, &error)) << error;
    EXPECT_EQ(s.ms_Format, 1);
    EXPECT_EQ(s.ms_Tracks, 2);
    struct Expect {
        double ms;
        Bytes bytes;
    };
    const std::vector<Expect> expected = {
        {0, {0x90, 60, 100}}, {250, {0x90, 62, 90}}, {500, {0x80, 60, 0}}, {625, {0xC1, 5}}, {750, {0x90, 64, 80}}};
    ASSERT_EQ(s.ms_Events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const MidiFileEvent& e = s.ms_Events[i];
        EXPECT_DOUBLE_EQ(e.me_Ms, expected[i].ms) << i;
        EXPECT_EQ(Bytes(e.me_Bytes, e.me_Bytes + e.me_Length), expected[i].bytes) << i;
    }
    EXPECT_DOUBLE_EQ(s.ms_LengthMs, 750);
}

TEST(MidiFile, FormatZeroWithoutTempoIs120BpmAndSmpteDivisionCountsFrames)
{
    // Format 0, 480 ticks per quarter, no tempo: a quarter is 500 ms.
    Bytes song = Header(0, 1, 480);
    Append(song, Track({0x00, 0x91, 1, 2, 0x83, 0x60, 0x81, 1, 0, 0x00, 0xFF, 0x2F, 0x00}));
    MidiFileSong s;
    ASSERT_TRUE(ReadMidiFile(song.data(), song.size(), s));
    ASSERT_EQ(s.ms_Events.size(), 2u);
    EXPECT_DOUBLE_EQ(s.ms_Events[1].me_Ms, 500.0); // delta 0x83 0x60 = 480
    // 25 frames per second, 40 ticks per frame: one tick is a millisecond, tempo or not.
    song = Header(0, 1, (uint16_t(int8_t(-25)) << 8 & 0xFF00) | 40);
    Append(song, Track({0x00, 0xFF, 0x51, 0x03, 0x01, 0x00, 0x00, 0x87, 0x68, 0x90, 1, 1}));
    ASSERT_TRUE(ReadMidiFile(song.data(), song.size(), s));
    ASSERT_EQ(s.ms_Events.size(), 1u);
    EXPECT_DOUBLE_EQ(s.ms_Events[0].me_Ms, 1000.0); // delta 0x87 0x68 = 1000 ticks
}

TEST(MidiFile, BadInputIsRefusedOrReadAsFarAsItHolds)
{
    const Bytes good = TwoTrackSong();
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        size_t events;
    };
    Bytes cutInEvent(good.begin(), good.begin() + long(good.size()) - 12);
    Bytes bigLength = good;
    bigLength[14 + 4] = 0x7F; // the first track claims 2 GB
    Bytes longVlq = Header(0, 1, 96);
    Append(longVlq, Track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1}));
    Bytes noStatus = Header(0, 1, 96);
    Append(noStatus, Track({0x00, 0x40, 0x40}));
    Bytes noTracks = Header(1, 0, 96);
    Bytes zeroDivision = Header(0, 1, 0);
    Append(zeroDivision, Track({0x00, 0x90, 1, 1}));
    Bytes format3 = Header(3, 1, 96);
    const std::vector<Case> cases = {
        {"empty", {}, false, 0},
        {"garbage", Bytes(100, 0xAB), false, 0},
        {"header only", Bytes(good.begin(), good.begin() + 14), false, 0},
        {"cut inside an event", cutInEvent, true, 4},
        {"track length beyond the file", bigLength, true, 0},
        {"delta of five bytes", longVlq, true, 0},
        {"running status without a status", noStatus, true, 0},
        {"no tracks", noTracks, false, 0},
        {"division 0", zeroDivision, false, 0},
        {"format 3", format3, false, 0},
    };
    for (const Case& c : cases) {
        MidiFileSong s;
        std::string error;
        EXPECT_EQ(ReadMidiFile(c.bytes.data(), c.bytes.size(), s, &error), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(s.ms_Events.size(), c.events) << c.name;
        else
            EXPECT_FALSE(error.empty()) << c.name;
    }
    // Every prefix of a good file reads or refuses, never beyond its end (ASan watches).
    for (size_t n = 0; n < good.size(); ++n) {
        MidiFileSong s;
        Bytes prefix(good.begin(), good.begin() + long(n));
        ReadMidiFile(prefix.data(), prefix.size(), s);
    }
    EXPECT_TRUE(IsMidiFileName("/x/Song.MID"));
    EXPECT_TRUE(IsMidiFileName("a.midi"));
    EXPECT_FALSE(IsMidiFileName("film.avi"));
}

// The fuzz target's seeds: the songs above. Written into $ZUB_FUZZ_SEEDS/midi when that is set.
TEST(MidiFile, Seeds)
{
    Bytes format0 = Header(0, 1, 480);
    Append(format0, Track({0x00, 0x91, 1, 2, 0x83, 0x60, 0x81, 1, 0, 0x00, 0xFF, 0x2F, 0x00}));
    const std::vector<std::pair<std::string, Bytes>> seeds = {{"two-tracks.mid", TwoTrackSong()},
                                                              {"format0.mid", format0}};
    const char* out = std::getenv("ZUB_FUZZ_SEEDS");
    for (const auto& [name, bytes] : seeds) {
        MidiFileSong s;
        EXPECT_TRUE(ReadMidiFile(bytes.data(), bytes.size(), s)) << name;
        if (out && *out) {
            const std::filesystem::path folder = std::filesystem::path(out) / "midi";
            std::filesystem::create_directories(folder);
            std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 std::streamsize(bytes.size()));
        }
    }
}

} // namespace
