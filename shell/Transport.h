// The transport: seven latching buttons that start, stop and wind playback of the current
// project (the transport window draws them) and the MIDI remote, whose keys act like those
// buttons and whose wheel shuttles the play speed.
//
// This is the window's model: which buttons are down, the wind step and the actions, without Qt,
// so a press, the 10 ms wind ticks and the release run (and are tested) without a window. The
// transport window and the remote's 10 ms timer call the tick; every change of the buttons bumps
// TransportGeneration, which the window compares to know when to repaint.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

enum TransportButton : int32_t {
    TB_TO_START = 0,
    TB_REWIND = 1,
    TB_BACKWARD = 2,
    TB_STOP = 3,
    TB_PLAY = 4,
    TB_FORWARD = 5,
    TB_RECORD = 6,
    TransportButtonCount = 7,
};

struct TransportModel {
    int32_t Down[TransportButtonCount]; // bit 0: drawn pressed
    int32_t Pressed;                    // the button last pressed, -1 none
    double WindStep;                    // samples
    int32_t WasPlaying;                 // playback ran at the last wind press (also the remote's)
    uint32_t Generation;                // bumped by every change of Down
    // The remote.
    int32_t RemoteKey;                  // the last key pressed, -1 none pending
    int32_t RemoteWind;                 // 0 none, -1 rewinding, 1 fast forwarding
    double RemoteStep;
};
extern TransportModel Transport;

// The wind step of the project's active display: twice the samples of one pixel, at least 1.
double TransportStepOf(ProjektInfo* project);

// A button pressed with the mouse (actions on CurrentProjekt). Afterwards the window runs its
// 10 ms wind timer while TransportWinding() says so.
void TransportPress(int button);
// The mouse let go: the wind ends, a wound play restarts, the momentary buttons pop up and, when
// nothing plays, stop is latched.
void TransportRelease();
bool TransportWinding();
// The record button or the remote's record key asked for the record dialog on the current
// project (the window that took the press opens it); reading clears the request.
bool TakeRecordDialogRequest();
// One tick of the wind: the step grows by 1.1, the cursor moves by it (direction -1 back, 1
// forward) and the active display follows the cursor.
void TransportWindTick(int direction, double& step);
// The window's timer tick for the pressed button.
void TransportTimerTick();
// Latches one button: it becomes the only one down (nothing when it is down already).
void LatchTransportButton(int button);
// Playback started: the play button latches (the backward button in reverse).
void UpdateTransportButtons();
// Playback stopped: the stop button latches.
void LatchTransportStop();

// The remote's keys (message types 16..29 of the driver: even pressed, odd released) and wheel
// (30 forward, 31 backward, 32 halt). Return 1.
int OnRemoteKeyDown(int type);
int OnRemoteKeyUp(int type);
int OnRemoteShuttle(int type, int32_t value);
// The remote's 10 ms auto-repeat while a wind key is held.
bool RemoteWinding();
void RemoteTimerTick();

// Status texts (string table).
inline constexpr int IdsRemoteSpeed = 65194;
