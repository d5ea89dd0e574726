#pragma once
// Dynamics presets: "*.dyn" files with one section "Dynamics" holding the type, levels and
// times of a DynamicsParams. The dialog chooses the file and keeps the preset list; this is
// only the reading and writing. GUI thread only.

struct DynamicsParams;

// Reads the preset at `path` into params (keys missing in the file, or a missing file, give
// the defaults: type 1, threshold -6.0, ratio 1.0, attack 20.0, release 100.0, gate -100,
// distortion 0 and -20 dB), then brings the values into the dialog's ranges
// (CheckDynamicsPreset), so a hand-edited or damaged file cannot stop the processor; a type
// outside 1..7 keeps the current one. The values read are also copied into *lastLoaded when
// it is given. The distortion table is not touched: the caller rebuilds it.
void LoadDynamicsPreset(const char* path, DynamicsParams& params, DynamicsParams* lastLoaded);
// Writes the preset in one replace of the file; 1 on success, 0 when it could not be written
// (the file is then as it was).
int SaveDynamicsPreset(const char* path, const DynamicsParams& params);

#include <string>

// The folder of the effect presets, $XDG_CONFIG_HOME/zubrano/fx-preset/ (with the slash),
// created when missing; a failure to create it is ignored.
std::string EffectPresetFolder();
// Whether type, threshold, ratio, attack, release, gate or the distortion values differ.
bool DynamicsParamsChanged(const DynamicsParams& a, const DynamicsParams& b);
// Copies those values from one record to another (gain, state and table stay).
void CopyDynamicsValues(DynamicsParams& to, const DynamicsParams& from);
