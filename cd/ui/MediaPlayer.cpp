#include "cd/ui/MediaPlayer.h"

#include "cd/media/MidiPlayer.h"
#include "cd/media/VideoLink.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayParticipants.h"
#include "platform/Driver.h"
#include "platform/MediaSound.h"
#include "platform/MidiFile.h"
#include "platform/StringTable.h"
#include "platform/VideoFrames.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ToolPlacement.h"
#include "platform/ui/Wnd.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/TrackView.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>

namespace {

constexpr int IdsMciError = 61393; // "MCI-Fehler bei Kommando %s:\n%s!"
constexpr int TickMs = 20;

// ---- The players of the links -----------------------------------------------------------------

// A video has its window and, unless the link plays it without sound, its sound; a WAV file (or
// any other file of sound only) has only the sound; a MIDI file the MIDI player.
struct LinkPlayer {
    std::string lp_File;
    std::unique_ptr<VideoPlayerWnd> lp_Video;
    std::unique_ptr<MediaSoundPlayer> lp_Sound;
    std::unique_ptr<MidiFilePlayer> lp_Midi;
};

uint32_t& LinkFlags(ProjektInfo* project)
{
    return project ? project->pi_VideoFlags : GlobalVideoLink().vl_Flags;
}

// Keyed by the project; null is the global link. The table outlives the application object:
// its windows are closed when the application quits, never by the static destructors after it.
std::map<ProjektInfo*, LinkPlayer>& Players()
{
    static std::map<ProjektInfo*, LinkPlayer>* players = [] {
        auto* table = new std::map<ProjektInfo*, LinkPlayer>;
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
                for (auto& entry : *players)
                    LinkFlags(entry.first) &= ~uint32_t(VL_OPEN);
                players->clear();
            });
        return table;
    }();
    return *players;
}

LinkPlayer* PlayerOf(ProjektInfo* project)
{
    auto it = Players().find(project);
    return it == Players().end() ? nullptr : &it->second;
}

// Keeps the queues of the playing sounds filled; runs only while one plays.
QTimer* SoundPump()
{
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(TickMs);
        QTimer* t = timer;
        QObject::connect(t, &QTimer::timeout, [t] {
            bool any = false;
            for (auto& entry : Players())
                if (entry.second.lp_Sound && entry.second.lp_Sound->Playing())
                    any = entry.second.lp_Sound->Pump() || any;
            if (!any)
                t->stop();
        });
    }
    return timer;
}

uint32_t SoundOutputDevice()
{
    const int32_t chosen = LinkedSoundDevice();
    return uint32_t(chosen >= 0 ? chosen : std::max<int32_t>(Settings.PlayDevice, 0));
}



// The output a MIDI file plays through: the setting "MidiOutDevice", the last device (the
// loop-back) when the setting names none of the list.
uint32_t MidiOutputDevice()
{
    const uint32_t count = midiOutGetNumDevs();
    const int32_t chosen = Settings.MidiOutDevice;
    if (chosen >= 0 && uint32_t(chosen) < count)
        return uint32_t(chosen);
    return count > 0 ? count - 1 : 0;
}

// The play clock of a project's link: while the engine plays that project, its play position
// through the link's factor and offset; otherwise none (the player runs on by itself).
std::function<int64_t()> ProjectClock(ProjektInfo* project)
{
    return [project]() -> int64_t {
        if (!project || !PlayActive || CurrentProjekt != project || project->pi_SampleRate <= 0)
            return -1;
        const int32_t position = GetPlayPosition(project);
        if (position < 0)
            return -1;
        const double samples = project->pi_VideoFactor * position + project->pi_VideoOffset;
        return int64_t(std::floor(samples * 1000.0 / project->pi_SampleRate)) + 1;
    };
}

// ---- The frames a VIP draws -----------------------------------------------------------------

struct FrameStrip {
    std::string fs_File;
    std::unique_ptr<VideoFrameReader> fs_Reader;
    bool fs_Failed = false;
    // Recently drawn pictures by (frame index, width, height); the strip is redrawn often.
    std::map<std::tuple<int64_t, int32_t, int32_t>, QImage> fs_Cache;
    std::list<std::tuple<int64_t, int32_t, int32_t>> fs_Order;
};

constexpr size_t FrameCacheSize = 256;

std::map<ProjektInfo*, FrameStrip>& Strips()
{
    static std::map<ProjektInfo*, FrameStrip> strips;
    return strips;
}

QImage PictureImage(const VideoPicture& p)
{
    QImage image(p.vp_Width, p.vp_Height, QImage::Format_RGB32);
    for (int32_t y = 0; y < p.vp_Height; ++y)
        std::copy_n(p.vp_Pixels.data() + size_t(y) * size_t(p.vp_Width), p.vp_Width,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

// ---- Participants ---------------------------------------------------------------------------

class MediaPlay final : public PlayParticipant {
public:
    const char* ParticipantName() const override { return "linked media"; }
    void PlayPrepared(ProjektInfo* project) override { CueProjectVideo(project); }
    void PlayStarted(ProjektInfo* project) override
    {
        if (project && (project->pi_VideoFlags & VL_PLAYALONG) && PlayerOf(project))
            MCIPlayVideo(project);
    }
    void PlayStopped(ProjektInfo* project) override
    {
        if (!PlayerOf(project))
            return;
        MCIStopVideo(project);
        if (LinkFlags(project) & VL_RELOAD)
            MCICloseVideo(project);
    }
    void RecordStarted(int32_t rate, int32_t position) override
    {
        CueRecordVideo(rate, position);
        if ((GlobalVideoLink().vl_Flags & VL_PLAYALONG) && PlayerOf(nullptr))
            MCIPlayVideo(nullptr);
    }
    void RecordCued(int32_t rate, int32_t position) override { CueRecordVideo(rate, position); }
    void ChaseStarted(ProjektInfo* project) override
    {
        if ((LinkFlags(project) & VL_PLAYALONG) && PlayerOf(project))
            MCIPlayVideo(project);
    }
};

class MediaProjekt final : public ProjektParticipant {
public:
    const char* ParticipantName() const override { return "linked media"; }
    void ProjektDeleting(ProjektInfo* project) override
    {
        CloseProjectPlayer(project);
        CloseVideoFrames(project);
    }
    // The video a project file links to is there again as the project opens, as long as the VIP.
    void ProjektFileRead(ProjektInfo* project) override
    {
        CloseVideoFrames(project);
        if (OpenLinkedVideoOfReadProject(project) > 0)
            ProjektViews().ProjektChanged(project);
    }
};

// A video window no larger than the room a tool window has beside the client area, its frame
// included (before the window is framed a margin stands for its title bar); a shown window that
// reaches beyond that room moves into it.
void FitIntoToolArea(QWidget* window)
{
    const QRect room = ToolWindowArea();
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize extra(std::max(frame.width(), 0), std::max(frame.height(), window->isVisible() ? 0 : 32));
    const QSize fits(std::min(window->width(), room.width() - extra.width()),
                     std::min(window->height(), room.height() - extra.height()));
    if (fits != window->size())
        window->resize(fits.expandedTo(QSize(16, 16)));
    if (!window->isVisible())
        return;
    const QRect placed(window->frameGeometry().topLeft(), window->size() + extra);
    const QRect inside = KeepInside(placed, room);
    if (inside.topLeft() != placed.topLeft())
        window->move(inside.topLeft());
}

} // namespace

// ---- VideoPlayerWnd ---------------------------------------------------------------------------

VideoPlayerWnd::VideoPlayerWnd() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    m_timer->setInterval(TickMs);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

VideoPlayerWnd::~VideoPlayerWnd() = default;

std::unique_ptr<VideoPlayerWnd> VideoPlayerWnd::Open(const std::string& path, std::string* error)
{
    std::unique_ptr<VideoFrameReader> reader = VideoFrameReader::Open(path, error);
    if (!reader)
        return nullptr;
    std::unique_ptr<VideoPlayerWnd> w(new VideoPlayerWnd());
    w->resize(reader->Width(), reader->Height());
    w->m_reader = std::move(reader);
    const size_t slash = path.find_last_of('/');
    w->setWindowTitle(QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
    w->ShowAt(0);
    return w;
}

bool VideoPlayerWnd::ShowAt(int64_t ms)
{
    m_positionMs = ms;
    VideoPicture picture;
    if (!m_reader->FrameAt(ms, 0, 0, picture))
        return false;
    m_frame = PictureImage(picture);
    update();
    return true;
}

void VideoPlayerWnd::Cue(int64_t ms)
{
    m_cueMs = std::max<int64_t>(ms, 0);
    ShowAt(m_cueMs);
}

void VideoPlayerWnd::Seek(int64_t ms)
{
    if (Playing())
        Stop();
    Cue(ms);
}

void VideoPlayerWnd::Play()
{
    m_elapsed.start();
    m_timer->start();
}

void VideoPlayerWnd::Stop()
{
    if (m_timer->isActive()) {
        m_timer->stop();
        // A later play without a cue goes on from here.
        m_cueMs = m_positionMs;
    }
}

bool VideoPlayerWnd::Playing() const
{
    return m_timer->isActive();
}

void VideoPlayerWnd::Tick()
{
    int64_t ms = m_clock ? m_clock() : -1;
    if (ms < 0)
        ms = m_cueMs + m_elapsed.elapsed();
    if (ms != m_positionMs)
        ShowAt(ms);
}

void VideoPlayerWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The picture keeps its shape; the rest of the window is black.
    QSize size = m_frame.size().scaled(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(target, m_frame);
}

// ---- Player functions -------------------------------------------------------------------------

void ShowMCIError(const char* command, const std::string& error)
{
    if (error.empty())
        return;
    char text[1024];
    std::snprintf(text, sizeof text, GetResString(IdsMciError), command, error.c_str());
    MsgBoxText(text);
}

bool CloseVideoByName(ProjektInfo* project, const char* file)
{
    if (!file || !*file)
        return false;
    // The global link first when a project asks, then every other project's.
    std::vector<ProjektInfo*> order;
    if (project && PlayerOf(nullptr))
        order.push_back(nullptr);
    for (auto& [key, player] : Players())
        if (key && key != project)
            order.push_back(key);
    for (ProjektInfo* other : order) {
        LinkPlayer* player = PlayerOf(other);
        if (player && player->lp_File == file) {
            MCICloseVideo(other);
            return true;
        }
    }
    return false;
}

uint32_t MCIOpenVideo(const char* file, ProjektInfo* project)
{
    MCICloseVideo(project);
    const std::string path = file ? file : "";
    // One file plays under one link at a time: the link that had it gives it up.
    CloseVideoByName(project, path.c_str());
    LinkPlayer player;
    player.lp_File = path;
    std::string error;
    if (IsMidiFileName(path)) {
        player.lp_Midi = std::make_unique<MidiFilePlayer>();
        if (!player.lp_Midi->Open(path, &error)) {
            ShowMCIError("MCI_OPEN", error);
            return 1;
        }
    } else {
        player.lp_Video = VideoPlayerWnd::Open(path, &error);
        // "Video ohne Ton" switches an AVI's sound off; any other file keeps its sound.
        const bool silent = IsAviFile(path.c_str()) && (LinkFlags(project) & VL_NOSOUND);
        std::string soundError;
        if (!silent)
            player.lp_Sound = MediaSoundPlayer::Open(path, &soundError);
        if (!player.lp_Video && !player.lp_Sound) {
            if (error.empty())
                error = soundError.empty() ? std::string("no video") : soundError;
            ShowMCIError("MCI_OPEN", error);
            return 1;
        }
    }
    if (player.lp_Video) {
        if (project)
            player.lp_Video->SetClock(ProjectClock(project));
        // "Video im Programmfenster": a tool window over the main frame; else a window of its own.
        if (LinkFlags(project) & VL_WINDOW) {
            if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
                player.lp_Video->setParent(main->GetSafeHwnd(), Qt::Tool);
        }
        // As the other tool windows: beside the client area, never over the main frame's menus
        // and tool bars; a picture taller or wider than the room there is shown smaller.
        VideoPlayerWnd* window = player.lp_Video.get();
        FitIntoToolArea(window);
        ShowToolWindow(window, nullptr);
        // Framed now: the frame's real borders count.
        FitIntoToolArea(window);
    }
    Players()[project] = std::move(player);
    LinkFlags(project) |= VL_OPEN;
    return 0;
}

void MCICloseVideo(ProjektInfo* project)
{
    auto it = Players().find(project);
    if (it != Players().end()) {
        // Taken out of the table first: closing a window may come back here.
        LinkPlayer player = std::move(it->second);
        Players().erase(it);
    }
    LinkFlags(project) &= ~uint32_t(VL_OPEN);
}

uint32_t MCIPlayVideo(ProjektInfo* project)
{
    LinkPlayer* player = PlayerOf(project);
    if (!player)
        return 1;
    if (!player->lp_Midi) {
        if (player->lp_Video)
            player->lp_Video->Play();
        if (player->lp_Sound) {
            const MMRESULT rc = player->lp_Sound->Play(SoundOutputDevice());
            if (rc != MMSYSERR_NOERROR) {
                // The picture plays on without its sound.
                ShowMCIError("MCI_PLAY", DriverErrorText(rc));
                return rc;
            }
            if (QTimer* pump = SoundPump())
                pump->start();
        }
        return 0;
    }
    const uint32_t rc = player->lp_Midi->Play(MidiOutputDevice());
    if (rc != MMSYSERR_NOERROR)
        ShowMCIError("MCI_PLAY", DriverErrorText(rc));
    return rc;
}

void MCIStopVideo(ProjektInfo* project)
{
    if (LinkPlayer* player = PlayerOf(project)) {
        if (player->lp_Video)
            player->lp_Video->Stop();
        if (player->lp_Sound)
            player->lp_Sound->Stop();
        if (player->lp_Midi)
            player->lp_Midi->Stop();
    }
}

void MCISeekCueVideo(ProjektInfo* project, int32_t ms)
{
    if (LinkPlayer* player = PlayerOf(project)) {
        if (player->lp_Video) {
            player->lp_Video->Stop();
            player->lp_Video->Cue(ms);
        }
        if (player->lp_Sound)
            player->lp_Sound->Cue(ms);
        if (player->lp_Midi) {
            player->lp_Midi->Stop();
            player->lp_Midi->Cue(ms);
        }
    }
}

void MCISeekVideo(ProjektInfo* project, int32_t ms)
{
    if (LinkPlayer* player = PlayerOf(project)) {
        if (player->lp_Video)
            player->lp_Video->Seek(ms);
        if (player->lp_Sound)
            player->lp_Sound->Cue(ms);
        if (player->lp_Midi) {
            player->lp_Midi->Stop();
            player->lp_Midi->Cue(ms);
        }
    }
}

void CloseProjectPlayer(ProjektInfo* project)
{
    if (project && (project->pi_VideoFlags & VL_OPEN))
        MCICloseVideo(project);
    else if (project)
        Players().erase(project);
}

void CloseGlobalVideo()
{
    if (GlobalVideoLink().vl_Flags & VL_OPEN)
        MCICloseVideo(nullptr);
}

void CueProjectVideo(ProjektInfo* project)
{
    if (!project || !(project->pi_VideoFlags & VL_PLAYALONG) || !project->pi_VideoFile[0])
        return;
    if (!(project->pi_VideoFlags & VL_OPEN) || !PlayerOf(project))
        if (MCIOpenVideo(project->pi_VideoFile, project) != 0)
            return;
    MCISeekCueVideo(project, CueProjectVideoMs(project));
}

void CueRecordVideo(int32_t rate, int32_t position)
{
    VideoLink& link = GlobalVideoLink();
    if (!(link.vl_Flags & VL_PLAYALONG) || link.vl_File.empty())
        return;
    if (!(link.vl_Flags & VL_OPEN) || !PlayerOf(nullptr))
        if (MCIOpenVideo(link.vl_File.c_str(), nullptr) != 0)
            return;
    MCISeekCueVideo(nullptr, CueRecordVideoMs(rate, position));
}

void SeekVideoToRange(ProjektInfo* project)
{
    if (!project || !(project->pi_VideoFlags & VL_PLAYALONG) || !(project->pi_VideoFlags & VL_OPEN))
        return;
    if (PlayActive && CurrentProjekt == project)
        return; // the play clock leads while it plays
    MCISeekVideo(project, SeekVideoToRangeMs(project));
}

VideoPlayerWnd* LinkedVideoWindow(ProjektInfo* project)
{
    LinkPlayer* player = PlayerOf(project);
    return player ? player->lp_Video.get() : nullptr;
}

MediaSoundPlayer* LinkedSoundPlayer(ProjektInfo* project)
{
    LinkPlayer* player = PlayerOf(project);
    return player ? player->lp_Sound.get() : nullptr;
}

int32_t& LinkedSoundDevice()
{
    static int32_t device = -1;
    return device;
}

MidiFilePlayer* LinkedMidiPlayer(ProjektInfo* project)
{
    LinkPlayer* player = PlayerOf(project);
    return player ? player->lp_Midi.get() : nullptr;
}

bool& VideoPreviewPlaying()
{
    static bool playing = false;
    return playing;
}

// ---- Frames in a VIP --------------------------------------------------------------------------

void CloseVideoFrames(ProjektInfo* project)
{
    Strips().erase(project);
}

int DrawVideoFrames(CDC* dc, ProjektInfo* project, const TrackSectionView* view, int32_t position, int32_t left,
                    int32_t top, int32_t right, int32_t bottom)
{
    if (!dc || !dc->GetPainter() || !project || !project->pi_VideoFile[0] || project->pi_SampleRate <= 0)
        return 0;
    FrameStrip& strip = Strips()[project];
    if (strip.fs_File != project->pi_VideoFile) {
        strip = FrameStrip{};
        strip.fs_File = project->pi_VideoFile;
        strip.fs_Reader = VideoFrameReader::Open(strip.fs_File);
        strip.fs_Failed = !strip.fs_Reader;
    }
    if (strip.fs_Failed)
        return 0;
    VideoFrameReader& reader = *strip.fs_Reader;
    const int32_t width = VideoFrameWidth(reader.Width(), reader.Height(), Settings.VideoHeight);
    const int32_t height = bottom - top;
    if (width <= 0 || height <= 0)
        return 0;
    const int32_t count = (right - left) / width;
    QPainter* painter = dc->GetPainter();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t x = left + k * width;
        int32_t sample = position;
        if (position == -1)
            sample = view ? PixelToSample(view, x) : 0;
        const int64_t ms = int64_t(std::floor(double(sample) * 1000.0 / project->pi_SampleRate));
        const QRect place(x, top, width, height);
        const int64_t index = reader.FrameRate() > 0 ? int64_t(std::floor(ms * reader.FrameRate() / 1000.0)) : ms;
        const auto key = std::make_tuple(index, width, height);
        auto cached = strip.fs_Cache.find(key);
        if (cached == strip.fs_Cache.end()) {
            VideoPicture picture;
            QImage image;
            if (sample >= 0 && reader.FrameAt(ms, width, height, picture))
                image = PictureImage(picture);
            if (strip.fs_Order.size() >= FrameCacheSize) {
                strip.fs_Cache.erase(strip.fs_Order.front());
                strip.fs_Order.pop_front();
            }
            cached = strip.fs_Cache.emplace(key, image).first;
            strip.fs_Order.push_back(key);
        }
        if (cached->second.isNull())
            painter->fillRect(place, QColor(64, 64, 64));
        else
            painter->drawImage(place, cached->second);
    }
    return count;
}

PlayParticipant& LinkedMediaPlayParticipant()
{
    static MediaPlay participant;
    return participant;
}

ProjektParticipant& LinkedMediaProjektParticipant()
{
    static MediaProjekt participant;
    return participant;
}
