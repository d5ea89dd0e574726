// The project-window set-up that every creator of a window runs once, the title of a project
// window, and the whole-window redraw request.
//
// These are the plain-record halves of the view's functions: they change the project and its
// track records and then tell the windows through the project views (store/ProjektViews.h), so
// they run without a window too.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "store/TrackView.h" // MarkActiveDisplaySection, ResetViewRanges

struct ProjektInfo;

// Builds pi_Title ("%s  %s %ld Bit %ld Hz L: %s M: %s%s %s" for a wave project, "%s  %s %ld Hz
// L: %s%s" for a VIP, " %s " otherwise).
void BuildProjektTitle(ProjektInfo* project);
// How many titles BuildProjektTitle built since the program started (tests count them).
int64_t ProjektTitleBuilds();
// What a title shows beside the project's own records: the time code rate its length is
// written in, and whether another open project has its name (the folder is then shown). Both
// change without the project being told (a time unit chosen in another window, a namesake
// opened or closed elsewhere), so a window keeps what its title was built under and builds it
// again only when these differ as it comes to the front.
struct TitleSurroundings {
    int32_t ts_Fps = 0;
    bool ts_NameShared = false;
    bool operator==(const TitleSurroundings&) const = default;
};
TitleSurroundings CurrentTitleSurroundings(const ProjektInfo* project);
// Tells the windows that the title changed (TitleChanged): a window builds pi_Title and shows
// it on its document and frame; a project without a window has it built here.
void UpdateProjektTitle(ProjektInfo* project);

// The complete redraw of the project's window, in its fixed order (tracks, curves, ranges,
// frames and headers per section, window buttons, captions, info line, marker bar, scroll bars,
// title): tells the windows that the project changed (ProjektChanged), which the view answers by
// drawing everything into its back buffer (shell/ui/draw/ProjektDraw.h), and that its title
// may have (TitleChanged): the redraw itself builds no title.
void RedrawProjekt(ProjektInfo* project);

// Digits in groups of three separated by points ("1.234.567").
std::string GroupThousands(int64_t value);
// A sample position as time code at the given rate and TimeCodeFps (FormatTimeCodeAtRate):
// minutes:seconds:frames, hours:minutes:seconds:frames from one hour on; with 1000 frames per
// second the last field counts milliseconds (three digits).
std::string TimeCodeText(int64_t samples, int32_t sampleRate);
