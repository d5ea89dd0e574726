// Changing a wave project's channel layout: splitting a two-channel project into two mono
// projects, joining two mono projects into one two-channel project, mixing two channels into
// one and making two channels of one.
//
// Projects whose channels VIP objects play keep their layout (message 61334): the objects
// name their source channel. The wave undo history of a changed project goes first, since its
// copies no longer fit. GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// "Song.hdp" -> "Song1.hdp" (second: "Song2.hdp"); the stem is cut to 20 characters.
void MakeSplitName(const char* name, char* out, int second);

// Splits a two-channel wave project: the project keeps the first channel under the '1' name,
// a new project with the second channel gets the '2' name (both with their files renamed). The
// new project keeps the channel's own sample width. The files of both halves take their names as
// one placement, a file of either name asked about first (334, "Überschreiben" / "Abbruch"). The
// new project, or null (the project whole, as it was).
ProjektInfo* SplitLRWave(ProjektInfo* project);

// The split of a wave project that VIP objects play: its undo history goes, the new project's
// window opens minimized, and a name already taken on disk is asked about first (334 with
// "Neuer Dateiname" / "Abbruch"; a new name from the file dialog). The new project, or null.
ProjektInfo* SplitLRWaveForVip(ProjektInfo* project);
// Objects of every VIP that play `to`'s first channel now name `to` as their project; those
// VIPs lose their undo snapshots.
void RepointVipObjects(ProjektInfo* from, ProjektInfo* to);
// Splits every two-channel wave project a selected object of the VIP plays, repoints the
// objects, ungroups and deselects them. 1 or 0.
int SplitLRWaveInVip(ProjektInfo* vip);

// Joins the mono project `other` into `project` as its second channel after the question
// 61414 ("Verbinden" / "Abbruch"); the shorter one is lengthened with silence first (a step of
// its own). The second channel's files take their names in `project` and `other`'s project file
// goes as one placement; `other` is closed. 1 or 0.
int JoinProjekte(ProjektInfo* project, ProjektInfo* other);

// Two channels to one (their average), and one channel to two equal ones. 1 or 0.
int LRWaveToMono(ProjektInfo* project);
int MonoToLRWave(ProjektInfo* project);

inline constexpr int IdsUsedByVipLayout = 61334;
inline constexpr int IdsWrongTrackCount = 61239;
inline constexpr int IdsJoinQuestion = 61414;
inline constexpr int IdsJoinSelf = 61287;
inline constexpr int IdsJoinWaveWithVip = 61288;
inline constexpr int IdsJoinRamWithHd = 61289;
inline constexpr int IdsJoinBits = 61290;
inline constexpr int IdsJoinStereo = 61401;
inline constexpr int IdsCannotOpenProject = 61240;
