#pragma once
// Services the store asks of the libraries above it (engine, mixer, plug-in host, CD, shell).
// The store's own record operations (store/RecordCopy.h), its overview builder, templates and
// file removal are called directly; a test that leaves the overview build out uses
// ScopedOverviewBuild (store/Overview.h).
//
// The store calls them through these function pointers so that it builds, links and tests with
// nothing but the platform layer below it. app/ installs the real functions at start-up (each
// library offers an Install*StoreHooks function); every hook is null by default, and a null
// hook has the default documented with it. A service whose feature is not built yet has no hook
// here until it is.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

struct StoreHooks {
    // Engine ----------------------------------------------------------------------------------
    // Start values of the engine's program-wide state (time-code rate, unit numbers), at every
    // store start-up (InitPrim). Null: nothing.
    void (*InitEngineState)() = nullptr;
    // Closes every output unit before a file dialog with a preview opens. Null: nothing.
    void (*CloseAllOutputUnits)() = nullptr;
    // The mix records (si_MixTrack, pi_MixMaster) with their default parameters for every track
    // and the master of a new VIP (after its tracks exist). Null: the VIP has no mix records.
    void (*InitProjectMixer)(ProjektInfo* vip) = nullptr;
    // The mix record (si_MixTrack) with the default parameters of one new VIP track. Null: none.
    void (*InitTrackMix)(SampleInfo* track) = nullptr;
    // Frees the mix records and buffers of every track and of the master of a VIP. Null: nothing.
    void (*FreeProjectMixer)(ProjektInfo* vip) = nullptr;
    // Frees one track's mix record (si_MixTrack) with its buffers when the track goes (an undo
    // step drops it, or the record is deleted). Null: nothing.
    void (*FreeTrackMixBuffers)(SampleInfo* track) = nullptr;
    // Reloads the mixer strips after an undo step changed the track count. Null: nothing.
    void (*LoadProjectMixer)(ProjektInfo* vip) = nullptr;
    // Applies a project's new sample rate to playback (a wave undo step exchanges rates).
    // Null: only the project's value changes.
    void (*SetProjectRate)(ProjektInfo* project, int32_t rate) = nullptr;

    // Plug-in host: frees the plug-in chains of a VIP's tracks, master and buses. Null: nothing.
    void (*DeleteProjectChains)(ProjektInfo* project) = nullptr;
    // Mixer window: state of a new project / close and free it. Null: nothing.
    void (*InitVipMixer)(ProjektInfo* project) = nullptr;
    void (*DeleteVipMixer)(ProjektInfo* project) = nullptr;

    // CD: numbering the CD markers (null: nothing).
    int32_t (*RenumberCDMarkers)(ProjektInfo* project) = nullptr;
    // Video link: closes the project's open video. Null: nothing.
    void (*CloseProjectVideo)(ProjektInfo* project) = nullptr;

    // Shell: the document's save-by-kind writes a new HD project to its project file. Null: the
    // project is not written at creation.
    int (*SaveProjektByKind)(ProjektInfo* project) = nullptr;
};

extern StoreHooks gStoreHooks;
