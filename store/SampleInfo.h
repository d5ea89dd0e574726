#pragma once
// Sample records of the store.
//
// A SampleInfo holds the samples of one channel of a wave project (or one
// interleaved stereo pair), one overview level of such a channel, or stands for
// one track of a VIP. Its data is a list of BlockEntry records, each at most one
// page (kPageSize bytes): blocks are contiguous, the first starts at sample 0 and
// every block but the last holds exactly one page, so that the page cache maps one
// block to one page. A RAM record owns the memory of its blocks; a file-backed
// ("HD") record keeps its samples in a channel file (SampleFile, si_Extension)
// and its blocks are paged in by the page cache.
//
// Ownership: the store owns every SampleInfo; a project owns its channel or track
// records through pi_Samples, a channel owns its overview chain through
// si_SubSample. VIP objects hold a count on their source record (si_Users).
// Threads: GUI thread only. Playback reads RAM blocks and channel files directly
// while the store is idle, so a record that plays is never resized.
//
// This header holds the records alone, so that the many files that only read them do not
// depend on the functions that work on them: store/SampleOps.h makes, copies and deletes
// records, store/SampleBlocks.h sizes their blocks and memory, store/SampleFileNames.h names
// their channel and overview files, and store/ChannelFiles.h keeps those files' headers and
// seals.
//
// These records live in memory only; no field of them reaches a file as a byte
// image. They are allocated zero-filled by MyAllocGlobalPtr, so every field is a
// plain type (no constructors).

#include <cstdint>

#include "store/Lists.h"
#include "store/MixImages.h"
#include "store/WindowButton.h"

struct SampleFile;
struct PageEntry;
struct ProjektInfo;
struct NewProjektInfo;
struct PlayListEntry;
struct MixTrack;
struct DxChain;

// Two constants of the store: the size of a page (and of a full block) and the
// ratio between a channel and its first overview level (and between levels).
inline constexpr int32_t kPageSize = 32768;
inline constexpr int32_t kOverviewRatio = 128;
inline constexpr int kMaxPathChars = 260;

// Storage flags: the same bits in si_Flags, pi_StorageFlags and np_Flags.
enum : uint32_t {
    MEM_RAM = 0x1,          // the blocks own memory
    MEM_HD = 0x2,           // the samples live in a channel file
    MEM_EXISTING = 0x4,     // request only: open the channel file, do not create it
    MEM_WAVEHEADER = 0x20,  // the channel file is a RIFF WAVE file
    MEM_WAVEMONO = 0x40,    // a new WAV channel file starts with one channel in its header
    MEM_STEREO = 0x80,      // interleaved stereo: values alternate left and right
    MEM_MONO = 0x200,       // label "M: %2ld"
    MEM_LEFT = 0x800,       // label "L: %2ld"
    MEM_RIGHT = 0x1000,     // label "R: %2ld"
    MEM_EXTTEXT = 0x2000,   // the channel file's extension is given as a text
};

// The flags that only describe a record's layout or its file's name; what is left
// is the storage kind (1 RAM, 2 new channel file, 6 existing channel file).
inline constexpr uint32_t kStorageLayoutFlags =
    MEM_WAVEHEADER | MEM_WAVEMONO | MEM_STEREO | MEM_MONO | MEM_LEFT | MEM_RIGHT | MEM_EXTTEXT;

// be_Flags
enum : uint32_t {
    BE_OWNMEMORY = 0x1,  // a RAM block: be_Data is its own memory (type 11)
    BE_OVERWRITE = 0x4,  // contents will be overwritten: paging it in skips the read
};

// si_TrackFlags
enum : uint32_t {
    TF_BUTTON1 = 0x1,          // mirrors the first track-header button
    TF_LOCKED = 0x40,          // locked track: ungrouping leaves its objects alone
    TF_CURVESLINKED = 0x8000,  // curve edits go to the partner of a linked pair too
    TF_DEFAULT = 0x3000,       // value at creation
    TF_VOLUMECURVE = 0x4000,   // volume curve on
    TF_PANCURVE = 0x40000,     // pan curve on
    TF_READONLY = 0x20000,     // the project was opened read-only; its file is never written
};

// One block of a record's data.
// One per page of a record (a 1 GB file holds 32,768), so the fields are ordered to leave no
// padding; the end byte is not stored, it always is be_PhysStart + be_Bytes (BlockPhysEnd).
struct BlockEntry {
    Node be_Node;  // in the record's si_BlockList, or the free list
    uint8_t* be_Data;      // own RAM (type 11), the page memory while paged in, else null
    PageEntry* be_Page;    // the page holding the block while it is paged in
    int64_t be_PhysStart;  // be_Start in memory bytes (a 24-bit record's floats pass 2 GB long
                           // before its file does)
    int32_t be_Bytes;      // bytes of data, at most kPageSize
    int32_t be_Start;      // first sample
    int32_t be_End;        // end sample (exclusive)
    uint32_t be_Flags;
};
static_assert(sizeof(void*) != 8 || sizeof(BlockEntry) == 56, "a block entry packs into seven words");

// be_End in memory bytes.
inline int64_t BlockPhysEnd(const BlockEntry* block)
{
    return block->be_PhysStart + block->be_Bytes;
}

// What one track shows in one display section; every SampleInfo holds three.
// The view code owns the contents; the store copies them whole (16 words) or
// words 4 to 8 (the five display values) for VIP undo snapshots.
struct TrackSectionView {
    int32_t tsv_Left;
    int32_t tsv_Top;
    int32_t tsv_Width;
    int32_t tsv_Height;
    float tsv_TopValue;
    float tsv_BottomValue;
    int32_t tsv_FirstSample;
    int32_t tsv_LastSample;
    float tsv_WaveZoom;
    struct {
        float TopValue;
        float BottomValue;
        int32_t FirstSample;
        int32_t LastSample;
        float WaveZoom;
    } tsv_Drawn;            // the five display values as last drawn
    int32_t tsv_Active;     // 1 in the active section's record
    int32_t tsv_OwnerState; // state of the view's owner
};
static_assert(sizeof(TrackSectionView) == 16 * 4, "a view record is 16 words");

struct SampleInfo {
    Node si_Node;  // in the project's pi_Samples
    ListHeader si_BlockList;  // BlockEntry records in sample order
    int32_t si_Blocks;
    int32_t si_Length;        // sample values (twice the frames for interleaved stereo)
    int32_t si_BytesPerSample;      // in memory: 1, 2 or 4
    int32_t si_FileBytesPerSample;  // in the channel file: as in memory, 3 for 24 bits
    int32_t si_Bits;                // 8..24; 32 is 32-bit float
    int32_t si_MinValue;
    int32_t si_MaxValue;
    uint32_t si_Flags;        // storage flags (without MEM_EXISTING)
    int32_t si_SampleRate;
    int32_t si_Channels;      // 2 for an interleaved stereo record, else 1
    int32_t si_SubLevel;      // 0 sample data, 1 and 2 the overview levels
    int32_t si_Users;         // VIP objects holding the record
    int32_t si_Volume;        // 32767 at creation
    int32_t si_Pan;           // 0 at creation
    ListHeader si_VPointers;  // the live VPointers on the record
    int32_t si_VPointerCount;
    SampleInfo* si_SubSample; // the next overview level, or null
    TrackSectionView si_DisplayViews[3];
    SampleFile* si_Extension; // the channel file of a file-backed record, else null
    ListHeader si_Objects;    // VIP track: objects sorted by position
    int32_t si_ObjectCount;
    ListHeader si_UsageMarks; // usage marks sorted by position (compaction only)
    int32_t si_UsageMarkCount;
    ListHeader si_VolumeCurve;
    int32_t si_VolumeCurveCount;
    ListHeader si_PanCurve;
    int32_t si_PanCurveCount;
    char si_ChannelLabel[32];
    uint32_t si_TrackFlags;
    int32_t si_RecordDevice;  // VIP track: recording device
    int32_t si_RecordInput;   // VIP track: recording input, 4 at creation
    int32_t si_OutputDevice;  // VIP track: output device when playing through several
    int32_t si_LabelIndex;    // the index given to SetChannelLabel
    char si_TrackName[kMaxPathChars];
    // VIP track header: its elements, volume and pan sliders (laid out by the view) and the
    // state words of its two level meters.
    WindowButton si_HeaderElements[kTrackHeaderElements];
    WindowButton si_VolumeSlider;
    WindowButton si_PanSlider;
    int32_t si_MeterState[2];
    // VIP track mix parameters and plug-in chain. They belong to the engine and
    // the plug-in host, which create and free them through the store's hooks;
    // null in every other record.
    MixTrack* si_MixTrack;
    DxChain* si_DxChain;
    // VIP track: the mix settings as the project file carries them (store/MixImages.h).
    TrackMixImage si_MixImage;
};

// Channel width ------------------------------------------------------------------
// Values per frame of a record with these storage flags: 2 for interleaved stereo, else 1.
constexpr int32_t ChannelsOfFlags(uint32_t flags)
{
    return (flags & MEM_STEREO) ? 2 : 1;
}
// Values per frame of a record (its si_Channels, at least 1); 1 for null.
inline int32_t RecordChannels(const SampleInfo* record)
{
    return record && record->si_Channels > 1 ? record->si_Channels : 1;
}
