// The project document's display, mouse-mode, playback, routing and window commands: thin
// handlers over shell/PlaybackModes.h for the document's command table (DocCommandMap.cpp),
// and the frame-wide commands of the play-parameter window, the System dialog, the about box and
// the window arrangement.
//
// GUI thread only.
#pragma once

#include <QMargins>
#include <QRect>

#include <cstdint>

class CCmdTarget;
class CCmdUI;
class CZub4Doc;

// Display and mouse modes.
void VerticalLockCommand(CZub4Doc& doc, unsigned id);
void UpdateVerticalLock(CZub4Doc& doc, CCmdUI* ui);
void TimeUnitCommand(CZub4Doc& doc, unsigned id);
void UpdateTimeUnit(CZub4Doc& doc, CCmdUI* ui);
void GridStyleCommand(CZub4Doc& doc, unsigned id);
void UpdateGridStyle(CZub4Doc& doc, CCmdUI* ui);
void GridSnapCommand(CZub4Doc& doc, unsigned id);
void UpdateGridSnap(CZub4Doc& doc, CCmdUI* ui);
void ColorCommand(CZub4Doc& doc, unsigned id);
void VipMouseModeCommand(CZub4Doc& doc, unsigned id);
void UpdateVipMouseMode(CZub4Doc& doc, CCmdUI* ui);
void WaveMouseModeCommand(CZub4Doc& doc, unsigned id);
void UpdateWaveMouseMode(CZub4Doc& doc, CCmdUI* ui);
void ScrubbingModeCommand(CZub4Doc& doc, unsigned id);
void UpdateScrubbingMode(CZub4Doc& doc, CCmdUI* ui);
void VideoHeightCommand(CZub4Doc& doc, unsigned id);
void UpdateVideoHeight(CZub4Doc& doc, CCmdUI* ui);
void PrecisionCommand(CZub4Doc& doc, unsigned id);
void UpdatePrecision(CZub4Doc& doc, CCmdUI* ui);
void FlagToggleCommand(CZub4Doc& doc, unsigned id);
void UpdateFlagToggle(CZub4Doc& doc, CCmdUI* ui);
void FollowModeCommand(CZub4Doc& doc, unsigned id);
void UpdateFollowMode(CZub4Doc& doc, CCmdUI* ui);
void GridSettingsDocCommand(CZub4Doc& doc, unsigned id);
void BarSettingsDocCommand(CZub4Doc& doc, unsigned id);

// Playback and routing.
void CutPlayCommand(CZub4Doc& doc, unsigned id);
void PreRollCommand(CZub4Doc& doc, unsigned id);
void MixerBankCommand(CZub4Doc& doc, unsigned id);
void PunchInModeCommand(CZub4Doc& doc, unsigned id);
void UpdatePunchInMode(CZub4Doc& doc, CCmdUI* ui);
void LiveInputModeCommand(CZub4Doc& doc, unsigned id);
void UpdateLiveInputMode(CZub4Doc& doc, CCmdUI* ui);
void InputChannelsCommand(CZub4Doc& doc, unsigned id);
void UpdateInputChannels(CZub4Doc& doc, CCmdUI* ui);
void OutputDeviceCommand(CZub4Doc& doc, unsigned id);
void UpdateOutputDevice(CZub4Doc& doc, CCmdUI* ui);
void InputDeviceCommand(CZub4Doc& doc, unsigned id);
void UpdateInputDevice(CZub4Doc& doc, CCmdUI* ui);

// Windows.
void WaveProjekteToIconsCommand(CZub4Doc& doc, unsigned id);
void HideWaveProjekteCommand(CZub4Doc& doc, unsigned id);
void HalfScreenCommand(CZub4Doc& doc, unsigned id);
// 33375/33376: the project folder in the desktop's file manager (xdg-open), the main frame beside
// it; a folder no file manager could show is told in a box.
void OpenFolderCommand(CZub4Doc& doc, unsigned id);
// The main frame's client geometry beside the file manager: its frame (the window manager's
// margins around the client) over the left 4/5 of the available area, its whole height.
QRect MainFrameBesideFileManager(const QRect& available, const QMargins& frame);
// 33195 and 33204: the WAV file to the first or second external program.
void ExternalProgramCommand(CZub4Doc& doc, unsigned id);
void ThreadLocaleCommand(CZub4Doc& doc, unsigned id);

// The frame-wide commands: the play-parameter window (32954) with its check, the capabilities
// button (290) and the tip of the day (33232). The main frame adds them at its creation.
void AddPlaybackFrameCommands(CCmdTarget& frame);
