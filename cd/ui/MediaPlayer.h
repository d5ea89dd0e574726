// The media linked to a project (or, for recording, the global link) playing along: the player
// ("device") of each link, opened on demand, cued when playback is prepared, started with it,
// stopped and closed with it; and the video frames a VIP draws along its time axis.
//
// A link's player is a video window of its own (VideoPlayerWnd: frames decoded by the platform's
// media layer, shown at the time of the play clock) with the video's sound (platform/
// MediaSound.h: on the play device, beside the engine's output, unless "Video ohne Ton" silences
// an AVI) for a video; the sound alone for a WAV file; or the MIDI file player (cd/media/MidiPlayer.h)
// on the program's MIDI output for a MIDI file. A cue or seek moves picture and sound together;
// the sound then plays at the file's own pace, as the device of a link does. The players are kept here per
// link, keyed by the project (null: the global link); the link's flag VL_OPEN says whether one
// is open. The engine reaches them through the play participant LinkedMediaPlayParticipant, the
// store through the project participant LinkedMediaProjektParticipant (a deleted project's
// player closes), the windows by calling the functions below.
//
// GUI thread only (the MIDI player sends from its own thread).
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDC;
class PlayParticipant;
class ProjektParticipant;
class QTimer;
class VideoFrameReader;
struct ProjektInfo;
struct TrackSectionView;

// A window that shows the frame of a video for the time of a clock: while it plays it asks the
// clock every 20 ms (the play position of the project it follows, or the time since the start).
class VideoPlayerWnd : public QWidget {
public:
    ~VideoPlayerWnd() override;
    // Null when the file has no video that decodes (*error tells).
    static std::unique_ptr<VideoPlayerWnd> Open(const std::string& path, std::string* error = nullptr);

    // Where the next play starts, in ms; the frame of that time shows.
    void Cue(int64_t ms);
    // Shows the frame of `ms` (not playing: the position moves there).
    void Seek(int64_t ms);
    void Play();
    void Stop();
    bool Playing() const;
    // The clock a play follows: the time in ms to show, or a negative value for "run on from
    // the cue by the elapsed time". Unset: the elapsed time.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

    int64_t PositionMs() const { return m_positionMs; }
    // The picture shown (video size, RGB32); null before the first frame.
    const QImage& Frame() const { return m_frame; }
    // Shows the frame at ms: false when there is none (the picture stays).
    bool ShowAt(int64_t ms);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VideoPlayerWnd();
    void Tick();

    std::unique_ptr<VideoFrameReader> m_reader;
    QImage m_frame;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_elapsed;
    std::function<int64_t()> m_clock;
    int64_t m_cueMs = 0;
    int64_t m_positionMs = 0;
};

// The player functions of a link (project null: the global link). Results 0 on success.
// Opens the link's file (a video or a MIDI file); a file open under another link is closed
// there first. Errors show message 61393 with the command's name.
uint32_t MCIOpenVideo(const char* file, ProjektInfo* project);
void MCICloseVideo(ProjektInfo* project);
uint32_t MCIPlayVideo(ProjektInfo* project);
void MCIStopVideo(ProjektInfo* project);
void MCISeekCueVideo(ProjektInfo* project, int32_t ms);
void MCISeekVideo(ProjektInfo* project, int32_t ms);
// Message 61393 "MCI-Fehler bei Kommando %s:\n%s!" when there is an error text.
void ShowMCIError(const char* command, const std::string& error);

void CloseProjectPlayer(ProjektInfo* project);
void CloseGlobalVideo();
// Closes the first open player of another link with the same file; true when one was closed.
bool CloseVideoByName(ProjektInfo* project, const char* file);
// Playback of a project is prepared: with "Immer mitspielen" open its player when needed and
// cue it to the range start (CueProjectVideoMs).
void CueProjectVideo(ProjektInfo* project);
// Recording starts at `position` at `rate`: the global link likewise.
void CueRecordVideo(int32_t rate, int32_t position);
// The range moved: an open player of a play-along link shows the range start.
void SeekVideoToRange(ProjektInfo* project);

// The link's video window, null when its player is none (tests, the main frame's layout).
VideoPlayerWnd* LinkedVideoWindow(ProjektInfo* project);
// The link's sound (a video's own or a WAV file's), null when it has none or it is silenced.
class MediaSoundPlayer;
MediaSoundPlayer* LinkedSoundPlayer(ProjektInfo* project);
// The output the links' sound plays on: -1 (the start value) the play device ("PlayDevice");
// a test hears it apart from the project on another virtual output.
int32_t& LinkedSoundDevice();
// The link's player is the MIDI file player (tests).
class MidiFilePlayer;
MidiFilePlayer* LinkedMidiPlayer(ProjektInfo* project);
// Whether the link dialog's preview plays.
bool& VideoPreviewPlaying();

// Frames of the project's linked video in the rectangle: frames "VideoHeight" pixels high and
// as wide as that keeps the picture's shape (VideoFrameWidth), side by side from left; each the
// frame at `position` (samples) or, with -1, at the sample of its x in `view`. Without a frame
// the place is dark grey. The number of frames drawn.
int DrawVideoFrames(CDC* dc, ProjektInfo* project, const TrackSectionView* view, int32_t position, int32_t left,
                    int32_t top, int32_t right, int32_t bottom);
// Forgets the frame readers of the project's video (the link changed, the project ends).
void CloseVideoFrames(ProjektInfo* project);

PlayParticipant& LinkedMediaPlayParticipant();
ProjektParticipant& LinkedMediaProjektParticipant();
