// The sound of a media file played on a wave output of the driver, beside the engine: the sound
// track of a linked video or a linked WAV file playing along with a project.
//
// A MediaSoundPlayer decodes the file with the media layer (platform/MediaDecoder.h) and keeps a
// few short buffers queued on an output of its own, opened without a callback (CALLBACK_NULL):
// the engine takes every MM_WOM_DONE for its own units, so this player watches its headers'
// WHDR_DONE instead. Its owner calls Pump every few tens of milliseconds while it plays; the
// queue holds enough sound (about 400 ms) that a late call is not heard.
//
// Like an MCI device it is cued to a time, plays from there at the file's own pace, stops, and
// plays on from where it stopped. The output is open only while it plays, so an idle link holds
// no device.
//
// GUI thread only, like the driver calls.
#pragma once

#include "platform/Driver.h"
#include "platform/MediaDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MediaSoundPlayer {
public:
    ~MediaSoundPlayer();
    MediaSoundPlayer(const MediaSoundPlayer&) = delete;
    MediaSoundPlayer& operator=(const MediaSoundPlayer&) = delete;

    // Null when the file has no sound that decodes (*error tells).
    static std::unique_ptr<MediaSoundPlayer> Open(const std::string& path, std::string* error = nullptr);

    const MediaAudioFormat& Format() const { return m_decoder->Format(); }

    // Where the next play starts, in ms from the file's start (a negative time is its start);
    // a running play stops.
    void Cue(int64_t ms);
    // Opens the output device and plays from the cue (or from where the last play stopped).
    // The driver's result: 0 on success; the play has nothing to do beyond the file's end.
    MMRESULT Play(uint32_t device);
    // Stops at once; the next play goes on from the frame last heard.
    void Stop();
    bool Playing() const { return m_handle != nullptr; }
    // Refills the buffers the output gave back; closes the output when the sound has ended and
    // every buffer is back. Whether it still plays.
    bool Pump();

    // The sample frame heard now (playing) or where the next play starts.
    int64_t PositionFrame() const;

private:
    MediaSoundPlayer() = default;
    struct Buffer;
    bool Fill(Buffer& buffer);
    void MoveTo(int64_t frame);
    void CloseOutput();

    std::string m_path;
    std::unique_ptr<MediaDecoder> m_decoder;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    HWAVEOUT m_handle = nullptr;
    bool m_ended = false;     // the decoder gave its last bytes for this play
    int64_t m_cueFrame = 0;   // where the next play starts
    int64_t m_startFrame = 0; // where the running play started
};
