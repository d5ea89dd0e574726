#pragma once
// The real-time tests of the spectral effects: the FFT filter (unit mode 30), the noise removal
// (32) and the dehisser (34) fill the test unit's buffers as the classic effects' fillers do
// (effects/RealTimeTest.h). The dehisser's filler runs the FFT filter engine in real time over
// the range its dialog's test button set up (FftEngine(): layout, channel, range); the FFT
// filter's and the noise removal's fillers are not built yet and carry silence with the timing
// and positions of the test.
//
// GUI thread only.

struct PU;

void FftFilterTestBuffer(PU* unit);
void NoiseRemovalTestBuffer(PU* unit);
// One buffer of the dehisser's test: the engine in mode 2 from the unit's play position, its
// output truncated to 16-bit words into the buffer. 0 (nothing done) when the unit has no
// project, else 1.
int DehisserTestBufferRun(PU* unit);
void DehisserTestBuffer(PU* unit);
