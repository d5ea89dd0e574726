#pragma once
// The engine's part in a project's life (store/ProjektParticipants.h): the mix records of a new
// VIP and of each track added to one are made with their defaults, and freed with their buffers
// when the track or the VIP goes; an undo step that changed a VIP's track count reloads the
// mixer strips; a wave undo step's exchanged rate reaches playback; a project opened from its
// file becomes the current project unless something plays. app/ registers it.
//
// GUI thread only.

class ProjektParticipant;

ProjektParticipant& EngineProjektParticipant();
