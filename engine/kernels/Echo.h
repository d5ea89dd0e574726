// The track echo of the real-time mixer, in place on interleaved stereo buffers (or one lane of
// them for a mono track), for 16-bit samples and for floats.
//
// An EchoSection owns a ring of delayed samples (16-bit values in 16-bit mixing, floats in float
// mixing) and a read position in it. Each processed sample reads the ring at the read position
// and, depending on the mode, writes to the position one delay further on:
//   0  echo: the dry sample goes into the ring, out = dry + Decay * delayed;
//   1  feedback: out = dry + Decay * delayed goes into the ring (repeating echoes);
//   2  multi-tap: out = dry + Decay * delayed; instead of one write, five taps spread over the
//      delay are fed with out (a short diffuse tail);
//   3  delay only: the dry sample goes into the ring, out = Decay * delayed.
// A sample's echo lands on its own channel after the set delay (`Delay` ms): `es_DelayLength`
// interleaved samples for a stereo buffer, the same number of frames for a mono lane.
//
// 16-bit results saturate and count on OverloadLeft; the float kernel does not clamp.
// GUI thread only.
#pragma once

#include <cstdint>

struct EchoSection;

// n frames of buf; channels 2: every sample, channels 1: every second sample from buf (one lane).
// Nothing happens for n <= 0 or without a delay line.
void Echo16(EchoSection* echo, int16_t* buf, int32_t n, int32_t channels);
void EchoFloat(EchoSection* echo, float* buf, int32_t n, int32_t channels);
