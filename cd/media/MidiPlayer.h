// A linked MIDI file playing along: the song of a standard MIDI file (platform/MidiFile.h) sent
// through the MIDI output port for media (MidiPortMedia) of the program's MIDI layer, from a cue
// time on, paced by a thread of its own against the steady clock.
//
// The schedule is plain arithmetic: an event at song time t, played from cue time c, is sent
// t - c ms after the start (events before c are skipped). Stopping ends the thread and sends
// "all notes off" and "all sound off" on every channel the song used, so no note hangs.
//
// Owned and driven by the GUI thread (cue, play, stop, close); only the player's own thread
// sends while it plays.
#pragma once

#include "platform/MidiFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MidiFilePlayer {
public:
    ~MidiFilePlayer();

    // Reads the song; false with the reason in *error.
    bool Open(const std::string& path, std::string* error = nullptr);
    const MidiFileSong& Song() const { return m_song; }

    // Where the next play starts, in ms of the song.
    void Cue(int64_t ms);
    int64_t CueMs() const { return m_cueMs; }
    // The events a play from the cue sends, with their send times in ms after the start.
    struct Planned {
        double pl_AfterMs;
        const MidiFileEvent* pl_Event;
    };
    std::vector<Planned> Schedule() const;

    // Opens the media port on the output device (when not open yet) and starts sending. A
    // driver result (0 success).
    uint32_t Play(uint32_t device);
    // Stops sending (notes off); the port stays open.
    void Stop();
    // Stops and closes the port.
    void Close();
    bool Playing() const { return m_thread.joinable() && !m_finished.load(); }

    // What the last plays sent: the planned time after its start of each sent event, in order.
    std::vector<double> SentTimes() const;

private:
    void Run(std::vector<Planned> plan);
    void NotesOff();

    MidiFileSong m_song;
    int64_t m_cueMs = 0;
    bool m_portOpen = false;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_finished{true};
    mutable std::mutex m_sentLock;
    std::vector<double> m_sent;
};
