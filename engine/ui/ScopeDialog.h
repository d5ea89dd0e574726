// "Oszillograph / Phasenkorrelator" (command 33275): a modeless window that draws every buffer
// playback returns, as a triggered waveform or as the stereo X/Y figure of the phase correlator.
// The arithmetic is engine/display/Scope.h; the window keeps its picture in an image so a buffer can be
// drawn the moment it comes back.
//
// GUI thread only.
#pragma once

#include <cstdint>

class CWnd;
struct PU;

inline constexpr unsigned IDD_SCOPE = 150;
inline constexpr int IDC_SCOPE_GRID = 236;
inline constexpr int IDC_SCOPE_BOLD = 237;
inline constexpr int IDC_SCOPE_CORRELATOR = 238;
inline constexpr int IDC_SCOPE_LINES = 239;

// The plot's background (a colour reference, black at start); command 32996 changes it for the
// run, the next drawing uses it. The settings file has no key for it.
extern int32_t OsciBackgroundColor;

// Source mode 1 (played buffers), correlator on; creates the window unless it exists.
void OpenScopeDialog(CWnd* parent = nullptr);
// The same with source mode 2: buffers taken as 16-bit values as they are.
void OpenScopeDialog16(CWnd* parent = nullptr);
// Source mode 0 (the record dialog's "Oszi/Korrel"): the window runs modally on its own input
// unit 0 at rate (16 bits, both channels, the record device), monitoring, and draws the first
// 1024 sample pairs of every input buffer. Output units are closed first; unit 0 is stopped and
// closed afterwards. IDCANCEL, or 0 when the input cannot be opened (after its message).
int RunInputScope(int32_t rate, CWnd* parent = nullptr);
bool IsScopeDialogOpen();
void CloseScopeDialog();
// One played buffer; frames = the buffer's bytes / 4 (the engine's windows pass it on).
void DrawScopeBuffer(PU* unit, const void* data, int32_t frames);
