#pragma once
// Services the store asks of other subsystems while it creates and deletes
// projects: the engine's project mixer, the plug-in host, the mixer window, the
// linked video, and a few store pieces that are built elsewhere (wave undo,
// overview builder, templates, removal of project files, saving by kind).
//
// The store calls them through these function pointers so that it builds and
// tests on its own. Start-up registers the real functions; every hook is null by
// default, and a null hook means "nothing to do" (documented per hook).

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

struct StoreHooks {
    // Engine: the mix records (si_MixTrack, pi_MixMaster) with their default parameters
    // for every track and the master of a new VIP (after its tracks exist).
    void (*InitProjectMixer)(ProjektInfo* vip) = nullptr;
    // Engine: frees the mix records and buffers of every track and of the master of a VIP.
    void (*FreeProjectMixer)(ProjektInfo* vip) = nullptr;
    // Engine: frees one track's mix record (si_MixTrack) with its buffers when the track
    // goes (an undo step drops it, or the record is deleted).
    void (*FreeTrackMixBuffers)(SampleInfo* track) = nullptr;
    // Engine: reloads the mixer strips after an undo step changed the track count.
    void (*LoadProjectMixer)(ProjektInfo* vip) = nullptr;
    // Plug-in host: frees the plug-in chains of a VIP's tracks, master and buses.
    void (*DeleteProjectChains)(ProjektInfo* project) = nullptr;
    // Mixer window: state of a new project / close and free it.
    void (*InitVipMixer)(ProjektInfo* project) = nullptr;
    void (*DeleteVipMixer)(ProjektInfo* project) = nullptr;
    // Video link: closes the project's open video.
    void (*CloseProjectVideo)(ProjektInfo* project) = nullptr;
    // Wave undo: one step back or forward on a wave project; closing its undo
    // copies when the project goes. Null: nothing to undo.
    int (*UndoLastEdit)(ProjektInfo* project) = nullptr;
    int (*RedoLastEdit)(ProjektInfo* project) = nullptr;
    void (*CloseWaveUndo)(ProjektInfo* project) = nullptr;
    // Overview builder: recomputes a record's overview for [start, start+count).
    // Null: the overview stays as created (zeros).
    int (*BuildSubSample)(SampleInfo* sample, int32_t start, int32_t count, int showProgress) = nullptr;
    // Engine: the mix record (si_MixTrack) with the default parameters of one new VIP track.
    void (*InitTrackMix)(SampleInfo* track) = nullptr;
    // Removal of a temporary hard-disk project's files by the project's path (the
    // record is gone by then); the result is DeleteProjekt's. Null: the store
    // deletes the channel, overview and project files itself.
    int (*DeleteHdProjektFiles)(const char* path) = nullptr;
    // The same by the project file's path (the delete command of the file dialogs).
    // Null: only the project file itself is deleted.
    int (*DeleteHdProjektFilesByPath)(const char* path) = nullptr;
    // The document's save-by-kind: writes a new HD project to its project file.
    int (*SaveProjektByKind)(ProjektInfo* project) = nullptr;
    // VIP templates: storage flags and pan of track `index` of template `number`.
    // Null: the request's flags and pan 0.
    int (*GetTemplateTrack)(int32_t number, int32_t index, uint32_t* flags, int32_t* pan) = nullptr;
};

extern StoreHooks gStoreHooks;
