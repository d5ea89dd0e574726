#pragma once
// Making and taking apart sample records (store/SampleInfo.h): creating a channel with its
// overview levels, copying a channel, the users' counts of VIP objects, channel labels, a
// track's curves, and deleting records.
//
// GUI thread only.

#include <cstdint>

struct NewProjektInfo;
struct ProjektInfo;
struct SampleInfo;

SampleInfo* LockSample(SampleInfo* sample);
void UnLockSample(SampleInfo* sample);
int IsProjektSampleUsed(const ProjektInfo* project);

SampleInfo* CreateSample(const NewProjektInfo* request, const char* path, int report);
int DeleteSample(ProjektInfo* project, SampleInfo* sample);
int DeleteOneSample(ProjektInfo* project, SampleInfo* sample);
void SetChannelLabel(SampleInfo* sample, int32_t index);
void FreeTrackCurves(SampleInfo* sample);
ProjektInfo* FindWaveProjekt(const NewProjektInfo* request);
int CopyChannel(ProjektInfo* project, SampleInfo* from, SampleInfo* to);
// A new channel record of the model's format and length with both overview levels, each as long
// as the channel's length gives (the overview holds silence until it is copied or built).
SampleInfo* CreateSampleWithSubSamples(ProjektInfo* project, SampleInfo* model, int32_t index);
// The same with the channel file at `path` and its overview file at `overview` (a step that
// makes them under temporary names and puts them in place later). `existing`: the channel file
// at `path` is there already, of the model's format and length, and is opened as it is (its
// other chunks stay); the overview is new all the same and holds silence until it is built.
SampleInfo* CreateSampleWithSubSamplesAt(SampleInfo* model, const char* path, const char* overview,
                                         int existing = 0);
