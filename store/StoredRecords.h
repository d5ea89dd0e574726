#pragma once
// The records a project file stores, as its writers build them.
//
// The writers (store/ProjektFile.h, store/VipChunks.h) put these records into the file, and the
// changed mark (store/ChangeMarks.h) sums the very same records: a field a writer puts into a
// record is a field the mark compares, with no list of fields kept twice. A sink takes each
// record with its chunk id, in the order of the file, and returns false to stop.
//
// What a record holds beside the project's state is named once, in MaskViewAndRunningState: the
// view (zoom, sections, grid, selection, the save's time stamp) and what the mix computes from the
// settings or keeps while it runs (filter coefficients and history, the dynamics' levels and
// counters, the echo's line, gain and fader step beside the volume, the audible flag). The mark
// leaves those bytes out; a save writes them, as older readers expect. The view memories
// ("stve") are the view's alone and no record of these.
//
// GUI thread only.

#include <cstddef>
#include <cstdint>

#include "platform/Riff.h"
#include "store/PlayList.h"

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

class RecordSink {
public:
    virtual bool Record(FOURCC id, const void* bytes, size_t size) = 0;

protected:
    ~RecordSink() = default;
};

// A VIP's track: "trci", "trcn" where the track names a record file of its own, the mix parts
// ("teq1".."teco") and the plug-in chain "tdrx" where it has one.
bool EmitTrackRecords(ProjektInfo* vip, SampleInfo* track, RecordSink& sink);
// A track's volume and pan curves: for each a "cntr" with its index, then a "rubb" per point.
bool EmitCurveRecords(SampleInfo* track, RecordSink& sink);
// One object: its "objc", an "oequ" for each EQ band off its default, an "ocmp" when its
// dynamics are. The "objc" numbers the object's wave project by its place in the file list
// ("file" records), which the save counts afresh.
bool EmitObjectRecords(SampleInfo* track, PlayListEntry* object, RecordSink& sink);
// The master's chunks and the master's and buses' chains.
bool EmitMasterRecords(ProjektInfo* vip, RecordSink& sink);

// The header of a VIP ("SVIP") or of a wave project (its kind's header, and "chxt" where the
// channel file keeps an extension of its own).
bool EmitHeaderRecords(ProjektInfo* project, RecordSink& sink);
// The "file" record a VIP keeps of a wave project it uses: folder, name, RAM or hard disk.
bool EmitFileRecord(const ProjektInfo* wave, RecordSink& sink);
// The named ranges ("rnge"), the markers ("crsr") and the project record ("PROI").
bool EmitRangeRecords(ProjektInfo* project, RecordSink& sink);
bool EmitMarkerRecords(ProjektInfo* project, RecordSink& sink);
bool EmitProjectRecord(ProjektInfo* project, RecordSink& sink);

// Clears in a record's bytes what holds the view or the mix's running state (above).
void MaskViewAndRunningState(FOURCC id, uint8_t* bytes, size_t size);

// The bytes of the project record "PROI" that hold only the view (displays, grid, time unit,
// zoom and sections) or the save's time stamp, as [from, to).
struct ByteSpan {
    size_t from;
    size_t to;
};
inline constexpr ByteSpan kProjectRecordViewSpans[] = {{0, 20}, {40, 60}, {84, 184}, {484, 488}};
// The bits of an object record's flags word (at kObjectFlagsOffset) that hold only the view: the
// selection and the marks as last drawn.
inline constexpr size_t kObjectFlagsOffset = 48;
inline constexpr uint32_t kObjectViewFlags = 0x1 | 0x2 | 0x8;

// The bytes of an object's entry (a PlayListEntry) its records read, as [from, to) in rising
// order, in whole 64-bit words: everything from its source to its dynamics' settings (what
// BuildObjectRecord reads, the EQ bands, the eight words of the dynamics' settings that
// ObjectDynamicsChanged and the unmasked "ocmp" take), and from its original place to its effect
// words. Outside them lie only its list links, the mix's running state (the EQ's filters, the
// dynamics' levels) and words no record holds. The store's tests change every byte outside the
// spans and find the records as they were.
struct ObjectEntrySpans {
    ByteSpan spans[2];
    size_t bytes;  // of all spans together
};
inline constexpr ObjectEntrySpans kObjectRecordEntrySpans{
    {{offsetof(PlayListEntry, pl_Sample), offsetof(PlayListEntry, pl_Dynamics) + 32},
     {offsetof(PlayListEntry, pl_OrigPos), sizeof(PlayListEntry)}},
    (offsetof(PlayListEntry, pl_Dynamics) + 32 - offsetof(PlayListEntry, pl_Sample)) +
        (sizeof(PlayListEntry) - offsetof(PlayListEntry, pl_OrigPos))};
static_assert(offsetof(PlayListEntry, pl_Sample) == sizeof(Node), "the list links lead the entry");
static_assert(offsetof(PlayListEntry, pl_OrigTrack) < offsetof(PlayListEntry, pl_EQ) &&
              offsetof(PlayListEntry, pl_EQ) < offsetof(PlayListEntry, pl_Dynamics));
static_assert(offsetof(DynamicsSection, ds_AttackLength) == 32, "the eight settings lead the section");
static_assert(offsetof(PlayListEntry, pl_EffectWords) + sizeof(PlayListEntry::pl_EffectWords) == sizeof(PlayListEntry));
static_assert(kObjectRecordEntrySpans.spans[0].from % 8 == 0 && kObjectRecordEntrySpans.spans[0].to % 8 == 0 &&
              kObjectRecordEntrySpans.spans[1].from % 8 == 0 && kObjectRecordEntrySpans.spans[1].to % 8 == 0,
              "whole words");
