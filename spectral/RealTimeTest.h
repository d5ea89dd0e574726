#pragma once
// The real-time tests of the spectral effects: the FFT filter (unit mode 30), the noise removal
// (32) and the dehisser (34) fill the test unit's buffers as the classic effects' fillers do
// (effects/RealTimeTest.h). The FFT filter's and the dehisser's fillers run the FFT filter engine
// in real time over the range their dialog's test button set up (FftEngine(): layout, channel,
// range); the noise removal's filler runs its own engine the same way with the noise sample the
// dialog chose (spectral/noise/NoiseRemoval.h).
//
// GUI thread only.

#include <cstdint>

struct PU;

// The engine's float output as 16-bit samples, each truncated toward zero (1.9 gives 1, -1.9
// gives -1); the engine has limited it to the 16-bit range already.
void StoreTestOutput(const float* values, int16_t* out, int32_t count);
// One buffer of a test: the engine in `engineMode` (1 FFT filter, 2 dehisser, 3 noise removal)
// from the unit's play position, its output into the buffer. 0 (nothing done) when the unit has
// no project, else 1.
int SpectralTestBufferRun(PU* unit, int32_t engineMode);

struct ProjektInfo;

// Arms the engine for a dialog's real-time test of the project's current range: real time, a
// restart, the morph frame at its start, the range to loop over, and the test layout (2 stereo,
// 1 both channels mixed, 0 one channel) and channel. The channel count to open the test unit
// with: 1, or for a stereo test the project's (2 for two records, else the first record's). 0
// when the project has no channel record.
int32_t ArmSpectralTest(ProjektInfo* project, int32_t layout, int32_t channel, bool stereo);
// Whether the "Preview" project plays (and nothing else): a dialog's preview button then stops
// it instead of rendering anew.
bool SpectralPreviewPlays();
// Whether the project is a single mono record.
bool IsMonoSource(const ProjektInfo* project);

void FftFilterTestBuffer(PU* unit);
void NoiseRemovalTestBuffer(PU* unit);
int DehisserTestBufferRun(PU* unit);
void DehisserTestBuffer(PU* unit);
