#pragma once
// The real-time tests of the spectral effects: the FFT filter (unit mode 30), the noise removal
// (32) and the dehisser (34) fill the test unit's buffers as the classic effects' fillers do
// (effects/RealTimeTest.h). The spectral engines do not run in this build yet, so the buffers
// carry silence with the timing and positions of the test.
//
// GUI thread only.

struct PU;

void FftFilterTestBuffer(PU* unit);
void NoiseRemovalTestBuffer(PU* unit);
void DehisserTestBuffer(PU* unit);

// Registers the fillers above as the engine's test-filler hooks.
void InstallSpectralEngineHooks();
