// The sample store's root record.
//
// Every record of the store hangs from one SystemBase, reached through the global SysBase:
// the pools of block entries and play-list entries with their free lists, the lists of open
// wave projects and VIPs, the page cache, the engine's two timed event queues, the device
// counts and the resource handles. InitPrim (store/Prim.h) creates it at start-up, before the
// settings are read and before the main frame exists; ExitPrim frees it at the very end of
// shut-down. Nothing of the store may be used before InitPrim succeeded or after ExitPrim.
//
// Each list is a ListHeader followed by its signed 32-bit count, which the code that adds or
// removes a node keeps up to date. The playback words belong to the engine: only engine code
// reads and writes them (the cursor and peak queues under EventQueueLock).
//
// GUI thread only, except the two event queues (see above).
#pragma once

#include <cstdint>

#include "store/Lists.h"

struct ProjektInfo;
struct PageEntry;
struct PU;
struct RU;

struct SystemBase {
    ListHeader sb_BEPools;                 // headers of the BlockEntry pools
    int32_t sb_BEPoolCount;
    ListHeader sb_FreeBlockEntries;        // free BlockEntry records
    int32_t sb_FreeBlockEntryCount;
    ListHeader sb_PLPools;                 // PLPoolInfo headers of the PlayListEntry pools
    int32_t sb_PLPoolCount;
    ListHeader sb_FreePlayListEntries;     // free PlayListEntry records
    int32_t sb_FreePlayListEntryCount;
    ListHeader sb_Projekts;                // open wave projects, internal ones too, by creation
    int32_t sb_ProjektCount;
    ProjektInfo* sb_ActiveProjekt;         // project of the active window; null: none
    ListHeader sb_PLProjekts;              // open VIPs
    int32_t sb_PLProjektCount;
    ListHeader sb_Pages;                   // the page cache's PageEntry records
    int32_t sb_PageCount;
    int32_t sb_MaxPages;                   // most pages the cache may hold (unless all in use)
    int32_t sb_PageClock;                  // counts page releases: the LRU stamp
    void* sb_LanguageDll;                  // the English resources while loaded, else null
    void* sb_DefaultResources;             // the resources in use at start-up
    int32_t sb_Tiled;                      // 1 once Tile saved every project window's placement
    int32_t sb_StripHeight;                // pixels of the extra strip above the tracks (15)
    ListHeader sb_CursorEvents;            // engine: timed play-cursor positions
    int32_t sb_CursorEventCount;
    ListHeader sb_PeakEvents;              // engine: timed level peaks
    int32_t sb_PeakEventCount;

    // Playback state (engine): play position, play and record states, active units.
    int64_t sb_PlayPosition;               // current play position in samples
    int32_t sb_PlayState;                  // non-zero while a project plays or records
    int32_t sb_RecordState;                // 1 punch-in armed, 2 recording, 3 waiting for start
    int32_t sb_RecordWhilePlay;            // set before a play command starts recording
    int32_t sb_MultiRecordState;           // 0 idle, 1 started by play, 2/3 by a synced start
    int32_t sb_PunchState;                 // punch-in state of multi-device recording
    PU* sb_ActiveAOU;                      // output unit that carries the clock and cursor
    RU* sb_ActiveAIU;                      // input unit of the running recording

    int32_t sb_WaveInDevs;                 // wave input devices, counted once at start-up
    int32_t sb_WaveOutDevs;                // wave output devices, counted once at start-up

    // Further playback state (engine): shared buffers and the play clock.
    void* sb_Scratch;                      // scratch buffer shared by the output units
    void* sb_ChannelBuffers[2];            // read buffers of the first two channels (shared)
    int64_t sb_SentFrames;                 // output frames sent since start: the stamp base
    int32_t sb_SentMs;                     // the same in milliseconds at the project rate
    int32_t sb_StartTime;                  // millisecond clock at start
    int32_t sb_ClockTime;                  // millisecond clock of the clock base
    int32_t sb_ClockMs;                    // play time in milliseconds at sb_ClockTime
    int64_t sb_DevicePos;                  // device position (samples) of the clock base
    int64_t sb_LastDevicePos;              // device position of the last read
    int32_t sb_LastPosTime;                // millisecond clock of the last read
    int32_t sb_ClockRate;                  // rate of the clock (the project's rate)
    int64_t sb_CursorPos;                  // cursor position last taken from the queue
    int32_t sb_CursorMs;                   // that position in milliseconds
};

// The store's root record; null before InitPrim and after ExitPrim.
extern SystemBase* SysBase;
