// A standard MIDI file reader of our own: formats 0 and 1 (format 2 is read like 1), running
// status, tempo meta events, delta times in ticks per quarter note; SMPTE time division
// (frames per second x ticks per frame) too.
//
// The result is one list of short channel messages in play order with each message's time in
// milliseconds from the start of the song (the tempo map applied across every track, as format
// 1 asks: the tempo events of the first track rule all tracks). System exclusive messages and
// meta events other than the tempo are skipped; they are not sent. Events at the same time keep
// their track order (track 0 first) and their order within the track.
//
// A MIDI file is outside input: a truncated, garbage or hostile file is refused with a reason
// or read as far as its chunks hold, never beyond a chunk's end, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MidiFileEvent {
    double me_Ms = 0;           // time from the song start
    int64_t me_Tick = 0;        // absolute tick in its track
    uint8_t me_Bytes[3] = {};   // status and up to two data bytes
    uint8_t me_Length = 0;      // 1..3
    uint16_t me_Track = 0;
};

struct MidiFileSong {
    int32_t ms_Format = 0;      // 0, 1 or 2
    int32_t ms_Tracks = 0;      // track chunks read
    int32_t ms_Division = 0;    // ticks per quarter note (or the raw SMPTE word)
    std::vector<MidiFileEvent> ms_Events;
    double ms_LengthMs = 0;     // time of the last event (end-of-track meta events count)
};

// Reads a song from bytes in memory; false with the reason in *error when it is no MIDI file.
bool ReadMidiFile(const uint8_t* data, size_t size, MidiFileSong& song, std::string* error = nullptr);
// Reads the file at path; false when it cannot be read or is no MIDI file.
bool LoadMidiFile(const std::string& path, MidiFileSong& song, std::string* error = nullptr);
// True when the name ends in ".mid" or ".midi" (any case).
bool IsMidiFileName(const std::string& path);
