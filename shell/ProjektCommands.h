// Project-window commands on the whole project: renaming it with its files (32908) and
// changing its channel layout (32912, 32913, 32915, 32916).
//
// GUI thread only.
#pragma once

struct ProjektInfo;

inline constexpr int IdsRenameTitle = 61238;   // "Projekt umbenennen..."
inline constexpr int IdsFilterHdProjects = 61262;
inline constexpr int IdsFilterRamProjects = 61263;
inline constexpr int IdsFilterVips = 61264;

// Asks for the new name (file dialog 61238 in the project's folder) and renames the project with
// its files; a VIP still named "NEW.VIP" or "NEW_LR.VIP" renames its wave projects too. 1 when
// done or cancelled, 0 on failure.
int RenameProjekt(ProjektInfo* project);

// The split (a wave project, or on a VIP every two-channel source of a selected object), mono
// and stereo commands with their guards; the window is redrawn.
int SplitLRWaveCommand(ProjektInfo* project);
int LRWaveToMonoCommand(ProjektInfo* project);
int MonoToLRWaveCommand(ProjektInfo* project);

// "2 Mono -> LR-Wave" (32913) on a mono project: after the guards it only notes the request; the
// join runs when the user next activates another project's window (RunPendingMonoJoin), which
// becomes the left channel. 1 when noted.
int RequestMonoJoin(ProjektInfo* project);
// Called when a project window takes the focus: with a join pending from another, still open
// project, both projects' wave undo histories are freed, the request is cleared and that project
// joins this one (JoinProjekte); the next left-button press in a view is then ignored. The
// requesting project's own window taking the focus back changes nothing. 1 when joined.
int RunPendingMonoJoin(ProjektInfo* project);
// The pending request (null: none), for the window code and tests.
extern ProjektInfo* MonoJoinRequester;

// "Projekte anhängen" (33058): after the write check it only notes the request; the project
// whose window is activated next gets the requesting project appended (RunPendingAppend). 1 when
// noted.
int RequestAppend(ProjektInfo* project);
// Called when a project window takes the focus: with an append pending from another, still open
// project and this project writable, the request is cleared, the other project is appended to
// this one (AppendProjekt, edit/SaveAs.h) and the next left-button press in a view is ignored.
// 1 when appended.
int RunPendingAppend(ProjektInfo* project);
extern ProjektInfo* AppendRequester;

// Whether the command is offered: a wave project with samples that is not a read-only
// hard-disk project, with two channel records (split, to mono) or one that is not interleaved
// stereo (to stereo).
bool CanSplitOrMix(const ProjektInfo* project);
bool CanMakeStereo(const ProjektInfo* project);
