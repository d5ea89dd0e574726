#pragma once
// Services the store asks of the libraries above it (editing, CD) and of a few store pieces
// that tests like to leave out (overview builder, removal of project files).
//
// The libraries that keep state per project (engine, plug-in host, mixer, CD, video) take part
// through the participants (store/ProjektParticipants.h); the windows hear what changed through
// the project views (store/ProjektViews.h).
//
// The store calls them through these function pointers so that it builds, links and tests with
// nothing but the platform layer below it. app/ installs the real functions at start-up (each
// library offers an Install*StoreHooks function); every hook is null by default, and a null
// hook has the default documented with it. A service whose feature is not built yet has no hook
// here until it is.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct RangeEntryDesc;
struct SampleInfo;

struct StoreHooks {
    // Editing: objects, curves, ranges, markers and samples of the project records ------------
    // A new named range / marker in the project's list (see edit/EditServices.h). Null: ranges
    // and markers read from files are left out.
    PlayListEntry* (*NewRangeEntry)(ProjektInfo* project, const RangeEntryDesc* desc) = nullptr;
    PlayListEntry* (*NewCursorEntry)(ProjektInfo* project, const RangeEntryDesc* desc) = nullptr;
    // Copies the objects of a track overlapping [a, b) into another, moved by -a; 1, or 0 when
    // the pool fails. Null: no object is copied.
    int (*CopyTrackObjects)(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a, int32_t b) = nullptr;
    // Copies count values between two channel records of the same width. Null: nothing copied.
    int (*CopySampleRange)(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                           int32_t count, int textId) = nullptr;
    // Ranges / markers in [a, b) of one project into another, shifted by -a. Null: none copied.
    void (*CopyRangeEntries)(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b) = nullptr;
    void (*CopyCursorEntries)(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b) = nullptr;
    // The volume and pan curve points in [a, b] of n tracks into the other VIP's tracks. Null:
    // none copied.
    void (*CopyRubberBandsInRange)(ProjektInfo* fromVip, ProjektInfo* toVip, int32_t a, int32_t b,
                                   int32_t firstFromTrack, int32_t firstToTrack,
                                   int32_t trackCount) = nullptr;
    // A new VIP track shaped like model, not linked into the VIP. Null: no track can be made.
    SampleInfo* (*NewTrackSample)(ProjektInfo* vip, SampleInfo* model, int32_t index) = nullptr;

    // CD: the markers that are CD track, subindex or pause markers (null: 0).
    int32_t (*CountCDMarkers)(const ProjektInfo* project) = nullptr;

    // Store pieces tests may leave out ----------------------------------------------------------
    // Overview builder: recomputes a record's overview for [start, start+count).
    // Null: the overview stays as created (zeros).
    int (*BuildSubSample)(SampleInfo* sample, int32_t start, int32_t count, int showProgress) = nullptr;
    // Removal of a hard-disk project's files by the project file's path (the delete command of
    // the file dialogs). Null: only the project file itself is deleted.
    int (*DeleteHdProjektFilesByPath)(const char* path) = nullptr;
    // The VIP templates' storage flags and pan of track `index` of template `number`
    // (store/VipTemplates.h, GetTemplateTrack). Null: every track takes the request's flags
    // and pan 0.
    int (*GetTemplateTrack)(int32_t number, int32_t index, uint32_t* flags, int32_t* pan) = nullptr;
};

extern StoreHooks gStoreHooks;
