/*
 * Decodes a media file's sound piece by piece into a fixed set of buffers and queues them on a
 * wave output. Play opens the output and fills the buffers; from then on the sound lasts only as
 * long as Pump refills what comes back. m_handle is non-null just while the output is open, and
 * m_ended stops decoding until MoveTo repositions the decoder. Stop and the end of the sound save
 * the position before CloseOutput, since it can't be read afterwards.
 */
#include "platform/MediaSound.h"

#include <algorithm>

namespace {

constexpr int BufferCount = 8;
constexpr int BuffersPerSecond = 20; // 50 ms each

} // namespace

struct MediaSoundPlayer::Buffer {
    std::vector<char> b_Data;
    WAVEHDR b_Header{};
    bool b_Queued = false;
};

// The headers point into the buffers' memory, so the output must let go of them before the members
// are freed.
MediaSoundPlayer::~MediaSoundPlayer()
{
    CloseOutput();
}

std::unique_ptr<MediaSoundPlayer> MediaSoundPlayer::Open(const std::string& path, std::string* error)
{
    std::unique_ptr<MediaDecoder> decoder = MediaDecoder::Open(path, error);
    if (!decoder)
        return nullptr;
    std::unique_ptr<MediaSoundPlayer> player(new MediaSoundPlayer());
    player->m_path = path;
    player->m_decoder = std::move(decoder);
    const MediaAudioFormat& f = player->Format();
    // At 44100 Hz with 4 bytes per frame this is 2205 frames, 8820 bytes; the minimum of one frame
    // keeps a rate below 20 Hz from giving an empty buffer.
    const size_t bytes = size_t(std::max(f.ma_SampleRate / BuffersPerSecond, 1)) * size_t(f.ma_BlockAlign);
    for (int i = 0; i < BufferCount; ++i) {
        auto buffer = std::make_unique<Buffer>();
        buffer->b_Data.resize(bytes);
        player->m_buffers.push_back(std::move(buffer));
    }
    return player;
}

// The decoder stands at `frame`; a file that cannot seek is decoded again from its start.
void MediaSoundPlayer::MoveTo(int64_t frame)
{
    m_ended = false;
    if (m_decoder->SeekToFrame(frame))
        return;
    std::unique_ptr<MediaDecoder> fresh = MediaDecoder::Open(m_path);
    if (!fresh) {
        // The old decoder stays, so Format() still works, but Fill yields nothing until a later
        // move succeeds.
        m_ended = true;
        return;
    }
    m_decoder = std::move(fresh);
    std::vector<uint8_t> skip(64 * 1024);
    int64_t left = frame * Format().ma_BlockAlign;
    while (left > 0) {
        const int32_t n = m_decoder->Read(skip.data(), int32_t(std::min<int64_t>(left, int64_t(skip.size()))));
        if (n <= 0) {
            m_ended = true;
            return;
        }
        left -= n;
    }
}

void MediaSoundPlayer::Cue(int64_t ms)
{
    CloseOutput();
    // Multiplied before dividing to keep parts of a second: 1500 ms at 44100 Hz is frame 66150.
    m_cueFrame = std::max<int64_t>(ms, 0) * Format().ma_SampleRate / 1000;
    MoveTo(m_cueFrame);
}

bool MediaSoundPlayer::Fill(Buffer& buffer)
{
    if (m_ended)
        return false;
    const int32_t n =
        m_decoder->Read(reinterpret_cast<uint8_t*>(buffer.b_Data.data()), int32_t(buffer.b_Data.size()));
    if (n <= 0) {
        // The end of the sound, or a decoding failure: what was heard so far is all.
        m_ended = true;
        return false;
    }
    buffer.b_Header.dwBufferLength = uint32_t(n);
    if (DLLwaveOutWrite(this, m_handle, &buffer.b_Header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        m_ended = true;
        return false;
    }
    buffer.b_Queued = true;
    return true;
}

MMRESULT MediaSoundPlayer::Play(uint32_t device)
{
    if (m_handle)
        return MMSYSERR_NOERROR;
    const MediaAudioFormat& f = Format();
    const WAVEFORMATEX format = MakePcmFormat(uint16_t(f.ma_Channels), uint32_t(f.ma_SampleRate), uint16_t(f.ma_Bits));
    HWAVEOUT handle = nullptr;
    if (MMRESULT r = DLLwaveOutOpen(this, &handle, device, &format, nullptr, 0, CALLBACK_NULL))
        return r;
    m_handle = handle;
    m_startFrame = m_cueFrame;
    for (auto& buffer : m_buffers) {
        buffer->b_Header = WAVEHDR{};
        buffer->b_Header.lpData = buffer->b_Data.data();
        buffer->b_Header.dwBufferLength = uint32_t(buffer->b_Data.size());
        if (MMRESULT r = DLLwaveOutPrepareHeader(this, m_handle, &buffer->b_Header, sizeof(WAVEHDR))) {
            CloseOutput();
            return r;
        }
    }
    for (auto& buffer : m_buffers)
        if (!Fill(*buffer))
            break;
    // With nothing queued, as after a cue past the end, this closes the output at once and Play
    // still reports success.
    Pump();
    return MMSYSERR_NOERROR;
}

bool MediaSoundPlayer::Pump()
{
    if (!m_handle)
        return false;
    bool queued = false;
    for (auto& buffer : m_buffers) {
        if (buffer->b_Queued && (WaveHeaderFlags(&buffer->b_Header) & WHDR_DONE)) {
            buffer->b_Queued = false;
            // Decoding and queueing are one step, so the sound stays in order whichever buffers
            // came back; once it ends, the buffer stays unqueued while the others play out.
            Fill(*buffer);
        }
        queued = queued || buffer->b_Queued;
    }
    if (!queued) {
        // Everything was heard: the next play starts after the end.
        m_cueFrame = PositionFrame();
        CloseOutput();
        m_ended = true;
    }
    return m_handle != nullptr;
}

int64_t MediaSoundPlayer::PositionFrame() const
{
    if (!m_handle)
        return m_cueFrame;
    MMTIME time;
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(m_handle, &time, sizeof time) != MMSYSERR_NOERROR)
        return m_startFrame;
    // The output counts from its opening: a start at frame 66150 with 22050 frames played gives
    // 88200.
    return m_startFrame + time.value;
}

void MediaSoundPlayer::Stop()
{
    if (!m_handle)
        return;
    // Held first, so the position read is the last frame that left for the output; the
    // decoder ran ahead by what was queued and goes back to that frame.
    DLLwaveOutPause(this, m_handle);
    m_cueFrame = PositionFrame();
    CloseOutput();
    // This also clears m_ended, so a stop after the decoder ran out but before the queue was heard
    // can resume.
    MoveTo(m_cueFrame);
}

void MediaSoundPlayer::CloseOutput()
{
    if (!m_handle)
        return;
    // Reset returns the buffers still queued; a header can't be unprepared while it is in the
    // queue.
    DLLwaveOutReset(this, m_handle);
    for (auto& buffer : m_buffers) {
        if (buffer->b_Header.dwFlags & WHDR_PREPARED)
            DLLwaveOutUnprepareHeader(this, m_handle, &buffer->b_Header, sizeof(WAVEHDR));
        buffer->b_Queued = false;
    }
    DLLwaveOutClose(this, m_handle);
    m_handle = nullptr;
}
