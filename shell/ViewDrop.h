// Files dropped on a project view.
//
// The point of the drop decides the target: a track of a VIP (the track under the point and
// the sample under it), or the project as a whole. Each file is sniffed by its content: wave
// projects and WAV files open (dropped on a VIP track, they are to become objects there, one
// after another), VIP files of every version open as projects, an object file pastes its
// objects into the VIP at the drop point. A stereo file on a VIP whose first track is mono is
// refused with a message that says why. Anything else is not a project and is handed back.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjektInfo;

// Drops the files (in order) on the project's view at (x, y), logical view coordinates.
// Returns how many of them were opened or placed. The files that are no projects go into
// `others` (in order) for the window to offer to the plug-in registration.
int DropFilesOnView(ProjektInfo* project, const std::vector<std::string>& paths, int32_t x, int32_t y,
                    std::vector<std::string>* others = nullptr);

// The undo name of a drop onto a VIP track, and the refusal of a stereo file on a mono track.
inline constexpr int kIdExternalDropUndo = 576;
inline constexpr int kIdStereoOnMonoTrack = 61400;
