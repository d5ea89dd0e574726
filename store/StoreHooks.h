#pragma once
// Services the store asks of the libraries above it. The store's own record operations
// (store/RecordCopy.h), its overview builder, templates and file removal are called directly;
// a test that leaves the overview build out uses ScopedOverviewBuild (store/Overview.h).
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

struct ProjektInfo;
struct SampleInfo;

struct StoreHooks {
    // Every service the store asked for is now a direct call, a participant or a view.
};

extern StoreHooks gStoreHooks;
