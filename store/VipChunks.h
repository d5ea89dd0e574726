#pragma once
// The chunks that only VIPs and object files carry: the tracks with their mix settings,
// volume and pan curves and objects, and the master section.
//
// A track is one LIST "trck" inside LIST "trks": its information "trci", its mix settings
// ("teq1".."teq3", "tpq1".."tpq6", "tcmp", "teco"), its two curves (a "cntr" with the curve
// index, then one "rubb" per point) and one LIST "objs" per object. An object is an "objc"
// followed by an "oequ" for each object EQ band that differs from its default and an
// "ocmp" when its dynamics differ. The master chunks stand directly in the form.
//
// The mix settings travel as the byte images of store/MixImages.h. Plug-in chains ("tdrx" in a
// track, "mdrx", "q1dx", "q2dx" for the master and the FX buses) are the plug-in host's chain
// records: the store reads and writes their bytes and hands them over through the participants
// (ChainRecordRead, ChainRecordToWrite), so it never names the host.
//
// GUI thread only.

#include <cstdint>

#include "platform/Riff.h"
#include "store/ProjektChunks.h"
#include "store/RiffWalk.h"

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Writing: 1, or 0 after the failure's message.
int WriteTrackList(ProjektInfo* vip, const char* path, MMFile* file);
int WriteTrackChunks(ProjektInfo* vip, SampleInfo* track, const char* path, MMFile* file);
int WriteObjectChunks(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, const char* path, MMFile* file);
int WriteMasterChunks(ProjektInfo* vip, MMFile* file, const char* path);

// Reading. walk covers the children of the list. ReadTrackList fills the VIP's tracks in
// order; ReadObjectList reads one LIST "objs" into the track (position -1 keeps the
// objects' positions, any other moves them there) and gives the last object made;
// ReadObjectFileList pastes one object list of an object file at the VIP's current range.
// False (after the message) when the read must end with no result.
bool ReadTrackList(const char* path, MMFile* file, RiffWalker& walk, ProjektInfo* vip);
bool ReadTrackChunks(const char* path, MMFile* file, RiffWalker& walk, SampleInfo* track, ProjektInfo* vip);
bool ReadObjectList(const char* path, MMFile* file, RiffWalker& walk, SampleInfo* track, ProjektInfo* vip,
                    int32_t position, PlayListEntry** last);
bool ReadObjectFileList(const char* path, MMFile* file, RiffWalker& walk, ProjektInfo* vip);
bool IsMasterChunk(FOURCC id);
bool ReadMasterChunk(const char* path, MMFile* file, const RiffChunkPos& chunk, ProjektInfo* vip);

// The object records. The "objc" image is 176 bytes, "oequ" 72, "ocmp" 104.
void BuildObjectRecord(const PlayListEntry* object, const SampleInfo* track, uint8_t out[176]);
PlayListEntry* CreateObjectFromRecord(SampleInfo* track, const uint8_t record[176], ProjektInfo* source);
void BuildObjectEqRecord(const PlayListEntry* object, int band, uint8_t out[72]);
void BuildObjectDynamicsRecord(const PlayListEntry* object, uint8_t out[104]);
int ObjectEqBandChanged(const PlayListEntry* object, int band);
int ObjectDynamicsChanged(const PlayListEntry* object);
void ApplyObjectEqRecord(PlayListEntry* object, const uint8_t record[72]);
void ApplyObjectDynamicsRecord(PlayListEntry* object, const uint8_t record[104]);
// Whether the object plays the track's recording take (its source is named like the
// track's record file); sets the track's record file from the object's source.
int IsTrackTakeObject(const PlayListEntry* object, const SampleInfo* track);
void SetTrackTakeName(const PlayListEntry* object, SampleInfo* track);
// The mixer settings of the older VIP generations, `size` bytes of them (a short block leaves
// what it does not reach as it was). A track's block: the nine mixer words, three EQ bands at
// 36, the older dynamics record at 72 (its first eight words, taken when the eighth is above
// 0), the echo record at 176 and six parametric bands at 204; the track's plug-in chain is
// emptied. The master's fields come from the old project information record (its 9476 bytes):
// words 0 to 4 at 408, three EQ bands at 448, the compressor's first seven words at 484 with
// the eighth at 512 (taken when that is above 0) and three parametric bands at 588; the three
// master chain slots are emptied. Neither resets the running mixer state (the caller tells the
// participants once the VIP is read).
void ApplyOldTrackMix(ProjektInfo* vip, SampleInfo* track, const uint8_t* block, int32_t size);
void ApplyOldMasterMix(ProjektInfo* vip, const uint8_t* record);
inline constexpr int32_t kOldTrackMixBytes = 564;

// A VIP track's record file (name and extension, no folder): the base of the projects a
// recording into the track makes. Its own when set, else its name. Setting an empty name
// drops the own one; a freed track record forgets it.
const char* TrackRecordName(const SampleInfo* track);
void SetTrackRecordName(const SampleInfo* track, const char* name);
void ForgetTrackRecordName(const SampleInfo* track);
// The name the track has of its own (set and not its default name), or null; a VIP file keeps
// it in the track's chunk "trcn", whose image ApplyTrackRecordName takes back.
const char* OwnTrackRecordName(const SampleInfo* track);
void ApplyTrackRecordName(const TrackRecordNameImage& image, SampleInfo* track);
// The track header's switches (armed, mute, solo, the volume and pan curves, ...) are drawn
// from the track flag word itself, so a track whose flags were read or copied needs nothing
// spread onto its header.

// The list entries the readers make: a named range appended to the project's list, a
// marker inserted before the markers at or after its position, a curve point (curve 0
// volume, 1 pan) inserted after the points at or before its position, an object inserted
// after the objects that do not start later. Null when the pool fails.
PlayListEntry* AppendRangeEntry(ProjektInfo* project, int32_t from, int32_t to, int32_t low, int32_t high,
                                const char* name);
PlayListEntry* InsertMarkerEntry(ProjektInfo* project, int32_t position, const char* name);
PlayListEntry* InsertCurvePoint(SampleInfo* track, int curve, int32_t position, int32_t value, uint32_t flags);
void InsertObjectByPosition(SampleInfo* track, PlayListEntry* object);

// Message texts.
inline constexpr const char* TroubleSaveObjectText = "Trouble with PI and SI number in SaveObject !";
