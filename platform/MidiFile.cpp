#include "platform/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/Files.h"

namespace {

// More events than this are not a song but an attack on memory.
constexpr size_t MaxEvents = 4u << 20;
constexpr int32_t DefaultTempo = 500000; // microseconds per quarter note: 120 BPM

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t Be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// A reader over one chunk: every read stays inside it.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;

    bool Byte(uint8_t& b)
    {
        if (p >= end)
            return false;
        b = *p++;
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    bool Vlq(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(b))
                return false;
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool Skip(uint32_t n)
    {
        if (size_t(end - p) < n)
            return false;
        p += n;
        return true;
    }
};

int DataBytes(uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
    }
}

struct TempoChange {
    int64_t tick;
    int32_t microsPerQuarter;
};

// Reads one track chunk's events into `events` (ticks only) and its tempo changes.
void ReadTrack(Cursor c, uint16_t track, std::vector<MidiFileEvent>& events, std::vector<TempoChange>& tempos,
               int64_t& lastTick)
{
    int64_t tick = 0;
    uint8_t running = 0;
    while (c.p < c.end) {
        uint32_t delta;
        if (!c.Vlq(delta))
            return;
        tick += delta;
        lastTick = std::max(lastTick, tick);
        uint8_t status;
        if (!c.Byte(status))
            return;
        if (status == 0xFF) {
            uint8_t type;
            uint32_t length;
            if (!c.Byte(type) || !c.Vlq(length) || size_t(c.end - c.p) < length)
                return;
            if (type == 0x51 && length == 3) {
                const int32_t tempo = int32_t(c.p[0]) << 16 | int32_t(c.p[1]) << 8 | c.p[2];
                if (tempo > 0)
                    tempos.push_back({tick, tempo});
            }
            c.p += length;
            if (type == 0x2F)
                return; // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!c.Vlq(length) || !c.Skip(length))
                return;
            running = 0;
            continue;
        }
        MidiFileEvent e;
        e.me_Tick = tick;
        e.me_Track = track;
        if (status < 0x80) {
            // Running status: this byte is the first data byte of the last status.
            if (!running)
                return;
            e.me_Bytes[0] = running;
            e.me_Bytes[1] = status;
            e.me_Length = 2;
            if (DataBytes(running) == 2) {
                uint8_t b;
                if (!c.Byte(b))
                    return;
                e.me_Bytes[2] = b & 0x7F;
                e.me_Length = 3;
            }
        } else if (status >= 0xF0) {
            // System common or real-time bytes have no place in a file; nothing follows that
            // tells their length reliably, so the track ends here.
            return;
        } else {
            running = status;
            e.me_Bytes[0] = status;
            e.me_Length = 1;
            for (int i = 0; i < DataBytes(status); ++i) {
                uint8_t b;
                if (!c.Byte(b))
                    return;
                e.me_Bytes[1 + i] = b & 0x7F;
                ++e.me_Length;
            }
        }
        if (events.size() >= MaxEvents)
            return;
        events.push_back(e);
    }
}

} // namespace

bool ReadMidiFile(const uint8_t* data, size_t size, MidiFileSong& song, std::string* error)
{
    song = MidiFileSong{};
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return fail("no MIDI file header");
    const uint32_t headerLength = Be32(data + 4);
    if (headerLength < 6 || headerLength > size - 8)
        return fail("MIDI file header too short");
    song.ms_Format = Be16(data + 8);
    const uint16_t declaredTracks = Be16(data + 10);
    song.ms_Division = Be16(data + 12);
    if (song.ms_Format > 2)
        return fail("unknown MIDI file format");
    if (song.ms_Division == 0)
        return fail("MIDI file without time division");

    std::vector<MidiFileEvent> events;
    std::vector<TempoChange> tempos;
    int64_t lastTick = 0;
    size_t at = 8 + size_t(headerLength);
    uint16_t track = 0;
    while (at + 8 <= size && track < declaredTracks) {
        const uint32_t length = Be32(data + at + 4);
        const size_t bodyEnd = length > size - at - 8 ? size : at + 8 + length;
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            // A track cut short is read as far as it goes.
            ReadTrack(Cursor{data + at + 8, data + bodyEnd}, track, events, tempos, lastTick);
            ++track;
        }
        at = bodyEnd;
    }
    song.ms_Tracks = track;
    if (track == 0)
        return fail("MIDI file without tracks");

    // Play order: by tick, then track, then the order within the track (stable).
    std::stable_sort(events.begin(), events.end(), [](const MidiFileEvent& a, const MidiFileEvent& b) {
        return a.me_Tick != b.me_Tick ? a.me_Tick < b.me_Tick : a.me_Track < b.me_Track;
    });
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    // Ticks to ms. SMPTE division: the high byte is minus the frames per second, the low byte
    // the ticks per frame; tempo events do not apply.
    const bool smpte = (song.ms_Division & 0x8000) != 0;
    double msPerTickSmpte = 0;
    if (smpte) {
        int fps = -int(int8_t(song.ms_Division >> 8));
        const int ticksPerFrame = song.ms_Division & 0xFF;
        if (fps <= 0 || ticksPerFrame <= 0)
            return fail("MIDI file with a bad SMPTE division");
        const double rate = fps == 29 ? 29.97 : fps;
        msPerTickSmpte = 1000.0 / (rate * ticksPerFrame);
    }
    const double ppq = smpte ? 1 : song.ms_Division;
    auto toMs = [&](int64_t tick, size_t& tempoIndex, int64_t& baseTick, double& baseMs, int32_t& tempo) {
        if (smpte)
            return double(tick) * msPerTickSmpte;
        while (tempoIndex < tempos.size() && tempos[tempoIndex].tick <= tick) {
            baseMs += double(tempos[tempoIndex].tick - baseTick) * tempo / 1000.0 / ppq;
            baseTick = tempos[tempoIndex].tick;
            tempo = tempos[tempoIndex].microsPerQuarter;
            ++tempoIndex;
        }
        return baseMs + double(tick - baseTick) * tempo / 1000.0 / ppq;
    };
    size_t tempoIndex = 0;
    int64_t baseTick = 0;
    double baseMs = 0;
    int32_t tempo = DefaultTempo;
    for (MidiFileEvent& e : events)
        e.me_Ms = toMs(e.me_Tick, tempoIndex, baseTick, baseMs, tempo);
    song.ms_LengthMs = toMs(lastTick, tempoIndex, baseTick, baseMs, tempo);
    song.ms_Events = std::move(events);
    return true;
}

bool LoadMidiFile(const std::string& path, MidiFileSong& song, std::string* error)
{
    // A MIDI file of more than 64 MB is none: only that much is looked at.
    std::string bytes;
    if (!FileReadWhole(path.c_str(), bytes, int64_t(64) << 20)) {
        if (error)
            *error = "cannot open";
        return false;
    }
    return ReadMidiFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), song, error);
}

bool IsMidiFileName(const std::string& path)
{
    auto ends = [&](const char* ext) {
        const size_t n = std::strlen(ext);
        return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
    };
    return ends(".mid") || ends(".midi");
}
