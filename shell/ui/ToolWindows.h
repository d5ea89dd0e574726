// The transport window ("Transport", seven drawn latching buttons) and the time display
// ("Zeitanzeige", large time-code digits), both modeless tool windows of the main frame, one of
// each at a time. Their models are shell/Transport.h and engine/display/TimeDisplay.h; these are the
// windows that draw them, forward keys to the current project's window and keep their places in
// the settings.
//
// GUI thread only.
#pragma once

#include <string>

#include <cstdint>

struct ProjektInfo;

inline constexpr unsigned IDD_TRANSPORT = 1554;
inline constexpr unsigned IDD_TIME_DISPLAY = 182;
inline constexpr unsigned ID_TIME_DISPLAY_ROWS_FIRST = 33354; // .. 33357: one to four lines
inline constexpr unsigned IDR_POPUP_TIMEDISPLAY = 4012;

// Creates the window unless it exists (then it is raised). The first opening of a run takes the
// stored rectangle, later ones the last place of the run.
void CreateTransport();
void CreateTimeDisplay();
// Whether the window exists; with store set its normal rectangle goes into the settings.
bool SaveTransportPlacement(bool store);
bool SaveTimeDisplayPlacement(bool store);
// Closes the window (the placement is noted first).
void CloseTransport();
void CloseTimeDisplay();

// A position of the project on a line of the time display (nothing for a negative position,
// no project or no window).
void UpdateTimeDisplay(ProjektInfo* project, int32_t position, int line);
// The characters a line of the open time display shows right of its label, blanks left out
// ("" when closed or never drawn).
std::string TimeDisplayLineText(int line);
// Forgets the drawn digits, redraws and shows the project's range start on line 0.
void RefreshTimeDisplay(ProjektInfo* project);
// The font dialog of the time display (command 33141), when it exists.
void ChooseTimeDisplayFont();
// Sets the line count (1..4) and lays the window out again.
void SetTimeDisplayRows(int rows);

// The windows that were open at the last exit open again (settings word Flags).
void OpenToolWindowsAtStart();
// The Flags bits of the tool windows that exist now.
uint32_t OpenToolWindowBits();
// The main frame is closing (and takes its tool windows along): their places go into the
// settings and which of them were open is noted for the settings written at exit.
void NoteToolWindowsAtClose();
// The bits noted at the frame's close (those of now when it has not closed).
uint32_t ToolWindowBitsAtExit();
