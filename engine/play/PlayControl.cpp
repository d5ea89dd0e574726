#include "engine/play/PlayControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/record/ArmedRecorder.h"
#include "engine/EngineWindows.h"
#include "engine/play/FillBuffers.h"
#include "engine/play/OutputUnits.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayClock.h"
#include "engine/play/ToolWindows.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "platform/UiBridge.h"
#include "store/Settings.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "engine/play/PlayParticipants.h"
#include "store/Projekt.h"

int32_t& EnginePlaying = PlayActive;
int32_t EngineRecording = 0;
ProjektInfo* CurrentProjekt = nullptr;
DriverWindow MainDriverWindow = nullptr;

namespace {

// Playback steps through the objects: the settings word asks for it and the project plays its
// range once.
bool StepsThroughObjects(const ProjektInfo* project)
{
    return (uint32_t(Settings.Flags) & FLAG_OBJECT_STEP_PLAY) && (project->pi_PlayMode & PM_ONCE);
}

constexpr uint32_t RecordModeBits = FLAG_PUNCH_IN | FLAG_LIVE_INPUT;

// The last file PlayWaveFile played.
std::string LastPlayedFile;

// The project's linked video or MIDI file stops with the play (and closes when its link asks).
void StopProjectVideo(ProjektInfo* project)
{
    NotifyPlayStopped(project);
}

} // namespace

int TogglePlay(ProjektInfo* project, int withPreload)
{
    if (PlayToggleState == 1) {
        StopPlay();
        PlayToggleState = 0;
        return 1;
    }
    if (PlayToggleState == 2) {
        // The space key already stopped this play; its own command does nothing more.
        PlayToggleState = 0;
        return 1;
    }
    if (PlayActive || !project) {
        StopPlay();
        return 1;
    }
    // One-shot modes (play once, pre- and post-listen) end with the play that used them.
    project->pi_PlayMode &= ~PM_ONE_SHOT_BITS;
    // A time-code start has just started playback: the toggle that follows it is its echo.
    const uint32_t sinceStart = timeGetTime() - static_cast<uint32_t>(SyncLastStartTime);
    if (SyncLastStartTime != 0 && sinceStart > 0 && sinceStart < 200) {
        SyncStartRequest = 0;
        return 1;
    }
    MarkPlayStartLocal();
    if (project->pi_Kind == PK_VIP && (Settings.Flags & RecordModeBits))
        return RecordArmedTracksFromPlay(project);
    if (!PreparePlay(project))
        return 0;
    if (withPreload)
        RunPreloadDialog();
    return StartPlay(project);
}

int PlayInMode(ProjektInfo* project, int32_t mode)
{
    if (PlayActive || !project) {
        StopPlay();
        return 1;
    }
    project->pi_PlayMode = mode;
    PlaySpeed = 1.0;
    MarkPlayStartLocal();
    if (project->pi_Kind == PK_VIP && (Settings.Flags & RecordModeBits))
        return RecordArmedTracksFromPlay(project);
    if (!PreparePlay(project))
        return 0;
    return StartPlay(project);
}

int PreparePlay(ProjektInfo* project)
{
    if (!project)
        return 0;
    CloseAllAOU();
    // Stepping through the objects, a play from a cursor plays the next object: one starting at
    // the cursor itself counts, hence the position before it.
    if (StepsThroughObjects(project) && project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right)
        NotifySelectNextObject(project, project->pi_RangeInfo.ri_Left - 1);
    NotifyPartnersPlayFrom(SamplesToMs(project, std::max(project->pi_RangeInfo.ri_Left, 0)));
    ClearPlayEvents();
    ForgetDrawnPlayCursor(project);
    if (!ReopenChannelFiles())
        return 0;
    SelectPlayMode(project);
    CurrentProjekt = project;
    // The linked media is cued before the units preload, so its own loading time is not heard.
    NotifyPlayPrepared(project);
    switch (PlayLayout) {
    case LAYOUT_PER_TRACK:
        return OpenUnitsPerTrack(project);
    case LAYOUT_AUX:
        return PrepareAuxPlay(project);
    default: {
        for (PU& u : AOUTable)
            u.pu_Master = 0;
        PU* unit = &AOUTable[0];
        unit->pu_Master = 1;
        unit->pu_Cursor = -1;
        unit->pu_CursorDrawn = -1;
        if (!OpenAOUForProject(unit, project, Settings.PlayDevice, MainDriverWindow))
            return 0;
        return PreLoadAOU(unit);
    }
    }
}

void RunPreloadDialog()
{
    EngineWindows().RunPreloadDialog();
}

int StartPlay(ProjektInfo* project)
{
    if (!project)
        return 0;
    NotifyPlayStarted(project);
    UpdateTransportButtonsNow();
    NotifyPartnersStarted();
    if (PlayLayout == LAYOUT_SINGLE)
        return StartAOU(&AOUTable[0]);
    StartUnitsPerTrack(project);
    return 1;
}

void StopPlay()
{
    if (!PlayActive)
        return;
    ProjektInfo* project = CurrentProjekt;
    // A stop while stepping through the objects leaves the next object as the range, where the
    // next play starts.
    if (project && StepsThroughObjects(project))
        if (PU* unit = GetActiveAOU(project))
            NotifySelectNextObject(project, unit->pu_Cursor);
    PlayStopRequest = 1;
    if (ChaseHalt) {
        ChaseHalt = 0;
        PlaySpeed = 1.0;
    }
    if (PlayLayout == LAYOUT_SINGLE) {
        AOUTable[0].pu_Cursor = -1;
        UpdatePlayCursor(&AOUTable[0]);
    } else {
        StopAllAOU(project);
    }
    StopPlayback(project);
    // Every stop ends the toggle's play: the next toggle starts again.
    PlayToggleState = 0;
    StopProjectVideo(project);
}

void RestartPlay(ProjektInfo* project)
{
    if (!project || project != CurrentProjekt || !PlayActive)
        return;
    ResetAllAOU(project);
    StopPlay();
    MarkPlayStartLocal();
    if (PreparePlay(project))
        StartPlay(project);
}

int PlayBufferNow(ProjektInfo* project, DriverWindow window, int32_t mode, int32_t channels)
{
    SelectPlayMode(project);
    CloseAllAOU();
    PU* unit = &AOUTable[0];
    for (PU& u : AOUTable)
        u.pu_Master = 0;
    unit->pu_Master = 1;
    const int32_t rate = project ? GetProjectRate(project) : 44100;
    if (!OpenAOUForData(unit, Settings.PlayDevice, window, channels, Settings.BufferNumber,
                        Settings.RealTimeBufferSize, rate, mode, project))
        return 0;
    if (!PreLoadAOU(unit))
        return 0;
    return StartAOU(unit);
}

void StopPreviewPlay()
{
    if (!PlayActive)
        return;
    AOUTable[0].pu_Cursor = -1;
    StopAOU(&AOUTable[0]);
    SetPlayActive(0);
    CloseAllAOU();
}

bool EffectTestToggledOff()
{
    if (PlayToggleState == 1) {
        StopPreviewPlay();
        PlayToggleState = 0;
        return true;
    }
    if (PlayToggleState == 2) {
        PlayToggleState = 0;
        return true;
    }
    if (PlayActive) {
        StopPreviewPlay();
        return true;
    }
    return false;
}

int StartEffectTest(ProjektInfo* project, DriverWindow window, int32_t mode, int32_t channels)
{
    if (!PlayBufferNow(project, window, mode, channels))
        return 0;
    PlayToggleState = 1;
    return 1;
}

int32_t SnapFileRate(int32_t rate)
{
    if (rate >= 44090 && rate <= 44110)
        return 44100;
    if (rate >= 47990 && rate <= 48010)
        return 48000;
    if (rate > 22039 && rate <= 22060)
        return 22050;
    if (rate > 23989 && rate <= 24010)
        return 24000;
    return rate;
}

int PlayWaveFile(const char* path)
{
    if (PlayActive && AOUTable[0].pu_Mode == UNIT_PROJECT)
        return 0;
    const bool wasPlaying = PlayActive != 0;
    if (PlayToggleState == 1) {
        StopPreviewPlay();
        PlayToggleState = 0;
    } else if (PlayToggleState == 2) {
        PlayToggleState = 0;
    }
    if (PlayActive)
        StopPreviewPlay();
    if (!path || !*path)
        return 0;
    if (wasPlaying && LastPlayedFile == path)
        return 1; // the call only stopped it
    LastPlayedFile = path;

    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", path);
    MMFile* file = OpenMMFile(name, MM_READ, 1);
    if (!file)
        return 0;
    // The file stays positioned at its first sample byte after a WAV detection.
    const FileTypeInfo info = DetectFileType(file, name);
    ReportFileType(info);
    const AudioDataFacts& facts = info.ft_Data;
    const bool wav = info.ft_Type == FT_WAV;
    const bool playable = wav && facts.ad_Channels >= 1 && facts.ad_Channels <= 2 && facts.ad_SampleRate > 0 &&
                          (facts.ad_Bits == 8 || facts.ad_Bits == 16 || facts.ad_Bits == 24 ||
                           (facts.ad_Bits == 32 && facts.ad_FormatTag == 3));
    if (!playable) {
        Close(file);
        return 0;
    }
    const int32_t rate = SnapFileRate(facts.ad_SampleRate);
    if (!PlayFileData(nullptr, MainDriverWindow, UNIT_FILEDATA, facts.ad_Channels, facts.ad_Bits, file, rate,
                      facts.ad_Bytes))
        return 0;
    char text[kMaxPathChars + 32];
    std::snprintf(text, sizeof text, "Playing file: %s", path);
    ShowPlayStatus(0, text);
    return 1;
}

int PlayFileData(ProjektInfo*, DriverWindow window, int32_t mode, int32_t channels, int32_t bits, MMFile* file,
                 int32_t rate, int64_t bytes)
{
    CloseAllAOU();
    PlayLayout = LAYOUT_SINGLE;
    PU* unit = &AOUTable[0];
    for (PU& u : AOUTable)
        u.pu_Master = 0;
    unit->pu_Master = 1;
    if (!OpenAOUForFileData(unit, Settings.PlayDevice, window, channels, Settings.BufferNumber,
                            Settings.RealTimeBufferSize, rate, mode, bits, file, bytes))
        return 0;
    if (!PreLoadAOU(unit))
        return 0;
    return StartAOU(unit);
}
