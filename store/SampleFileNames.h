#pragma once
// The names of a record's channel and overview files, made from the project's folder and file
// or from a path. `out` must hold kMaxPathChars characters (store/SampleInfo.h).

#include <cstdint>

void MakeSampleFileName(const char* folder, const char* projectFile, int32_t index, char* out,
                        uint32_t flags, int32_t count, const char* extText);
void MakeSubSampleFileName(const char* folder, const char* projectFile, int32_t index, char* out);
void MakeSampleFileNameFromPath(const char* path, int32_t index, char* out, uint32_t flags,
                                int32_t count);
void MakeSubSampleFileNameFromPath(const char* path, int32_t index, char* out);
