#pragma once
// The real-time tests of the classic effects: while an effect dialog tests, an output unit
// (mode 3 or 5 the equalizers, 7 the dynamics, 31 the "DSP 7" processor, 37 a plug-in chain)
// plays the project through the effect, and the play cycle asks the effect's filler for every
// buffer.
//
// Each filler advances the unit's ring as the project filler does (pu_ReadFrames = pu_Frames,
// pu_WriteIndex = 0, pu_Current + 1 wrapping), fills data buffer pu_Current with pu_Bytes bytes
// and advances pu_Position by the frames of a buffer. The equalisers and the dynamics fill their
// buffers with the effect (effects/EqEffect.h, effects/DynamicsEffect.h), the plug-in chain's filler
// plays the range through the offline chain (effects/PlugInOffline.cpp), and the "DSP 7" filler
// runs its delay bank over each buffer (effects/Dsp7.cpp).
//
// GUI thread only.

struct PU;

void Dsp7TestBuffer(PU* unit);
void DxTestBuffer(PU* unit);

// The ring step and silence every test filler starts with (also used by the spectral effects'
// fillers).
void AdvanceTestBuffer(PU* unit);
