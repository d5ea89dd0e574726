// The master-effect sections of a mixer set-up file (INI): "MASTER_MULTICOMP" (the four bands
// of the multiband dynamics and their common settings), "MASTER_STENH" (the stereo enhancer)
// and "MASTER_DEHISSER" (the dehisser, with the project's 4096-byte curve in a binary file named
// after the set-up file with "x" appended). The mixers' load and save call them with those
// section names; every key is read with its default when it is missing and written back.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct DehisserSettings;
struct EnhancerSettings;
struct MixMaster;
struct ProjektInfo;

inline constexpr const char* kMultibandSection = "MASTER_MULTICOMP";
inline constexpr const char* kEnhancerSection = "MASTER_STENH";
inline constexpr const char* kDehisserSection = "MASTER_DEHISSER";

// Reads the four bands and the common settings into the master; then the current master's
// dynamics ratio becomes that of the band named by Band, and its MuteFlag 0. 1.
int LoadMultibandSettings(const char* section, const char* file, MixMaster* master);
// 1 when every key was written.
int SaveMultibandSettings(const char* section, const char* file, const MixMaster* master);
int LoadEnhancerSettings(const char* section, const char* file, EnhancerSettings* settings);
int SaveEnhancerSettings(const char* section, const char* file, const EnhancerSettings* settings);
// With a project, its curve is read from / written to the curve file (skipped when that cannot
// be opened).
int LoadDehissSettings(const char* section, const char* file, DehisserSettings* settings, ProjektInfo* project);
int SaveDehissSettings(const char* section, const char* file, const DehisserSettings* settings,
                       const ProjektInfo* project);
