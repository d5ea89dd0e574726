// The project-window set-up that every creator of a window runs once, the title of a project
// window, and the whole-window redraw request.
//
// These are the plain-record halves of the view's functions: they change the project and its
// track records and then ask the window to show the result (gProjektWindowHooks,
// shell/ProjektDoc.h), so they run without a window too.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

struct ProjektInfo;

// Sets tsv_Active of every track's three section records from pi_ActiveDisplay; returns the
// track count (0 for null).
int MarkActiveDisplaySection(ProjektInfo* project);

// The range becomes an empty cursor at 0 spanning half the first channel's value band, and
// every track shows the whole project in all three sections at zoom 1 (also as last drawn).
void ResetViewRanges(ProjektInfo* project);

// Builds pi_Title ("%s  %s %ld Bit %ld Hz L: %s M: %s%s %s" for a wave project, "%s  %s %ld Hz
// L: %s%s" for a VIP, " %s " otherwise) and shows it on the project's document and window.
void UpdateProjektTitle(ProjektInfo* project);

// The complete redraw of the project's window, in its fixed order (tracks, curves, ranges,
// frames and headers per section, window buttons, captions, info line, marker bar, scroll bars,
// title): asks the window through gProjektWindowHooks.RedrawProjektWindow, which the view
// answers by drawing everything into its back buffer (shell/ui/ProjektDraw.h).
void RedrawProjekt(ProjektInfo* project);

// Digits in groups of three separated by points ("1.234.567").
std::string GroupThousands(int64_t value);
// A sample position as time code at the given rate and TimeCodeFps (FormatTimeCodeAtRate):
// minutes:seconds:frames, hours:minutes:seconds:frames from one hour on; with 1000 frames per
// second the last field counts milliseconds (three digits).
std::string TimeCodeText(int64_t samples, int32_t sampleRate);
