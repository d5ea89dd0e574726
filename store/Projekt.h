#pragma once
// Project records.
//
// A ProjektInfo is one open project: a wave project (kind 1) whose channel
// records hold sample data, or a VIP (kind 2) whose track records hold objects
// that play stretches of wave projects. Wave projects hang in sb_Projekts, VIPs
// in sb_PLProjekts, both in order of creation; internal projects ("Clip",
// "Preview", hidden undo copies) live in the same lists with pi_TempFlags 2.
//
// A project is built from a NewProjektInfo by CreateProjekt and taken apart in a
// fixed order by DeleteProjekt. Projects that get a window are created through
// the document: the caller fills a NewProjektInfo, points GlobalNewProjekt at
// it and asks for a new document, whose creation calls CreateProjekt.
//
// VIP undo keeps whole snapshots of the arrangement as hidden ProjektInfo
// records in pi_UndoProjekts, newest first. A snapshot is taken after every
// change, so the head snapshot equals the current state; pi_UndoPos counts the
// snapshots ahead of the current state that can be redone.
//
// Memory only, GUI thread only. RangeInfo alone is kept as nine fixed 32-bit
// words because the project-file code copies it whole.

#include <cstdint>

#include "store/Lists.h"
#include "store/SampleInfo.h"
#include "store/WindowButton.h"

struct MixMaster;
struct VipTemplate;
struct WavChunkLayout;

enum : int32_t {
    PK_WAVE = 1,
    PK_VIP = 2,
};

// pi_ProjektFlags
enum : uint32_t {
    PF_READONLY = 0x10,      // set together with PF_READONLY2
    PF_READONLY2 = 0x20,
    PF_MONO_OUTPUT = 0x40,   // playback sums both channels to mono
    PF_WAVEINPLACE = 0x100,  // a WAV file opened in place
};

// pi_TempFlags
enum : uint32_t {
    TMP_FROMOUTSIDE = 0x1,  // shared with a partner: opened at its request or named on the command line
    TMP_TEMPORARY = 0x2,    // hidden undo copy or internal project
    // Read from a project file that could not be read whole: a save over that file keeps the
    // damaged file beside it (ProjektFile.h).
    TMP_DAMAGED = 0x4,
};

// Bit of the UndoFlags setting that switches VIP undo on.
inline constexpr int32_t kUndoFlagVip = 0x1;

inline constexpr int32_t kMaxWaveChannels = 2;
inline constexpr int32_t kMaxVipTracks = 999;
inline constexpr int kInfoTextCount = 9;
inline constexpr int kMasterCurvePoints = 1024;

// A range as a rectangle in samples and sample values; always copied whole.
struct RangeInfo {
    int32_t ri_Left;    // first sample
    int32_t ri_Right;   // end sample; equal to ri_Left for a cursor
    int32_t ri_Top;     // upper sample value of the vertical extent
    int32_t ri_Bottom;  // lower sample value
    int32_t ri_Spare[3];
    int32_t ri_StartChannel;  // -1: no track range
    int32_t ri_EndChannel;    // -1: no track range
};
static_assert(sizeof(RangeInfo) == 9 * 4, "RangeInfo is nine 32-bit words");

// The new-project request.
struct NewProjektInfo {
    int32_t np_Length;        // samples (for a VIP its length)
    int32_t np_Bits;          // at most 24
    uint32_t np_Flags;        // storage flags; MEM_EXISTING opens existing channel files
    int32_t np_Count;         // channels or tracks
    const char* np_Name;      // the project's file name with its extension
    const char* np_Directory; // the project's folder
    int32_t np_Kind;          // PK_WAVE or PK_VIP
    int32_t np_ShowWindow;    // 0: the window opens minimized
    int32_t np_SampleRate;
    int32_t np_FirstFlaggedTrack;  // VIP: tracks from here on get track flag 1
    int32_t np_Template;      // VIP: template number
    double np_Tempo;          // 0 for a wave project means 120
    int32_t np_PPQ;
    // With MEM_EXTTEXT in np_Flags: the extension (without its dot) of the channel
    // file, which is then not named by the channel index (a raw file opened in place
    // keeps its own name). Null for every other request.
    const char* np_ExtText;
    // An existing WAV file opened in place whose chunks a detection has just found: the
    // channel file takes them instead of walking the chunks again (and leaves the empty-data
    // message to the detection). Null for every other request.
    const WavChunkLayout* np_WavLayout;
    // Project flags the new project starts with (PF_READONLY: the project and its channels
    // are read-only), so that its window shows them from the first title on.
    uint32_t np_ProjektFlags;
    // 1: a hard-disk project whose creator fills it and then writes its project file once (an
    // internal project); 0: the project file is written at creation.
    int32_t np_SavedByCreator;
};

struct ProjektInfo {
    Node pi_Node;  // in sb_Projekts or sb_PLProjekts; a snapshot in its VIP's pi_UndoProjekts
    char pi_Name[kMaxPathChars];
    ListHeader pi_Samples;     // channel or track records
    int32_t pi_Mode;           // their count
    ListHeader pi_Ranges;      // named ranges
    int32_t pi_RangeCount;
    int32_t pi_EditValue1;     // two values of the editing code; -1 at creation
    int32_t pi_EditValue2;
    ListHeader pi_Markers;
    int32_t pi_MarkerCount;
    PlayListEntry* pi_CurrentRange;
    PlayListEntry* pi_CurrentMarker;
    ListHeader pi_UndoProjekts;  // VIP undo snapshots, newest first
    int32_t pi_UndoCount;
    int32_t pi_UndoPos;          // snapshots ahead of the current state
    ListHeader pi_UndoHistory;   // wave undo history
    int32_t pi_UndoHistoryCount;
    int32_t pi_UndoHistoryPos;
    int32_t pi_VisibleStartChannels[3];
    int32_t pi_VisibleEndChannels[3];
    int32_t pi_Displays;         // 1..3
    int32_t pi_ActiveDisplay;
    int32_t pi_ObjectView;       // 0: ObjectDef1, 1: ObjectDef2
    int32_t pi_GridShown;
    int32_t pi_VerticalLock;
    int32_t pi_Length;
    int32_t pi_BytesPerSample;
    int32_t pi_Kind;
    uint32_t pi_StorageFlags;    // the request's flags without MEM_EXISTING
    int32_t pi_SampleRate;
    int32_t pi_BeatsPerBar;
    int32_t pi_BeatUnit;
    double pi_Tempo;
    int32_t pi_PPQ;
    double pi_GridSpacing;       // samples
    int32_t pi_GridOffset;
    int32_t pi_GridOn;
    int32_t pi_GridMode;         // 3 wave project, 1 VIP
    int32_t pi_GridStyle;
    int32_t pi_GridType;
    char pi_Directory[kMaxPathChars];
    // View and title values of the shell.
    char pi_Title[kMaxPathChars];
    void* pi_View;
    void* pi_DrawDC;
    int32_t pi_TimeUnit;
    int32_t pi_PlayMode;
    int32_t pi_FullHeightRanges;
    TrackSectionView pi_ValueRulers[3];
    TrackSectionView pi_TimeRulers[3];
    // Window elements laid out by the view and drawn by the redraw: four per display section
    // (vertical zoom in and out, horizontal zoom in and out), the eight view memories of a VIP
    // with track headers, and the marker-lock button "L".
    WindowButton pi_WindowButtons[3 * kSectionWindowButtons];
    WindowButton pi_MemoryButtons[kMemoryButtons];
    WindowButton pi_MarkerLockButton;
    int32_t pi_TrackMenuTrack;
    int32_t pi_ObjectMenuTrack;
    int32_t pi_InputMenuTrack;
    int32_t pi_OutputMenuTrack;
    RangeInfo pi_RangeInfo;      // the current range
    RangeInfo pi_PrevRangeInfo;  // the range before the last change
    int32_t pi_Saved;
    int32_t pi_Changes;
    uint32_t pi_ProjektFlags;
    void* pi_Window;             // the MDI child frame
    char pi_VideoFile[kMaxPathChars];
    uint32_t pi_VideoFlags;      // 24 at creation
    double pi_VideoFactor;       // 1.0
    ViewRect pi_VideoStrip;      // the video frames along the timeline (laid out by the view)
    ViewRect pi_VideoFrameA;     // the two single video frames beside it
    ViewRect pi_VideoFrameB;
    int32_t pi_FirstFlaggedTrack;
    int32_t pi_OutputCount;      // 1
    int32_t pi_OutputMode;
    WindowButton pi_MultiCardSwitch;  // "Multi Card Mode" switch of a VIP with track headers
    const VipTemplate* pi_TemplateRecord;
    int32_t pi_Template;
    int32_t pi_Created[2];       // seconds since 1970, twice
    int32_t pi_AutoFades;
    char* pi_InfoTexts[kInfoTextCount];  // RIFF INFO texts, owned (type 12)
    MixMaster* pi_MixMaster;     // the engine's master mix data, created through its hook
    int32_t pi_MixerFirstTrack;
    char pi_UndoName[128];       // snapshot: command text, a tab and hh:mm:ss
    int32_t pi_UndoMark;         // snapshot: taken when recording started
    int32_t pi_CDOptions;        // 1
    char pi_CDCatalog[16];
    char pi_CDTitle[kMaxPathChars];
    union {
        float pi_MasterCurve[kMasterCurvePoints];
        float pi_MasterFilterCurve[kMasterCurvePoints];
    };
    uint32_t pi_TempFlags;
    // The 124-byte "lpkt" block of the last WAV file read that had one (zeros in a new
    // project); written back with the time signature patched in.
    uint8_t pi_WaveLpkt[124];
    // Project-file state. The source index numbers the wave projects a VIP or object
    // file names; valid only while one file is written or read (-1: not in that file).
    int32_t pi_SourceIndex;
    // The view and zoom memories of every display section and slot (five words each).
    int32_t pi_TrackMemories[3][4][5];
    int32_t pi_ZoomMemories[3][4][5];
    // The section count of each memory slot (not in the file: 1 after the views are reset).
    int32_t pi_TrackMemoryCounts[4];
    int32_t pi_ZoomMemoryCounts[4];
    int32_t pi_MouseLinePos;     // the view's mouse position line, in samples
    int32_t pi_MixAttenuation;   // the mixer's four-way selector, 0..3
    int32_t pi_VideoOffset;      // video link offset in samples
    int32_t pi_CarriedWord;      // a project word kept for the file, used by nothing else
    // The master's mix settings as the project file carries them (store/MixImages.h).
    MasterMixImage pi_MasterImage;
    // Wave undo: the edit kind an undo project records (UNDO_*), and what the
    // project's history did last (UA_*, 0 before the first edit).
    int32_t pi_UndoKind;
    int32_t pi_LastUndoAction;
    // An undo project: the generations (store/ChangeMarks.h) of its wave project's samples before
    // and after the edit it keeps. Its undo gives the one from before, its redo the one from after.
    uint32_t pi_UndoGenerationBefore;
    uint32_t pi_UndoGenerationAfter;
    // A wave project whose step may still be taken back (store/WavTransaction.h): the undo
    // entries a new undo copy put out of its history meanwhile, those from its head (the redo
    // entries, newest first) and from its tail (the oldest beyond the levels, oldest first). They
    // are closed when the step stands and put back where they were when it is taken back.
    int32_t pi_KeepsDroppedUndoEntries;
    ListHeader pi_DroppedUndoHeads;
    ListHeader pi_DroppedUndoTails;
};

// The project's kind; false for null.
inline bool IsWave(const ProjektInfo* project)
{
    return project && project->pi_Kind == PK_WAVE;
}
inline bool IsVip(const ProjektInfo* project)
{
    return project && project->pi_Kind == PK_VIP;
}
// True for a VIP laid out for a CD: exactly one track whose record has two channels.
bool IsCDTocVip(const ProjektInfo* project);

// The request of the project-window creation protocol; null outside it.
extern NewProjektInfo* GlobalNewProjekt;

ProjektInfo* CreateProjekt(const NewProjektInfo* request);
int DeleteProjekt(ProjektInfo* project);

// VIP undo snapshots.
ProjektInfo* CreateUndoProjekt(ProjektInfo* vip, int32_t commandTextId);
// A track's volume, pan and header switches changed without an undo step (a header slider, a
// fader without automation, a mute button) are carried into the snapshots that still hold the
// values they replaced, so that no undo or redo of another step takes them back unasked; a
// snapshot whose step changed them keeps its own. CreateUndoProjekt, UndoProjekt and
// RedoProjekt carry first. A step of the mix itself (a fader with automation) carries when it
// begins, before it changes anything, and takes its snapshot with CreateMixUndoProjekt, which
// carries nothing: its undo gives back the level it changed.
void CarryUnsteppedMix(ProjektInfo* vip);
ProjektInfo* CreateMixUndoProjekt(ProjektInfo* vip, int32_t commandTextId);
void RefreshCurrentUndoProjekt(ProjektInfo* vip);
int UndoProjekt(ProjektInfo* project);
int RedoProjekt(ProjektInfo* project);
int RestoreUndoProjekt(ProjektInfo* vip);
int DeleteUndoProjekt(ProjektInfo* snapshot, ProjektInfo* vip);
void DeleteAllUndoProjekte(ProjektInfo* vip);
void DropRedoSnapshots(ProjektInfo* vip);
void FreeUndoProjekte(ProjektInfo* vip);
void CopyTrackViewSettings(ProjektInfo* from, ProjektInfo* to);

// The project's RIFF INFO texts: each is owned by the project (type 12, its length
// plus the terminator). Setting null or "" removes the text. 1, or 0 when memory is
// short.
int SetProjektInfoText(ProjektInfo* project, int index, const char* text);
void FreeProjektInfoTexts(ProjektInfo* project);

// The n-th channel or track record of a project (0-based), or null.
SampleInfo* GetProjektSample(ProjektInfo* project, int32_t index);
// The project's full path: folder and name joined with one separator.
void GetProjektPath(const ProjektInfo* project, char* out);
