/*
 * Sends a loaded song's events to the media MIDI port from a worker thread, each at its planned
 * offset from the start. Play ends any earlier run, opens the port if needed and hands the thread
 * a plan computed from the cue. That plan points into m_song, so Open closes first, which joins
 * the thread before the song is replaced. m_lock guards the stop flag while the thread waits,
 * m_sentLock the list of sent times.
 */
#include "cd/media/MidiPlayer.h"

#include "platform/Driver.h"

#include <chrono>

MidiFilePlayer::~MidiFilePlayer()
{
    Close();
}

bool MidiFilePlayer::Open(const std::string& path, std::string* error)
{
    Close();
    return LoadMidiFile(path, m_song, error);
}

void MidiFilePlayer::Cue(int64_t ms)
{
    m_cueMs = ms < 0 ? 0 : ms;
}

std::vector<MidiFilePlayer::Planned> MidiFilePlayer::Schedule() const
{
    std::vector<Planned> plan;
    for (const MidiFileEvent& e : m_song.ms_Events) {
        // With a cue of 500, an event at 1250.5 ms is planned for 750.5; one at exactly 500 is
        // kept and planned for 0.
        if (e.me_Ms < double(m_cueMs))
            continue;
        plan.push_back({e.me_Ms - double(m_cueMs), &e});
    }
    return plan;
}

uint32_t MidiFilePlayer::Play(uint32_t device)
{
    // The old thread must be joined before the flags are reset and m_thread is reassigned:
    // assigning over a joinable std::thread terminates the program.
    Stop();
    if (!m_portOpen) {
        const MMRESULT rc = DLLMidiOutOpen(device, MidiPortMedia, nullptr, nullptr);
        if (rc != MMSYSERR_NOERROR)
            return rc;
        m_portOpen = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_sentLock);
        m_sent.clear();
    }
    m_stop = false;
    m_finished = false;
    m_thread = std::thread(&MidiFilePlayer::Run, this, Schedule());
    return MMSYSERR_NOERROR;
}

void MidiFilePlayer::Run(std::vector<Planned> plan)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (const Planned& p : plan) {
        // Due times all count from the one start, so a late send does not push back the events
        // after it.
        const auto due = start + std::chrono::microseconds(int64_t(p.pl_AfterMs * 1000.0));
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // True means stop was asked for, false that the event is due; an overdue event goes
            // out without waiting.
            if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
                break;
        }
        // The time goes down before the event goes out: whoever sees the event sees its time.
        {
            std::lock_guard<std::mutex> lock(m_sentLock);
            m_sent.push_back(p.pl_AfterMs);
        }
        uint8_t message[4] = {p.pl_Event->me_Bytes[0], p.pl_Event->me_Bytes[1], p.pl_Event->me_Bytes[2], 0};
        DLLMidiOutSend(message, MidiPortMedia);
    }
    m_finished = true;
}

void MidiFilePlayer::NotesOff()
{
    uint16_t channels = 0;
    // The low four bits of the status byte are the channel: 0x93 sets bit 3.
    for (const MidiFileEvent& e : m_song.ms_Events)
        channels |= uint16_t(1u << (e.me_Bytes[0] & 0x0F));
    for (int c = 0; c < 16; ++c) {
        if (!(channels & (1u << c)))
            continue;
        for (uint8_t controller : {uint8_t(123), uint8_t(120)}) {
            const uint8_t message[4] = {uint8_t(0xB0 | c), controller, 0, 0};
            DLLMidiOutSend(message, MidiPortMedia);
        }
    }
}

void MidiFilePlayer::Stop()
{
    // A thread that has played to its end is still joinable, so it is joined here and the
    // notes-off messages still go out.
    if (!m_thread.joinable())
        return;
    {
        // Set under the lock, so the change cannot fall between the thread's check and its wait
        // and leave it asleep until the next event.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // Joined before NotesOff, so the thread cannot start a note after it.
    m_thread.join();
    if (m_portOpen)
        NotesOff();
}

void MidiFilePlayer::Close()
{
    Stop();
    if (m_portOpen) {
        DLLMidiOutClose(0, MidiPortMedia);
        m_portOpen = false;
    }
}

std::vector<double> MidiFilePlayer::SentTimes() const
{
    std::lock_guard<std::mutex> lock(m_sentLock);
    return m_sent;
}
